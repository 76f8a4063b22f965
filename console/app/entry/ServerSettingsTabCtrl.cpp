/*
 * Joins a tab bar, a painted pane and four settings pages into one control. CreatePages builds the
 * pages, adds the tabs and splits the template's rectangle into strip and pane; after that each
 * currentChanged leads to ShowSelectedPage, which lays the pages over DisplayArea. The value
 * getters forward to the page that edits the value. SetTabsCount has to come before CreatePages,
 * and the caller shows the first page itself afterwards.
 */
#include "entry/ServerSettingsTabCtrl.h"

#include "NoxModule.h"
#include "entry/ServerSettingsBroadcastServersDialog.h"
#include "entry/ServerSettingsDialog.h"
#include "entry/ServerSettingsMuteUsersDialog.h"
#include "entry/ServerSettingsUIDialog.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

#include <algorithm>

namespace {

constexpr int kPaneMargin = 3;

// The frame of a tab widget's pane, which the selected tab opens into.
class TabPane final : public QWidget {
public:
    // The bar is held by reference and read at each paint, so it has to outlive the painting of
    // the pane.
    TabPane(QWidget* parent, const QTabBar& bar) : QWidget(parent), bar_(bar) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame pane;
        pane.initFrom(this);
        pane.shape = bar_.shape();
        pane.tabBarSize = bar_.size();
        pane.tabBarRect = QRect(QPoint(0, 0), bar_.size());
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
    }

private:
    const QTabBar& bar_;
};

}  // namespace

CServerSettingsTabCtrl::CServerSettingsTabCtrl(QWidget* parent) : QTabBar(parent) {
    // The pane draws the line under the tabs, so the bar's own base line is switched off.
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    connect(this, &QTabBar::currentChanged, this, [this] { ShowSelectedPage(); });
}

void CServerSettingsTabCtrl::SetTabsCount(int count) { m_tabsCount = std::clamp(count, kMinTabs, kMaxTabs); }

// Has to run after the tabs are added, because sizeHint depends on them, and has to save
// geometry() before the bar shrinks. With an area 300 high and a strip of 24, the pane starts at
// 23 and is 277 high. That one pixel of overlap, with the pane stacked under the bar, lets the
// selected tab cover the frame's top line.
void CServerSettingsTabCtrl::takeArea(QWidget* holder) {
    m_area = geometry();
    const int strip = sizeHint().height();
    setGeometry(m_area.x(), m_area.y(), m_area.width(), strip);
    m_pane = new TabPane(holder, *this);
    m_pane->setGeometry(m_area.adjusted(0, strip - 1, 0, 0));
    m_pane->stackUnder(this);
    m_pane->show();
}

void CServerSettingsTabCtrl::CreatePages(QWidget* holder, CServerConnection* connection) {
    // The order has to match the Page enum, since GetPage indexes this array with it. All four
    // pages are created even when only two get a tab, so values and ApplySettings reach the ones
    // without a tab too.
    m_pages = {new CServerSettingsDialog(holder), new CServerSettingsUIDialog(holder),
               new CServerSettingsBroadcastServersDialog(holder), new CServerSettingsMuteUsersDialog(holder)};
    for (const auto& page : m_pages) {
        // Set before the page is created as a child, because pages read GetConnection in their
        // OnInitDialog.
        page->SetConnection(connection);
        page->CreateAsChild(holder);
        page->hide();
    }
    // The first addTab makes that tab current and would emit currentChanged, showing a page before
    // takeArea has settled the geometry.
    const QSignalBlocker quiet(this);
    for (int i = 0; i < m_tabsCount; ++i) addTab(GetNoxModule().LoadLangString(kFirstCaption + i));
    takeArea(holder);
    setCurrentIndex(0);
}

// An index outside the pages gives null, including the -1 that currentIndex returns while there
// are no tabs.
CServerSettingsAbstractDialog* CServerSettingsTabCtrl::GetPage(int page) const {
    return page >= 0 && page < PageCount ? m_pages[static_cast<size_t>(page)].data() : nullptr;
}

