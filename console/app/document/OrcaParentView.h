#pragma once
// The console's one view: the list of configured servers with their state images.
// The operator's double click and right click on it become the document's commands.

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

class CHTMLListCtrl;
class CNoxMenu;
class COrcaDoc;

class COrcaParentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListId = 1234;
    static constexpr int kContextMenu = 137;
    static constexpr int kStateImageSize = 32;

    /// The frame makes it its central widget.
    COrcaParentView(COrcaDoc& doc, QWidget* parent);
    ~COrcaParentView() override;

    /// False when a state image could not be loaded: the view cannot show the servers.
    bool IsComplete() const { return complete_; }
    CHTMLListCtrl& List() { return *list_; }
    COrcaDoc& Document() { return doc_; }

    /// Appends an item with its text (markup), state image and data; `select` selects
    /// it and scrolls it into view. Returns its position.
    int InsertServerItem(const QString& text, int image, int data, bool select);
    /// Deletes the item; every item whose data was above its data is lowered by one, so
    /// that each still names its connection.
    void DeleteServerItem(int item);
    void SetServerItemText(int item, const QString& text);
    int GetItemImage(int item) const;
    /// Items that do not exist are ignored.
    void SetItemImage(int item, int image);
    int GetItemData(int item) const;
    void SetItemData(int item, int value);
    int GetSelectedItem() const;
    void SetSelectedItem(int item);
    int GetItemCount() const;
    QString GetItemText(int item) const;
    void MoveSelectedItemUp();
    void MoveSelectedItemDown();

    /// The context menu as the right button shows it, its items' state up to date.
    std::unique_ptr<CNoxMenu> BuildContextMenu();
    /// The double click's activation of the selected item.
    void ActivateSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNotify(int code, int id);
    void showContextMenu();

    COrcaDoc& doc_;
    CHTMLListCtrl* list_;
    std::vector<QPixmap> images_;
    bool complete_ = true;
};
