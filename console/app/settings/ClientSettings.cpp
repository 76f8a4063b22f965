/*
 * Holds this PC's settings as atomic integers and carries them to and from a `Client` XML element.
 * The constructor creates the two keyboard objects, updates an existing ReClock configuration and
 * then probes for the outside renderer; Load uses that answer to replace a renderer choice this PC
 * cannot serve. The port's name and base address live in the parallel port object, which Save asks
 * and Load fills. Save and Load must agree on the attribute names, since nothing else ties them
 * together.
 */
#include "settings/ClientSettings.h"

#include "nox/AudioRenderer.h"
#include "settings/NumberText.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <string>
#include <utility>

namespace {

constexpr const char* kElement = "Client";
// Values of the AudioRenderer attribute. The settings dialog has the same two numbers in constants
// of its own, so both places must change together.
constexpr int kOutsideRenderer = 2;
constexpr int kOwnRenderer = 1;

// The outside renderer's own settings as this console needs them: short
// buffering, plain PCM output, no time stretching or video sync.
constexpr std::array<std::pair<const char*, int>, 10> kReClockValues{{
    {"AudioPrebuffTime", 80},
    {"AudioInterfacePCM", 0},
    {"DefaultRenderer", 0},
    {"MaxLatencyPCM", 20},
    {"EnableTimestretching", 0},
    {"AcceptedMediaSlowdownPCM", 10},
    {"AcceptedMediaSlowupPCM", 10},
    {"EnableVSyncCorrOther", 0},
    {"EnableVSyncCorrVMR9", 0},
    {"BypassDefaultRenderers", 0},
}};

// Appending does not look for an attribute of the same name, so a name may be written once per
// element. A failed append gives an empty attribute, which makes the result false.
bool setAttribute(pugi::xml_node element, const char* name, const char* value) {
    pugi::xml_attribute a = element.append_attribute(name);
    return a && a.set_value(value);
}

bool setAttribute(pugi::xml_node element, const char* name, int value) {
    return setAttribute(element, name, std::to_string(value).c_str());
}

// An attribute's decimal value, when the element has it.
std::optional<int> decimal(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute a = element.attribute(name);
    // Absent and unreadable differ here: a missing AGC gives nullopt, while AGC="abc" gives 0,
    // which Load then stores.
    if (!a) return std::nullopt;
    return orca::settings::decimalOrZero(std::string_view(a.value()));
}

}  // namespace

CClientSettings::CClientSettings(Hardware hardware)
    : lpt_(std::make_unique<CLptPort>(hardware.portIo ? std::move(hardware.portIo)
                                                      : orca::keyboard::makePpdevPortIo())),
      usb_(std::make_unique<CUsbKeyboardModule>(hardware.ftdi ? std::move(hardware.ftdi)
                                                              : orca::keyboard::makeLibFtdiDriver())) {
    ConfigureReClockRenderer();
    // Probed once per object. A renderer installed later does not change the answer that Load and
    // the dialog go by.
    outsideRendererPresent_ = hardware.outsideRenderer ? hardware.outsideRenderer() : nox::OutsideRendererAvailable();
}

CClientSettings::~CClientSettings() {
    usb_->close();
    lpt_->close();
}

void CClientSettings::ConfigureReClockRenderer() {
    // The native place of QSettings("ReClock", "Config") for this user, looked up
    // afresh so that it follows XDG_CONFIG_HOME.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/ReClock/Config.conf");
    // QSettings would create the file when it writes, so this test is what leaves a user without
    // ReClock settings untouched.
    if (!QFileInfo(file).isFile()) return;
    QSettings settings(file, QSettings::IniFormat);
    // Just the listed keys are replaced; QSettings keeps the other entries of the file.
    for (const auto& [name, value] : kReClockValues) settings.setValue(QLatin1String(name), value);
    settings.sync();
}

int CClientSettings::Save(pugi::xml_node parent) const {
    // Each call appends a new element, so saving twice under the same parent leaves two `Client`
    // elements.
    pugi::xml_node client = parent.append_child(kElement);
    if (!client) return kXmlError;
    const std::string name = lpt_->getName().toStdString();
    // The chain stops at the first attribute that fails. The element stays in the document with
    // what was written so far, so after kXmlError the document is incomplete.
    const bool written = setAttribute(client, "AGC", agc_) && setAttribute(client, "MaxAGC", maxAGC_) &&
                         setAttribute(client, "OutputAGC", outputAGC_) &&
                         setAttribute(client, "MaxOutputAGC", maxOutputAGC_) &&
                         setAttribute(client, "AudioRenderer", audioRenderer_) &&
                         setAttribute(client, "LPTName", name.c_str()) &&
                         setAttribute(client, "LPTPort", lpt_->getBaseAddress()) &&
                         setAttribute(client, "AutoHide", autoHide_) &&
                         setAttribute(client, "AutoHideTime", autoHideTime_) &&
                         setAttribute(client, "AlwaysOnTop", alwaysOnTop_) &&
                         setAttribute(client, "PasswordEncryption", passwordEncryption_) &&
                         setAttribute(client, "AutoStart", autoStart_) &&
                         setAttribute(client, "StartMinimized", startMinimized_);
    return written ? kOk : kXmlError;
}

int CClientSettings::Load(pugi::xml_node client) {
    // An empty node has no attributes; without this test the later additions below would all be
    // reset to their defaults.
    if (!client) return kXmlError;
    // Values stored as the file has them, without the setters' clamps; absent
    // ones keep what they were.
    const std::array<std::pair<const char*, std::atomic<int>*>, 6> kept{{
        {"AGC", &agc_},
        {"MaxAGC", &maxAGC_},
        {"AutoHide", &autoHide_},
        {"AutoHideTime", &autoHideTime_},
        {"AlwaysOnTop", &alwaysOnTop_},
        {"PasswordEncryption", &passwordEncryption_},
    }};
    // MaxAGC="0" is stored as 0 here, although setMaxAGC(0) would store 1, so readers must cope
    // with values below the setters' minimum.
    for (const auto& [name, member] : kept)
        if (const auto value = decimal(client, name)) *member = *value;
    if (const pugi::xml_attribute name = client.attribute("LPTName")) lpt_->setName(QString::fromUtf8(name.value()));
    if (const auto base = decimal(client, "LPTPort")) lpt_->loadBaseAddress(*base);

    // Attributes later versions added: absent ones take their defaults.
    const std::array<std::tuple<const char*, std::atomic<int>*, int>, 5> added{{
        {"OutputAGC", &outputAGC_, 1},
        {"MaxOutputAGC", &maxOutputAGC_, 2},
        {"AutoStart", &autoStart_, 0},
        {"StartMinimized", &startMinimized_, 0},
        {"AudioRenderer", &audioRenderer_, 0},
    }};
    // The fallback may differ from the member's initial value: an element without AudioRenderer
    // sets 0, while a new object starts with 1.
    for (const auto& [name, member, fallback] : added) *member = decimal(client, name).value_or(fallback);

    // Must follow the loop that fills audioRenderer_. A file with AudioRenderer="2" loaded where
    // the outside renderer is absent ends with 1; other values stay as read.
    if (!outsideRendererPresent_ && audioRenderer_ == kOutsideRenderer) audioRenderer_ = kOwnRenderer;
    return kOk;
}
