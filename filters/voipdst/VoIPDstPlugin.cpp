// The network audio sink plugin: registers its one element, nothing else.
#include "FilterPlugin.h"
#include "NoxVoIPDst.h"

NOX_FILTER_PLUGIN_DEFINE(noxvoipdst, "Network audio sink of Orca Link", NOX_FILTER_ELEMENT(noxvoipdst))
