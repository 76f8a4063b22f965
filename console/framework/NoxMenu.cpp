/*
 * Builds a QMenu tree from a parsed layout, marks it for drawing by NoxMenuStyle and reports
 * chosen commands by id. Each command's id travels in its action's data, which is how lookups,
 * icons and the Command signal find it. The top object owns its QMenu; wrappers for popups are
 * made on demand, own no menu and keep their own flags and icons. Drawing flags pass down the tree
 * through those wrappers, so they apply to the popups that exist at that moment.
 */
#include "NoxMenu.h"

#include "IconHandle.h"
#include "NoxMenuStyle.h"
#include "NoxModule.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
constexpr int kCommandIconSize = 16;
}

CNoxMenu::CNoxMenu(QObject* parent) : QObject(parent), owned_(std::make_unique<QMenu>()) {
    menu_ = owned_.get();
}

CNoxMenu::CNoxMenu(QMenu* wrapped) : menu_(wrapped) {
    // A popup shown by itself reports its commands, those of its own popups included.
    connect(wrapped, &QMenu::triggered, this, [this](QAction* a) {
        // QMenu emits triggered for actions of nested popups as well, so one connection covers the
        // whole subtree. Actions without an id give 0 and are not reported.
        if (const int id = CommandId(a)) emit Command(id);
    });
}

CNoxMenu::~CNoxMenu() = default;

bool CNoxMenu::LoadMenu(const orca::ResourceKey& id) {
    const auto layout = GetNoxModule().LoadLangMenu(id);
    if (!layout) return false;
    Build(*layout);
    return true;
}

void CNoxMenu::Build(const orca::MenuTemplate& layout) {
    // Wrappers go before the menus they point to. Pointers got earlier from GetSubMenu dangle
    // after this, so they must be fetched again after each Build or LoadMenu.
    subMenus_.clear();
    icons_.clear();
    menu_->clear();
    // clear() leaves the popups the menu made for itself.
    qDeleteAll(menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    AddItems(menu_, layout.items);
}

void CNoxMenu::AddItems(QMenu* menu, const std::vector<orca::MenuItem>& items) {
    for (const orca::MenuItem& item : items) {
        switch (item.type) {
        case orca::MenuItem::Type::Separator: menu->addSeparator(); break;
        case orca::MenuItem::Type::Command: {
            QAction* a = menu->addAction(item.text);
            a->setData(item.id);
            if (item.has("checked")) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            a->setEnabled(!item.has("grayed"));
            if (item.has("default")) menu->setDefaultAction(a);
            connect(a, &QAction::triggered, this, [this, a] {
                if (const int id = CommandId(a)) emit Command(id);
            });
            break;
        }
        case orca::MenuItem::Type::Popup: {
            // addMenu makes the popup a child of its parent menu; that is what lets Build find and
            // delete it later.
            QMenu* sub = menu->addMenu(item.text);
            sub->setObjectName(item.popup);
            sub->menuAction()->setEnabled(!item.has("grayed"));
            AddItems(sub, item.items);
            break;
        }
        }
    }
}

CNoxMenu* CNoxMenu::GetSubMenu(int position) {
    const QList<QAction*> actions = menu_->actions();
    if (position < 0 || position >= actions.size()) return nullptr;
    QMenu* sub = actions[position]->menu();
    if (!sub) return nullptr;
    // An existing wrapper is reused, because it holds the flags and icons of its popup and its
    // address has been handed out.
    for (const auto& wrapper : subMenus_)
        if (wrapper->menu_ == sub) return wrapper.get();
    subMenus_.push_back(std::unique_ptr<CNoxMenu>(new CNoxMenu(sub)));
    return subMenus_.back().get();
}

void CNoxMenu::FillMenuBar(QMenuBar* bar) const {
    for (QAction* a : menu_->actions()) bar->addAction(a);
}

void CNoxMenu::MakeOwnerDraw(int flags) { ApplyFlags(flags); }

void CNoxMenu::ApplyFlags(int flags) {
    flags_ = flags;
    const QList<QAction*> actions = menu_->actions();
    // With kKeepLevel this level gets neither style nor properties nor icons, but its popups do,
    // since the flag is stripped on the way down: 3 here becomes 1 for each popup.
    if (!(flags & kKeepLevel)) {
        menu_->setStyle(NoxMenuStyle::instance());
        menu_->setProperty(NoxMenuStyle::kFlagsProperty, flags);
        if (!(flags & kNoIcons)) {
            for (QAction* a : actions) {
                CIconHandle icon;
                if (const int id = CommandId(a); id && icon.Load(kCommandIconSize, kCommandIconSize, id))
                    SetItemIcon(id, icon.GetHandle());
            }
        }
    }
    for (int i = 0; i < actions.size(); ++i)
        if (CNoxMenu* sub = GetSubMenu(i)) sub->ApplyFlags(flags & ~kKeepLevel);
    UpdateIconsProperty();
}

void CNoxMenu::UpdateIconsProperty() {
    // The style leaves room for an icon column according to this property, so it must follow every
    // change of icons_.
    menu_->setProperty(NoxMenuStyle::kHasIconsProperty, !icons_.isEmpty());
}

void CNoxMenu::SetItemIcon(int command, const QIcon& icon) {
    icons_.insert(command, icon);
    if (QAction* a = FindAction(command)) a->setIcon(icon);
    UpdateIconsProperty();
}

QAction* CNoxMenu::FindAction(int command) const {
    // Searches depth first and returns the first match in menu order. A popup's own action has id
    // 0, so only its contents can match.
    const std::function<QAction*(const QMenu*)> find = [&](const QMenu* m) -> QAction* {
        for (QAction* a : m->actions()) {
            if (CommandId(a) == command) return a;
            if (a->menu())
                if (QAction* found = find(a->menu())) return found;
        }
        return nullptr;
    };
    // Id 0 would match the first separator or popup, so it is refused here.
    return command ? find(menu_) : nullptr;
}

bool CNoxMenu::ModifyItem(int command, int newCommand, const QString& text) {
    QAction* a = FindAction(command);
    if (!a) return false;
    a->setData(newCommand);
    a->setText(text);
    // The old icon belongs to the old id. With an unchanged id it stays, and only the text
    // changes.
    if (icons_.contains(command) && command != newCommand) {
        icons_.remove(command);
        a->setIcon(QIcon());
    }
    MakeOwnerDraw(flags_);
    return true;
}

bool CNoxMenu::DeleteItem(int command) {
    QAction* a = FindAction(command);
    if (!a) return false;
    // Destroying a QAction also takes it out of the menus that show it.
    delete a;
    return true;
}

int CNoxMenu::CommandId(const QAction* action) {
    if (!action || action->menu()) return 0;
    bool ok = false;
    // A separator carries no data, so the conversion fails and it counts as having no command.
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}
