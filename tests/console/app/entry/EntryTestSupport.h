#pragma once
// The server-list entry dialog as a test drives it: the real holder with its pages,
// a real server connection on the library's manager (whose lists the pages edit)
// against the gateway emulator, and a prompt that records every box and answers the
// folder picker.

#include "ConnectionTestSupport.h"
#include "ConsoleTestSupport.h"
#include "ControlId.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "entry/ServerSettingsAbstractDialog.h"
#include "entry/ServerSettingsTabCtrl.h"
#include "entry/ServerSettingsTabsHolderDialog.h"

#include "nox/Cp1250.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orca::test {

class EntryPrompt : public Prompt {
public:
    struct Box {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        bool topmost;
    };
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        boxes.push_back({message.caption, message.text, message.icon, message.topmost});
        return QMessageBox::Ok;
    }
    std::optional<QString> PickFolder(QWidget*, const QString& title, int) override {
        folderTitles.push_back(title);
        return folder;
    }
    std::vector<Box> boxes;
    std::vector<QString> folderTitles;
    std::optional<QString> folder;
};

/// A broadcast server as the link keeps it, from UTF-8 texts.
inline nox::BroadcastServerData broadcastServer(const std::string& name, const char* address, int port, bool ssl,
                                                const std::string& login, const std::string& password) {
    nox::BroadcastServerData server;
    server.name = nox::utf8ToCp1250(name);
    server.address = CIPv4Address(QString::fromLatin1(address)).toInAddr();
    server.port = port;
    server.ssl = ssl;
    server.login = nox::utf8ToCp1250(login);
    server.password = nox::utf8ToCp1250(password);
    return server;
}

/// The link's broadcast servers as "name|address:port|ssl|login|password", in UTF-8.
inline std::vector<std::string> broadcastServersOf(nox::VoIPManager& manager) {
    std::vector<std::string> servers;
    manager.iterateBroadcastServers(
        [](nox::BroadcastServerData& server, void* context) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&server.address.s_addr);
            const std::string address = std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' +
                                        std::to_string(bytes[2]) + '.' + std::to_string(bytes[3]);
            static_cast<std::vector<std::string>*>(context)->push_back(
                nox::cp1250ToUtf8(server.name) + '|' + address + ':' + std::to_string(server.port) + '|' +
                (server.ssl ? "ssl" : "plain") + '|' + nox::cp1250ToUtf8(server.login) + '|' +
                nox::cp1250ToUtf8(server.password));
        },
        &servers);
    return servers;
}

/// The link's muted users as stored: code page 1250 bytes.
inline std::vector<std::string> mutedUsersOf(nox::VoIPManager& manager) {
    std::vector<std::string> users;
    manager.iterateMutedUsers(
        [](const std::string& login, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(login); },
        &users);
    return users;
}

/// Runs `drive` on the modal dialog that `step` opens, once it is up (a menu may
/// come first), then lets the step end. A dialog that never opens fails the test
/// within a bound instead of leaving the step waiting.
template <class Step>
void answerModal(std::function<void(QWidget*)> drive, Step step) {
    bool answered = false;
    QWidget* before = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            poll->stop();
            answered = true;
            drive(modal);
        } else if (++tries > 500) {
            poll->stop();
        }
    });
    poll->start(10);
    step();
    delete poll;
    EXPECT_TRUE(answered) << "no dialog opened";
}

/// A double click as the window system delivers one: press, release, double click,
/// release (QTest's double click alone has no press before it).
inline void doubleClick(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

/// A control of a template window by its id.
template <class T>
T* control(QWidget* window, int id) {
    return qobject_cast<T*>(FindControl(window, id));
}

class EntryDialogTest : public testing::Test {
protected:
    void SetUp() override {
        CNoxModule::SetUiLanguage(1033);
        SetPrompt(&prompt);
    }
    void TearDown() override {
        holder.reset();
        SetPrompt(nullptr);
        CNoxModule::SetUiLanguage(1033);
    }

    /// The holder for a new server, or for `connection`, open (modeless) over the owner.
    CServerSettingsTabsHolderDialog& open(CServerConnection* connection = nullptr, int tabs = 2) {
        holder = std::make_unique<CServerSettingsTabsHolderDialog>(&owner);
        holder->SetConnection(connection);
        holder->SetTabsCount(tabs);
        EXPECT_TRUE(holder->Create(&owner));
        holder->show();
        return *holder;
    }
    /// The holder editing the rig's connection, as the document opens it.
    CServerSettingsTabsHolderDialog& edit() { return open(&connection(), 4); }

    CServerConnection& connection() {
        if (!connection_) connection_ = &rig.makeConnection(settings);
        return *connection_;
    }

    CServerSettingsAbstractDialog& page(int index) { return *holder->GetPage(index); }
    template <class T>
    T* item(int pageIndex, int id) {
        return qobject_cast<T*>(page(pageIndex).GetDlgItem(id));
    }
    QLineEdit* lineEdit(int pageIndex, int id) { return item<QLineEdit>(pageIndex, id); }
    /// Confirms the holder as its OK button does; whether it ended with OK.
    bool confirm() {
        holder->RunCommand(CServerSettingsTabsHolderDialog::kOkCommand);
        return !holder->isVisible() && holder->result() == CNoxModuleDialog::kIdOk;
    }
    /// The boxes shown as (caption, text) string ids resolved in the UI language.
    static std::pair<QString, QString> texts(int caption, int text) {
        return {GetNoxModule().LoadLangString(caption), GetNoxModule().LoadLangString(text)};
    }

    EntryPrompt prompt;
    QWidget owner;
    nox::test::ConnectionRig rig;
    CServerSettings settings = rig.settingsFor(nox::test::UserLogin, nox::test::UserPassword);
    std::unique_ptr<CServerSettingsTabsHolderDialog> holder;

private:
    CServerConnection* connection_ = nullptr;
};

}  // namespace orca::test
