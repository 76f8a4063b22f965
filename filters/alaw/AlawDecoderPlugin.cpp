// The A-law decoder plugin: registers its one element, nothing else.
#include "FilterPlugin.h"
#include "NoxAlawDecoder.h"

NOX_FILTER_PLUGIN_DEFINE(noxdxalawdecoder, "G.711 A-law decoder of Orca Link", NOX_FILTER_ELEMENT(noxalawdecoder))
