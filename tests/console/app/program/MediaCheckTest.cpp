// The start-up check of the media engine in a process whose filters cannot be found: an
// empty NOX_PLUGIN_PATH points the library at the installed folder, which a build does
// not have. The process starts GStreamer once, so these tests have a binary of their own.

#include "ConsoleAppFixture.h"

#include "nox/MediaElements.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace orca::test;

// Before anything starts GStreamer: no filters, and a registry of this process's own so
// that no earlier scan of the build's filters is remembered.
class WithoutFilters : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registry_ = new QTemporaryDir;
        qputenv("NOX_PLUGIN_PATH", "");
        qputenv("GST_REGISTRY", (registry_->path() + QStringLiteral("/registry.bin")).toLocal8Bit());
    }
    static void TearDownTestSuite() {
        delete registry_;
        registry_ = nullptr;
    }
    static inline QTemporaryDir* registry_ = nullptr;
};

TEST_F(WithoutFilters, TheCheckNamesEachMissingElementWithItsPackage) {
    QStringList missing;
    EXPECT_FALSE(orca::startup::isMediaEngineComplete(&missing));
    for (const nox::MediaElement& element : nox::requiredMediaElements()) {
        const QString entry = QStringLiteral("%1 (%2)").arg(QLatin1String(element.factory), QLatin1String(element.package));
        // GStreamer's own elements are there; the program's filters are not.
        EXPECT_EQ(missing.contains(entry), QLatin1String(element.package) == QLatin1String(nox::media::OwnPackage))
            << entry.toStdString();
    }
}

TEST_F(WithoutFilters, NoToTheExitQuestionKeepsTheListWithoutStartUpConnectsOrWatchdog) {
    ConsoleApp c;
    c.writeSettings({c.server("North", nox::test::UserLogin, nox::test::UserPassword, true)});
    c.prompt.defaultYesNo = QMessageBox::No;
    ASSERT_TRUE(c.start());
    // The check's message names the missing filters, then the exit question comes.
    ASSERT_GE(c.prompt.messages.size(), 2u);
    const auto& stop = c.prompt.messages.front();
    EXPECT_EQ(stop.caption, GetNoxModule().LoadLangString(orca::startup::kMediaEngineCaption));
    EXPECT_TRUE(stop.text.contains(QStringLiteral("noxvoipsrc (orca-link)"))) << stop.text.toStdString();
    EXPECT_FALSE(stop.text.contains(QStringLiteral("tee ("))) << stop.text.toStdString();
    EXPECT_TRUE(c.prompt.messages.back().buttons.testFlag(QMessageBox::Yes));
    waitUntil([] { return false; }, 500ms);
    EXPECT_TRUE(c.frame()->isVisible());
    EXPECT_EQ(c.doc().GetServerCount(), 1);
    EXPECT_EQ(c.image(0), kImageDisconnected);
    EXPECT_EQ(c.rig.emulator().sessions(), 0u);
    EXPECT_FALSE(c.doc().IsWatchdogRunning());
    keepGrab(grab(*c.frame()), QStringLiteral("console-without-filters"));
    // Closing later asks again.
    const std::size_t asked = c.prompt.messages.size();
    c.prompt.defaultYesNo = QMessageBox::Yes;
    EXPECT_TRUE(c.closeFrame());
    EXPECT_EQ(c.prompt.messages.size(), asked + 1);
}

}  // namespace
