// The plugin of the system's own sound renderer: it only registers the element.
#include "FilterPlugin.h"
#include "NoxDxSoundDst.h"

NOX_FILTER_PLUGIN_DEFINE(noxdxsounddst, "Orca Link sound renderer", NOX_FILTER_ELEMENT(noxdxsounddst))
