// The high-pass filter's plugin: it only registers its element.
#include "FilterPlugin.h"
#include "NoxHighPass.h"

NOX_FILTER_PLUGIN_DEFINE(noxhighpass, "High-pass and level filter of Orca Link", NOX_FILTER_ELEMENT(noxhighpass))
