// The local settings: their defaults and clamps, the `Client` element written and
// read, and the outside renderer's own settings file.
#include "../keyboard/KeyboardFakes.h"
#include "settings/ClientSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sstream>

namespace {

using namespace orca::test;

// Builds, changes, saves and loads the settings over fake keyboards and a configuration folder of
// the test's own. Saved results are compared as the text of the whole element, so each default and
// the order of the attributes count in every such case. The setters and Load() follow different
// rules: a hide time of 0 becomes 1 through its setter but stays 0 when read from a file.
// Construction already acts on the keyboards and the outside renderer's file, so a test prepares
// both before it calls make().
class ClientSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        saved = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(config.isValid());
        // Set before any settings object exists, since the constructor looks for the outside
        // renderer's file below this folder.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }
    // Built on demand and not in SetUp(), so that a test can first plug in a keyboard, announce
    // the outside renderer or write its file.
    std::unique_ptr<CClientSettings> make() { return std::make_unique<CClientSettings>(keyboards.hardware()); }

    QTemporaryDir config;
    QByteArray saved;
    // As a member it outlives the settings objects of the test bodies, which use its hardware.
    FakeKeyboards keyboards;
};

// Prints the element alone, without indentation or line breaks, so that it can be compared with a
// single string.
std::string clientText(const CClientSettings& settings) {
    pugi::xml_document doc;
    EXPECT_EQ(settings.Save(doc), CClientSettings::kOk);
    std::ostringstream out;
    doc.first_child().print(out, "", pugi::format_raw);
    return out.str();
}

TEST_F(ClientSettingsTest, DefaultsAfterConstruction) {
    auto s = make();
    // This 1 holds only until a load: an element without the attribute sets the renderer to 0.
    EXPECT_EQ(s->getAudioRenderer(), 1);
    EXPECT_EQ(s->getMaxAGC(), 2);
    EXPECT_EQ(s->getAGC(), 1);
    EXPECT_EQ(s->getMaxOutputAGC(), 2);
    EXPECT_EQ(s->getOutputAGC(), 1);
    EXPECT_EQ(s->getAutoHide(), 0);
    EXPECT_EQ(s->getAlwaysOnTop(), 1);
    EXPECT_EQ(s->getPasswordEncryption(), 0);
    EXPECT_EQ(s->getAutoStart(), 0);
    EXPECT_EQ(s->getStartMinimized(), 0);
    EXPECT_EQ(s->getAutoHideTime(), 30);
    EXPECT_TRUE(s->isAudioRendererSet());
    EXPECT_FALSE(s->isOutsideRendererPresent());
    EXPECT_EQ(s->getLptPort().getName(), QStringLiteral("LPT1"));
    // The same address appears as 888 in the saved elements, which write it in decimal.
    EXPECT_EQ(s->getLptPort().getBaseAddress(), 0x378);
    EXPECT_FALSE(s->getUsbKeyboard().isFound());
}

// Pairs a setter with its getter through member pointers, so that one test body serves all the
// settings; stored is what the getter must return after value was set.
struct ClampCase {
    const char* name;
    void (CClientSettings::*set)(int);
    int (CClientSettings::*get)() const;
    int value;
    int stored;
};
// Lets a failure show the case's name where googletest would otherwise print the raw bytes of the
// struct.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class SettingClamp : public ClientSettingsTest, public testing::WithParamInterface<ClampCase> {};

TEST_P(SettingClamp, SetterStoresItsClampedValue) {
    auto s = make();
    (s.get()->*GetParam().set)(GetParam().value);
    EXPECT_EQ((s.get()->*GetParam().get)(), GetParam().stored);
}

