#pragma once
// The tab control of the server-list entry dialog: the first tab-count pages as
// tabs, every page laid over the display area under the tabs, and the values of
// the four pages, each asked of the page that edits it.

#include "entry/ServerSettingsValues.h"

#include <QPointer>
#include <QRect>
#include <QTabBar>

#include <array>

class CServerConnection;
class CServerSettingsAbstractDialog;

class CServerSettingsTabCtrl : public QTabBar, public CServerSettingsValues {
    Q_OBJECT
public:
    enum Page { MainPage, AppearancePage, BroadcastPage, MutedPage, PageCount };
    static constexpr int kMinTabs = 2;
    static constexpr int kMaxTabs = PageCount;
    /// Tab captions are strings from here on, one a page.
    static constexpr int kFirstCaption = 110;

    explicit CServerSettingsTabCtrl(QWidget* parent = nullptr);

    /// Clamped to 2 to 4; takes effect when the tabs are inserted.
    void SetTabsCount(int count);
    int GetTabsCount() const { return m_tabsCount; }
    /// Creates the four pages, in page order, as children of `holder` editing
    /// `connection` (null: a new server), then the tabs, and shows the first page.
    void CreatePages(QWidget* holder, CServerConnection* connection);
    CServerSettingsAbstractDialog* GetPage(int page) const;

    /// Shows the selected page over the display area, the others hidden.
    void ShowSelectedPage();
    /// The area under the tabs, in the coordinates of the tab control's parent.
    QRect DisplayArea() const;

    /// Every page's ApplySettings in page order, up to the first that refuses.
    bool ApplySettings();

    int GetConnectMode() const override;
    QString GetServerName() const override;
    QString GetIP() const override;
    int GetPort() const override;
    int GetPortSslFlag() const override;
    QString GetLogin() const override;
    QString GetPassword() const override;
    int GetFilteringStrength() const override;
    int GetPTTKey() const override;
    int GetLPTBit() const override;
    int GetConnectAtStartup() const override;
    QString GetRecordingsFolder() const override;
    int GetRecordingsInactivityPeriod() const override;
    PanelButtonLabels GetButtons() const override;

private:
    const CServerSettingsValues& values(Page page) const;
    /// Keeps the template's rectangle as the whole control, the bar as its strip of
    /// tabs and a pane under them for the pages.
    void takeArea(QWidget* holder);

    int m_tabsCount = kMinTabs;
    QRect m_area;
    QPointer<QWidget> m_pane;
    std::array<QPointer<CServerSettingsAbstractDialog>, PageCount> m_pages;
};
