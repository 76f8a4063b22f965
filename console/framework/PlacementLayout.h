#pragma once
// The part of a hand-placed layout that Qt asks of every layout: it holds the
// items Qt hands it, reports the owner's own size and no minimum, and passes
// each new geometry to the subclass's placement. The subclasses differ only
// in how they place their recorded controls.

#include <QLayout>

#include <vector>

class CPlacementLayout : public QLayout {
public:
    /// Installs itself as `owner`'s layout.
    explicit CPlacementLayout(QWidget* owner);
    ~CPlacementLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    /// An owner smaller than its template keeps its controls where the template put them.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

protected:
    QWidget* owner() const { return m_owner; }
    /// Places the recorded controls for a client area of this size.
    virtual void Place(int width, int height) = 0;

private:
    QWidget* m_owner;
    std::vector<QLayoutItem*> m_children;
};
