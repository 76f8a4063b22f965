#pragma once

// GStreamer for tests: initialised once per process, with the filter plugins of
// the build tree in the registry.

#include <gst/gst.h>

namespace nox::test {

/// Initialises GStreamer and loads the build tree's plugins. Safe to call often.
void initGstreamer();

/// True when an element factory of that name is known to the registry.
bool hasElement(const char* factoryName);

}  // namespace nox::test
