#pragma once
// A settings-style dialog: a column of page icons (list 1041) beside a frame
// (1045) that shows one page at a time; OK 1007, Cancel 1040 and Apply 1012
// act on all pages at once. Pages are anchored form views with a modified mark.

#include "NoxModuleDialog.h"
#include "NoxModuleFormView.h"

#include <QIcon>
#include <QPointer>
#include <QStackedWidget>

#include <atomic>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class CNoxPropertyPage : public CResizableFormView {
    Q_OBJECT
public:
    CNoxPropertyPage(int templateId, QIcon icon, QString caption, QWidget* parent = nullptr);

    int PageId() const { return m_pageId; }
    const QIcon& Icon() const { return m_icon; }
    const QString& Caption() const { return m_caption; }

    /// Stores the mark; with `notify` the dialog hears of it. Safe from any thread:
    /// off the page's own thread the notice is posted and this returns at once.
    void SetModified(bool modified, bool notify = true);
    bool IsModified() const { return m_modified.load(); }
    bool IsInitialized() const { return m_initialized; }

    void OnInitialUpdate() override;
    /// The page is about to be shown / hidden.
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    /// Applies the page's changes; the page clears its own mark when they took.
    virtual void Apply() {}
    /// The dialog is being cancelled.
    virtual void Cancel() {}

signals:
    /// The page's modified mark changed (the page ID and the new mark).
    void pageModified(int pageId, bool modified);

private:
    int m_pageId;
    QIcon m_icon;
    QString m_caption;
    std::atomic<bool> m_modified{false};
    bool m_initialized = false;
};

class CNoxPropertyDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kIdPageList = 1041;
    static constexpr int kIdPageFrame = 1045;
    static constexpr int kIdOkButton = 1007;
    static constexpr int kIdCancelButton = 1040;
    static constexpr int kIdApplyButton = 1012;
    static constexpr int kIconSize = 48;

    explicit CNoxPropertyDialog(int templateId, QWidget* parent = nullptr);
    ~CNoxPropertyDialog() override;

    /// Adds a page, which the dialog then owns; false (and the page deleted) without a
    /// frame. Pages are added once the controls exist: in OnInitDialog.
    bool AddPage(CNoxPropertyPage* page);
    /// Shows the page instead of the current one; an unknown ID is ignored.
    void ShowPage(int pageId);
    /// Removes and deletes the page and its list item; when it was shown, the first
    /// remaining page is shown. False for an unknown ID.
    bool RemovePage(int pageId);
    void SetCaption(const QString& caption);

    CNoxPropertyPage* Page(int pageId) const;
    CNoxPropertyPage* CurrentPage() const { return Page(m_current); }
    int CurrentPageId() const { return m_current; }
    /// Pages in the order they were added.
    const std::vector<CNoxPropertyPage*>& Pages() const { return m_pages; }
    bool IsModified() const { return m_modified; }
    QListWidget* PageList() const { return m_list; }
    QStackedWidget* PageFrame() const { return m_frame; }
    QPushButton* ApplyButton() const;

    /// The Apply step: every modified page applies, then Apply follows the pages' marks.
    void ApplyChanges();

protected:
    bool OnInitDialog() override;
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;
    void OnCancel() override;

private:
    void onPageModified(int pageId, bool modified);
    void onItemChanged(QListWidgetItem* current);
    void selectListItem(int pageId);
    void updateApply();

    QListWidget* m_list = nullptr;
    QStackedWidget* m_frame = nullptr;
    std::vector<CNoxPropertyPage*> m_pages;
    int m_current = -1;
    bool m_modified = false;
    QString m_caption;
};
