// The network audio source plugin: registers its one element, nothing else.
#include "FilterPlugin.h"
#include "NoxVoIPSrc.h"

NOX_FILTER_PLUGIN_DEFINE(noxvoipsrc, "Network audio source of Orca Link", NOX_FILTER_ELEMENT(noxvoipsrc))