// Falls back to the bar's own geometry until takeArea has run. For an area of 400 by 300 at the
// origin and a bar 24 high, the result starts at (3, 27) and measures 394 by 270.
QRect CServerSettingsTabCtrl::DisplayArea() const {
    const QRect area = m_area.isValid() ? m_area : geometry();
    return area.adjusted(kPaneMargin, height() + kPaneMargin, -kPaneMargin, -kPaneMargin);
}

void CServerSettingsTabCtrl::ShowSelectedPage() {
    const QRect area = DisplayArea();
    CServerSettingsAbstractDialog* shown = GetPage(currentIndex());
    for (const auto& page : m_pages) {
        if (!page) continue;
        // Hidden pages are resized as well, so each is already in place when its tab is chosen.
        page->setGeometry(area);
        if (page != shown) page->hide();
    }
    if (!shown) return;
    shown->show();
    shown->raise();
    // The page's own choice of focus, else its first control that takes one.
    QWidget* focus = shown->focusWidget();
    if (!focus) {
        for (QWidget* child : shown->findChildren<QWidget*>()) {
            // isVisibleTo asks about visibility within the page; isVisible would be false for
            // every control while the dialog itself is not on screen yet, as during its
            // initialisation.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(shown)) {
                focus = child;
                break;
            }
        }
    }
    if (focus) focus->setFocus(Qt::TabFocusReason);
}

bool CServerSettingsTabCtrl::ApplySettings() {
    // all_of stops at the first false, so pages after a refusing one are not asked. A page that no
    // longer exists counts as a refusal.
    return std::all_of(m_pages.begin(), m_pages.end(), [](const auto& page) { return page && page->ApplySettings(); });
}

// A missing page answers with the base class defaults, such as -1 for the port. The fallback
// object is static so that the returned reference stays valid.
const CServerSettingsValues& CServerSettingsTabCtrl::values(Page page) const {
    static const CServerSettingsValues none;
    const CServerSettingsAbstractDialog* dialog = GetPage(page);
    return dialog ? static_cast<const CServerSettingsValues&>(*dialog) : none;
}

// The connect mode and the recording settings come from the broadcast page, not from the main
// page.
int CServerSettingsTabCtrl::GetConnectMode() const { return values(BroadcastPage).GetConnectMode(); }
QString CServerSettingsTabCtrl::GetServerName() const { return values(MainPage).GetServerName(); }
QString CServerSettingsTabCtrl::GetIP() const { return values(MainPage).GetIP(); }
int CServerSettingsTabCtrl::GetPort() const { return values(MainPage).GetPort(); }
int CServerSettingsTabCtrl::GetPortSslFlag() const { return values(MainPage).GetPortSslFlag(); }
QString CServerSettingsTabCtrl::GetLogin() const { return values(MainPage).GetLogin(); }
QString CServerSettingsTabCtrl::GetPassword() const { return values(MainPage).GetPassword(); }
int CServerSettingsTabCtrl::GetFilteringStrength() const { return values(MainPage).GetFilteringStrength(); }
int CServerSettingsTabCtrl::GetPTTKey() const { return values(MainPage).GetPTTKey(); }
int CServerSettingsTabCtrl::GetLPTBit() const { return values(MainPage).GetLPTBit(); }
int CServerSettingsTabCtrl::GetConnectAtStartup() const { return values(MainPage).GetConnectAtStartup(); }
QString CServerSettingsTabCtrl::GetRecordingsFolder() const { return values(BroadcastPage).GetRecordingsFolder(); }
int CServerSettingsTabCtrl::GetRecordingsInactivityPeriod() const {
    return values(BroadcastPage).GetRecordingsInactivityPeriod();
}
PanelButtonLabels CServerSettingsTabCtrl::GetButtons() const { return values(AppearancePage).GetButtons(); }
