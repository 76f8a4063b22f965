#pragma once
// A vertically scrolling list of variable-height items whose text may carry a
// little markup (see MarkupText.h). Item IDs are positions from the top; the
// control keeps one selection of its own and reports the operator's clicks,
// keys and checks through `notify`, in the order its users rely on.

#include <QFont>
#include <QListView>
#include <QPixmap>
#include <QString>

#include <memory>
#include <vector>

class CHTMLListModel;
class CHTMLListDelegate;

/// One item of the list.
struct HTMLLIST_ITEM {
    int height = 0;
    int kind = 2;  ///< 1 markup, 2 plain text with word wrap, 3 a path on one line
    QString text;
    quint32 data = 0;
    int check = 0;
    bool fixedHeight = false;
    int image = 0;
};

class CHTMLListCtrl : public QListView {
    Q_OBJECT
public:
    enum ExtendedStyle : unsigned { CheckBoxes = 0x1, GridLines = 0x2, ItemImages = 0x4 };
    enum Kind : int { KindMarkup = 1, KindText = 2, KindPath = 3 };
    enum Notification : int {
        SelectionSet = 1,      ///< a click or key set the selection (also to no item)
        LeftPressed = 2,
        RightPressed = 3,
        DoubleClicked = 4,
        CheckToggled = 5,
        ItemDoubleClicked = 6,  ///< after DoubleClicked, for the item under the pointer
    };
    /// Pixels a wheel turn (one notch) scrolls; a line or page of the scroll bar.
    static constexpr int kWheelStep = 40;
    static constexpr int kWheelNotch = 120;
    static constexpr int kScrollStep = 50;
    /// Added to every measured text height.
    static constexpr int kItemPadding = 10;
    /// Contrast of a selected row's text on its background, and the least contrast
    /// of its coloured runs.
    static constexpr double kSelectionContrast = 7.0;
    static constexpr double kReadableContrast = 4.5;

    explicit CHTMLListCtrl(QWidget* parent = nullptr, int controlId = 0);
    ~CHTMLListCtrl() override;

    /// Takes the place and tab position of an existing control `controlId` of
    /// `parent`, which is deleted; null when there is no such control.
    static CHTMLListCtrl* ReplaceControl(QWidget* parent, int controlId);

    int ControlId() const { return m_controlId; }

    /// Appends an item; `height` 0 measures it, any other value fixes it. Returns its ID.
    int InsertItem(const QString& text, int image = 0, int kind = KindText, int height = 0);
    bool DeleteItem(int id);
    void DeleteAllItems();
    bool SwapItems(int a, int b);

    QString GetItemText(int id) const;
    void SetItemText(int id, const QString& text, bool remeasure);
    quint32 GetItemData(int id) const;
    void SetItemData(int id, quint32 value);
    int GetItemImage(int id) const;
    void SetItemImage(int id, int image);
    int GetItemCheck(int id) const;
    void SetItemCheck(int id, int state);
    int GetItemHeight(int id) const;
    /// Where the item lies in the viewport; empty for an ID that does not exist.
    QRect GetItemRect(int id) const;

    int GetSelectedItem() const { return m_selected; }
    void SetSelectedItem(int id) { m_selected = id; }
    int GetItemCount() const { return int(m_items.size()); }

    void SetExtendedStyle(unsigned bits);
    unsigned GetExtendedStyle() const { return m_style; }
    /// Item images, drawn with ItemImages; owned by the caller.
    void SetImageList(const std::vector<QPixmap>* images);

    void EnsureVisible(int id);

    /// The background of the selected row.
    QColor selectionColour() const;

    /// Times items were measured since construction (tests of "measured once").
    int MeasureCount() const { return m_measureCount; }

signals:
    /// code, item ID (-1 for none), its text, its data, its check state.
    void notify(int code, int id, const QString& text, quint32 data, int check);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void updateGeometries() override;

private:
    friend class CHTMLListDelegate;
    friend class CHTMLListModel;

    bool valid(int id) const { return id >= 0 && id < GetItemCount(); }
    void drawItem(QPainter& painter, const QRect& rect, int row) const;
    int measure(const HTMLLIST_ITEM& item);
    void remeasureAll();
    void relayout();
    void repaintItem(int id);
    QRect checkRect(const QRect& item) const;
    QSize imageSize() const;
    bool hasImages() const;
    void selectAt(const QPoint& pos, bool withChecks);
    void send(int code, int id);
    void onScrollAction(int action);

    int m_controlId = 0;
    std::vector<HTMLLIST_ITEM> m_items;
    int m_selected = -1;
    unsigned m_style = 0;
    const std::vector<QPixmap>* m_images = nullptr;
    QFont m_font;
    int m_measuredWidth = -1;
    int m_wheelAngle = 0;  // eighths of a degree not yet scrolled
    int m_measureCount = 0;
    std::unique_ptr<CHTMLListModel> m_model;
    std::unique_ptr<CHTMLListDelegate> m_delegate;
};
