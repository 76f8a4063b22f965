#pragma once

#include "nox/Export.h"
#include "nox/ReturnValue.h"

namespace nox {

class VoIPManager;

/// Chooses which of several links plays its received audio. A manager borrows its
/// arbiter (VoIPManager::setArbiter) and asks it from its states, holding its own
/// state lock; an arbiter therefore never takes a manager's state lock.
class NOX_EXPORT PlaybackArbiter {
public:
    virtual ~PlaybackArbiter();

    /// Start or stop `manager`'s playback; with `wait`, returns once carried out.
    virtual ReturnValue requestPlayback(VoIPManager& manager, bool start, bool wait, bool force) = 0;
    /// The remote PTT user of `manager` changed: apply its muted list.
    virtual ReturnValue checkBannedList(VoIPManager& manager) = 0;
};

}  // namespace nox
