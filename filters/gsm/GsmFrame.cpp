#include "GsmFrame.h"

#include <gsm.h>

namespace nox::gsm {

void GsmStateDeleter::operator()(gsm_state* state) const { gsm_destroy(state); }

// The fast mode and the long-term-prediction cut-off are left off on purpose:
// peers and recordings expect the bit-exact reference coder.
GsmState createGsmState() { return GsmState(gsm_create()); }

}  // namespace nox::gsm
