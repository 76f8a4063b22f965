/*
 * Offers two actions on the gateway: a restart command sent straight from the button, and a
 * message with versions, build and MAC address. The second checks the greeting's protocol first,
 * then asks for the address on a worker and hands the answer back through Post, so the worker
 * touches the page only in the posted function. Both buttons stay disabled from the start of that
 * worker until its answer has come back.
 */
#include "RemoteOperationsPropertyPage.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>

#include "NoxModule.h"
#include "Prompt.h"
#include "ServerConnection.h"

namespace orca::admin {

namespace {

/// The greeting's protocol as one number, major * 65536 + minor.
std::uint32_t protocolOf(const nox::ProtocolInfo& info) {
    // Major fills the upper 16 bits, so a plain comparison orders by major first and minor second:
    // 1.2 gives 0x10002, 2.0 gives 0x20000.
    return std::uint32_t(info.protocolMajor) << 16 | info.protocolMinor;
}

}  // namespace

CRemoteOperationsPropertyPage::CRemoteOperationsPropertyPage(CServerConnection& connection)
    : CAdminPropertyPage(connection, kTemplateId, kListIconId, kCaptionId) {}

void CRemoteOperationsPropertyPage::OnInitialUpdate() {
    for (const int id : {int(kIdRestartGroup), int(kIdRestartText), int(kIdInformationGroup), int(kIdInformationText)})
        AddControl(id, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    CAdminPropertyPage::OnInitialUpdate();
    RegisterControls();

    if (QWidget* text = GetDlgItem(kIdRestartText))
        if (auto* label = qobject_cast<QLabel*>(text))
            label->setText(GetNoxModule().LoadLangString(kRestartText));
    const std::pair<int, int> buttons[] = {{kIdRestart, kRestartIconId}, {kIdInformation, kListIconId}};
    for (const auto& [id, icon] : buttons) {
        if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id))) {
            button->setIcon(GetNoxModule().LoadLangIcon(icon, kButtonIconSize, kButtonIconSize));
            button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
        }
    }
    if (auto* restart = qobject_cast<QPushButton*>(GetDlgItem(kIdRestart)))
        connect(restart, &QPushButton::clicked, this, &CRemoteOperationsPropertyPage::onRestart);
    if (auto* information = qobject_cast<QPushButton*>(GetDlgItem(kIdInformation)))
        connect(information, &QPushButton::clicked, this, &CRemoteOperationsPropertyPage::onInformation);
}

void CRemoteOperationsPropertyPage::onRestart() { Connection().sendRestart(); }

nox::ParameterOpData CRemoteOperationsPropertyPage::MacRequest() {
    nox::ParameterOpData request;
    // The terminating zero counts: 12 characters and the zero make 13, which is also where the
    // value starts after the same name in an answer.
    const std::size_t length = std::strlen(kMacParameter) + 1;
    request.head.operation = 0;
    request.head.length1 = std::int32_t(length);
    request.head.length2 = 0;
    std::memcpy(request.data.data(), kMacParameter, length);
    return request;
}

std::optional<std::array<std::uint8_t, 6>> CRemoteOperationsPropertyPage::MacOf(const nox::ParameterOpData& answer) {
    // Widened to 64 bits so that adding the value's length cannot overflow, however large a length
    // the answer claims.
    const std::int64_t start = answer.head.length1;
    // After a 13-byte name the value takes bytes 13 to 18. A value of another length, a negative
    // start or an end past the buffer gives no address rather than a read outside it.
    if (answer.head.length2 != kMacLength || start < 0 || start + kMacLength > std::int64_t(answer.data.size()))
        return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    std::memcpy(mac.data(), answer.data.data() + start, mac.size());
    return mac;
}

QString CRemoteOperationsPropertyPage::InformationText(const nox::ProtocolInfo& info,
                                                       const std::array<std::uint8_t, 6>& mac) {
    QStringList pairs;
    // Two lower-case hex digits a byte, zero-padded: 10 becomes 0a.
    for (const std::uint8_t byte : mac)
        pairs << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    // Each arg fills the lowest-numbered place still left in the string, so the order of the calls
    // must match its numbering. The build is padded to ten decimal digits: 42 becomes 0000000042.
    return GetNoxModule()
        .LoadLangString(kInformationText)
        .arg(info.softwareMajor)
        .arg(info.softwareMinor)
        .arg(info.protocolMajor)
        .arg(info.protocolMinor)
        .arg(QStringLiteral("%1").arg(info.softwareBuild, 10, 10, QLatin1Char('0')))
        .arg(pairs.join(QLatin1Char(':')));
}

void CRemoteOperationsPropertyPage::setWorking(bool working) {
    for (const int id : {int(kIdRestart), int(kIdInformation)})
        if (QWidget* button = GetDlgItem(id))
            button->setEnabled(!working);
}

void CRemoteOperationsPropertyPage::onInformation() {
    if (IsWorking())
        return;
    // Copied here, so the check and the later message use the same greeting.
    const nox::ProtocolInfo info = Connection().getManager().getProtocolInfo();
    if (protocolOf(info) < kParameterProtocol) {
        Prompt::Message message;
        message.text = GetNoxModule().LoadLangString(kOldFirmwareText);
        message.caption = GetNoxModule().LoadLangString(kOldFirmwareCaption);
        message.icon = QMessageBox::Information;
        GetPrompt().ShowMessage(this, message);
        return;
    }
    // The worker captures the connection's address and not the page; the connection has to outlive
    // the worker.
    CServerConnection* connection = &Connection();
    const bool started = StartWorker([connection, info](std::uint64_t handle, std::stop_token stop) {
        const auto result = connection->accessServerParameter(MacRequest());
        // Past the wait the answer is dropped: the command still completes into the
        // result it shares, which nobody reads any more.
        const bool answered =
            result->waitFor(std::chrono::milliseconds(parameterWaitMs.load()), stop) && !result->failed();
        Post(handle, [info, answered, answer = result->data()](CAdminPropertyPage& page) {
            static_cast<CRemoteOperationsPropertyPage&>(page).onInformationEnd(info, answered, answer);
        });
    });
    // Only a worker that started posts an end, and that end is what enables the buttons again.
    if (started)
        setWorking(true);
}

void CRemoteOperationsPropertyPage::onInformationEnd(const nox::ProtocolInfo& info, bool answered,
                                                     const nox::ParameterOpData& answer) {
    // Comes before the early return and the message box, so the buttons work again even when no
    // address arrived.
    setWorking(false);
    const std::optional<std::array<std::uint8_t, 6>> mac = answered ? MacOf(answer) : std::nullopt;
    if (!mac)
        return;
    Prompt::Message message;
    message.text = InformationText(info, *mac);
    message.caption = GetNoxModule().LoadLangString(kInformationCaption);
    message.icon = QMessageBox::Information;
    GetPrompt().ShowMessage(this, message);
}

}  // namespace orca::admin
