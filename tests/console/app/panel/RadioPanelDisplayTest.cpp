// The radio panel's display and indicators on a real link: what the gateway's radio
// shows lands on the panel's rows, the indicators follow the link's states, and the
// colours follow the indicators.

#include "PanelTestSupport.h"

#include "MatrixStatic.h"
#include "panel/RadioPanelDisplay.h"

#include <gtest/gtest.h>

namespace orca::test {
namespace {

using nox::RadioType;
using panel::kDisplayColumns;

QString row(PanelRig& rig, int r) { return rig.core().display().rows()[static_cast<std::size_t>(r)]; }

TEST(RadioPanelDisplay, OpensWithItsKeysItsTitleAndThePoweredRadio) {
    PanelRig rig;
    CDefaultRadioPanelDialog& panel = rig.panel();
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("North gateway: dispatcher"));
    EXPECT_EQ(panel.ShownKeys(), 25);
    ASSERT_TRUE(waitFor([&] { return row(rig, 2).contains(QStringLiteral("CHANNEL 1")); }))
        << row(rig, 2).toStdString();
    keepGrab(grab(panel), QStringLiteral("radio-panel-gm380"));
}

}  // namespace
}  // namespace orca::test
