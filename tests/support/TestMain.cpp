// The main of every test binary: points the library and GStreamer at the build
// tree before any test runs, unless the caller has chosen otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // The library looks for its filter plugins here instead of the installed folder.
    setenv("NOX_PLUGIN_PATH", NOX_TEST_PLUGIN_DIR, 0);
    // A registry of the build's own, so builds and installed plugins never mix.
    setenv("GST_REGISTRY", NOX_TEST_GST_REGISTRY, 0);
    // Scan plugins in-process: a sanitizer build's plugins cannot load into the
    // uninstrumented plugin scanner.
    setenv("GST_REGISTRY_FORK", "no", 0);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