// The renderer is raised to at least 0, and the two AGC maxima and the hide time to at least 1: -5
// becomes 1, while 10 and 45 stay. The last two cases show settings without a lower limit, where
// even -3 is kept.
INSTANTIATE_TEST_SUITE_P(
    Setters, SettingClamp,
    testing::Values(
        ClampCase{"RendererBelowZero", &CClientSettings::setAudioRenderer, &CClientSettings::getAudioRenderer, -1, 0},
        ClampCase{"RendererTwo", &CClientSettings::setAudioRenderer, &CClientSettings::getAudioRenderer, 2, 2},
        ClampCase{"MaxAgcZero", &CClientSettings::setMaxAGC, &CClientSettings::getMaxAGC, 0, 1},
        ClampCase{"MaxAgcTen", &CClientSettings::setMaxAGC, &CClientSettings::getMaxAGC, 10, 10},
        ClampCase{"MaxOutputAgcNegative", &CClientSettings::setMaxOutputAGC, &CClientSettings::getMaxOutputAGC, -5,
                  1},
        ClampCase{"AutoHideTimeZero", &CClientSettings::setAutoHideTime, &CClientSettings::getAutoHideTime, 0, 1},
        ClampCase{"AutoHideTimeKept", &CClientSettings::setAutoHideTime, &CClientSettings::getAutoHideTime, 45, 45},
        ClampCase{"AgcUnclamped", &CClientSettings::setAGC, &CClientSettings::getAGC, 7, 7},
        ClampCase{"StartMinimizedUnclamped", &CClientSettings::setStartMinimized,
                  &CClientSettings::getStartMinimized, -3, -3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientSettingsTest, SaveWritesThirteenAttributesInOrder) {
    auto s = make();
    // These three values differ from the defaults of 1, 30 and 0, so the text below cannot come
    // from an object that ignored its setters.
    s->setAudioRenderer(0);
    s->setAutoHideTime(45);
    s->setPasswordEncryption(1);
    // The whole string is compared, so a new, renamed or moved attribute fails here and in the
    // load cases too.
    EXPECT_EQ(clientText(*s),
              "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" LPTName=\"LPT1\" "
              "LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"45\" AlwaysOnTop=\"1\" PasswordEncryption=\"1\" "
              "AutoStart=\"0\" StartMinimized=\"0\"/>");
}

TEST_F(ClientSettingsTest, SaveIntoNoElementFails) {
    auto s = make();
    // An empty node gives an error code in both directions, so a caller can pass on the result of
    // a failed lookup and check the code.
    EXPECT_EQ(s->Save(pugi::xml_node()), CClientSettings::kXmlError);
    EXPECT_EQ(s->Load(pugi::xml_node()), CClientSettings::kXmlError);
}

// A case loads element and expects saved from the object afterwards; outsideRenderer tells whether
// the fake hardware reports that renderer as present.
struct LoadCase {
    const char* name;
    const char* element;
    bool outsideRenderer;
    const char* saved;  ///< the element saved back after loading
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ClientLoad : public ClientSettingsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(ClientLoad, ElementLoadsAndSavesBack) {
    // Set before make(), so the settings find the renderer's presence already decided when they
    // are built and loaded.
    keyboards.outsideRenderer = GetParam().outsideRenderer;
    auto s = make();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(GetParam().element));
    EXPECT_EQ(s->Load(doc.first_child()), CClientSettings::kOk);
    EXPECT_EQ(clientText(*s), GetParam().saved);
}

// A number must fill the whole attribute: "12abc" gives 0 and not 12, and 99999999999, too large
// for an int, gives 0 as well. Load() does not apply the setters' lower limits, so a MaxAGC of 0
// and a hide time of -4 are kept. Renderer 2 depends on the hardware: it stays 2 when the outside
// renderer is present and falls back to 1 when it is not. The port's name and address are stored
// as two separate values, so LPT1 can be saved with address 0.
INSTANTIATE_TEST_SUITE_P(
    Elements, ClientLoad,
    testing::Values(
        // Absent early attributes keep the constructor's values; the five late ones
        // take their own defaults, the renderer 0.
        LoadCase{"Empty", "<Client/>", false,
                 "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT1\" LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"30\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"AutoHideTimeZeroKept", "<Client AutoHideTime=\"0\" MaxAGC=\"0\"/>", false,
                 "<Client AGC=\"1\" MaxAGC=\"0\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT1\" LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"0\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"NoNumberIsZero", "<Client AGC=\"abc\" AutoHideTime=\"12abc\" AudioRenderer=\" 1\"/>", false,
                 "<Client AGC=\"0\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT1\" LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"0\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"OutOfRangeIsZero", "<Client AutoHideTime=\"99999999999\" LPTPort=\"99999999999\"/>", false,
                 "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT1\" LPTPort=\"0\" AutoHide=\"0\" AutoHideTime=\"0\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"Lpt3SavedBackUnchanged", "<Client LPTName=\"LPT3\" LPTPort=\"956\"/>", false,
                 "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT3\" LPTPort=\"956\" AutoHide=\"0\" AutoHideTime=\"30\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"OutsideRendererMissingGivesOne", "<Client AudioRenderer=\"2\"/>", false,
                 "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"1\" "
                 "LPTName=\"LPT1\" LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"30\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"OutsideRendererPresentKeepsTwo", "<Client AudioRenderer=\"2\"/>", true,
                 "<Client AGC=\"1\" MaxAGC=\"2\" OutputAGC=\"1\" MaxOutputAGC=\"2\" AudioRenderer=\"2\" "
                 "LPTName=\"LPT1\" LPTPort=\"888\" AutoHide=\"0\" AutoHideTime=\"30\" AlwaysOnTop=\"1\" "
                 "PasswordEncryption=\"0\" AutoStart=\"0\" StartMinimized=\"0\"/>"},
        LoadCase{"EveryValue",
                 "<Client AGC=\"0\" MaxAGC=\"7\" OutputAGC=\"0\" MaxOutputAGC=\"9\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT2\" LPTPort=\"632\" AutoHide=\"1\" AutoHideTime=\"-4\" AlwaysOnTop=\"0\" "
                 "PasswordEncryption=\"1\" AutoStart=\"1\" StartMinimized=\"1\"/>",
                 false,
                 "<Client AGC=\"0\" MaxAGC=\"7\" OutputAGC=\"0\" MaxOutputAGC=\"9\" AudioRenderer=\"0\" "
                 "LPTName=\"LPT2\" LPTPort=\"632\" AutoHide=\"1\" AutoHideTime=\"-4\" AlwaysOnTop=\"0\" "
                 "PasswordEncryption=\"1\" AutoStart=\"1\" StartMinimized=\"1\"/>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientSettingsTest, LoadedPortAddressReopensThePort) {
    auto s = make();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<Client LPTName=\"LPT3\" LPTPort=\"956\"/>"));
    s->Load(doc.first_child());
    // The set must match exactly: 956 and 956 + 1026 = 1982. The address 888 from construction may
    // no longer be enabled, so loading has to close the old port as well as open the new one.
    EXPECT_EQ(keyboards.ports->with([](const FakePorts& p) { return p.enabled; }),
              (std::set<std::uint16_t>{956, 956 + 0x402}));
}

TEST_F(ClientSettingsTest, DestructionClosesBothKeyboards) {
    // Plugged in before construction, so that there is a USB keyboard for the settings to find and
    // later let go.
    keyboards.usb->plug({kKeyboardName}, 0xFF);
    // The temporary object is built and destroyed in this one statement; the fakes stay and show
    // what it left open.
    make().reset();
    EXPECT_TRUE(keyboards.ports->enabled.empty());
    // An index of -1 means that no USB keyboard is open.
    EXPECT_EQ(keyboards.usb->openIndex, -1);
}

TEST_F(ClientSettingsTest, OutsideRendererFileGetsItsTenValues) {
    const QString file = config.filePath(QStringLiteral("ReClock/Config.conf"));
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("ReClock"))));
    {
        // The block closes the file, and so writes it out, before the constructor reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One key starts with another value and has to change from 500 to 80; the other is not
        // among the ten and has to survive.
        f.write("[General]\nAudioPrebuffTime=500\nOther=kept\n");
    }
    // Construction alone updates the file: no load or save is called, and the object is gone
    // before the file is read back.
    make();
    QSettings written(file, QSettings::IniFormat);
    const std::map<QString, int> expected{
        {"AudioPrebuffTime", 80},     {"AudioInterfacePCM", 0},        {"DefaultRenderer", 0},
        {"MaxLatencyPCM", 20},        {"EnableTimestretching", 0},     {"AcceptedMediaSlowdownPCM", 10},
        {"AcceptedMediaSlowupPCM", 10}, {"EnableVSyncCorrOther", 0},    {"EnableVSyncCorrVMR9", 0},
        {"BypassDefaultRenderers", 0}};
    // The key is added to the message because the loop would otherwise not tell which of the ten
    // values is wrong.
    for (const auto& [key, value] : expected) EXPECT_EQ(written.value(key).toInt(), value) << key.toStdString();
    EXPECT_EQ(written.value(QStringLiteral("Other")).toString(), QStringLiteral("kept"));
}

TEST_F(ClientSettingsTest, AbsentOutsideRendererFileIsNotCreated) {
    make();
    EXPECT_FALSE(QDir(config.filePath(QStringLiteral("ReClock"))).exists());
    // The whole configuration folder must stay empty, so a file written under another name would
    // be noticed too.
    EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
