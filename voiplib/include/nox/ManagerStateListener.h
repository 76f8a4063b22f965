#pragma once

#include "nox/Export.h"
#include "nox/ReturnValue.h"

namespace nox {

/// Follows one state of a link manager. Every notification runs on the thread that
/// changed the state while it holds the manager's state lock: an implementation must
/// not wait for anything that needs that lock on another thread (post, do not call).
class NOX_EXPORT ManagerStateListener {
public:
    virtual ~ManagerStateListener();

    /// The state becomes current for the first time; onActivate follows at once.
    virtual void onFirstActivate() {}
    /// The state became the manager's current state.
    virtual void onActivate() {}
    /// The state stopped being current.
    virtual void onDeactivate() {}
    /// An operation performed in this state failed.
    virtual void onError(ReturnValue /*value*/) {}
    /// The state object is being destroyed (with its manager).
    virtual void onStateDestroy() {}
};

}  // namespace nox
