/*
 * Defines PlaybackArbiter's defaulted destructor out of line, in one place.
 */
#include "nox/PlaybackArbiter.h"

namespace nox {

PlaybackArbiter::~PlaybackArbiter() = default;

}  // namespace nox
