#pragma once
// A framed one-line label for a path too long for it: the middle gives way to an
// ellipsis, so that both the root and the last folder stay in sight. The whole
// path is its tool tip.

#include <QFrame>
#include <QString>

class CPathEllipsisLabel : public QFrame {
    Q_OBJECT
public:
    explicit CPathEllipsisLabel(QWidget* parent = nullptr);

    void SetPath(const QString& path);
    const QString& Path() const { return m_path; }
    /// The text as drawn in the label's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
};
