// The GSM codec plugin: registers the encoder and the decoder, nothing else.
#include "FilterPlugin.h"
#include "NoxDxGsmDec.h"
#include "NoxDxGsmEnc.h"

NOX_FILTER_PLUGIN_DEFINE(noxdxgsmcodec, "GSM 06.10 encoder and decoder of Orca Link",
                         NOX_FILTER_ELEMENT(noxdxgsmenc), NOX_FILTER_ELEMENT(noxdxgsmdec))
