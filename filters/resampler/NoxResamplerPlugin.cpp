// The resampler's plugin: it only registers its element.
#include "FilterPlugin.h"
#include "NoxResampler.h"

NOX_FILTER_PLUGIN_DEFINE(noxresampler, "8 kHz / 48 kHz resampler of Orca Link", NOX_FILTER_ELEMENT(noxresampler))
