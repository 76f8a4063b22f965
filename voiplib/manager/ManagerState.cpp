#include "nox/ManagerState.h"

#include <algorithm>

#include "manager/ManagerCore.h"
#include "nox/VoIPManager.h"

namespace nox {

ManagerStateListener::~ManagerStateListener() = default;

ManagerState::ManagerState(VoIPManager& manager) : manager_(manager) {}

ManagerState::ManagerState(const ManagerState& other) : Operations(other), manager_(other.manager_) {}

ManagerState::~ManagerState() {
    ScopedLock hold(lock_);
    if (activatedOnce_) {
        notifyAll([](ManagerStateListener& l) { l.onStateDestroy(); });
    }
}

void ManagerState::addListener(ManagerStateListener& listener) {
    ScopedLock hold(lock_);
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
        listeners_.push_back(&listener);
    }
}

void ManagerState::removeListener(ManagerStateListener& listener) {
    ScopedLock hold(lock_);
    const auto found = std::find(listeners_.begin(), listeners_.end(), &listener);
    if (found != listeners_.end()) {
        listeners_.erase(found);
    }
}

// Walks by index under the lock, so a listener that removes itself (or another)
// from inside a notification cannot invalidate the walk. A listener that throws
// ends the walk; the exception goes no further, so a state change always finishes.
template <class Notify>
void ManagerState::notifyAll(Notify notify) {
    try {
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            notify(*listeners_[i]);
        }
    } catch (...) {
    }
}

void ManagerState::activate() {
    ScopedLock hold(lock_);
    if (!activatedOnce_) {
        activatedOnce_ = true;
        notifyAll([](ManagerStateListener& l) {
            l.onFirstActivate();
            l.onActivate();
        });
    } else {
        notifyAll([](ManagerStateListener& l) { l.onActivate(); });
    }
}

void ManagerState::deactivate() {
    ScopedLock hold(lock_);
    if (activatedOnce_) {
        notifyAll([](ManagerStateListener& l) { l.onDeactivate(); });
    }
}

void ManagerState::error(ReturnValue value) {
    ScopedLock hold(lock_);
    if (activatedOnce_) {
        notifyAll([value](ManagerStateListener& l) { l.onError(value); });
    }
}

ManagerCore& ManagerState::core() const { return *manager_.core_; }

}  // namespace nox
