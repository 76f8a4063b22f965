#pragma once

#include <vector>

#include "nox/CriticalSection.h"
#include "nox/Export.h"
#include "nox/ManagerStateListener.h"
#include "nox/Operations.h"

namespace nox {

class VoIPManager;
class ManagerCore;

/// One state of a link manager. The manager forwards every operation to its
/// current state; what a state does not offer answers (NotAvailable, NoState).
/// Listeners registered here hear when the state becomes current, stops being
/// current, and when an operation in it fails.
class NOX_EXPORT ManagerState : public Operations {
public:
    explicit ManagerState(VoIPManager& manager);
    /// A copy belongs to the same manager and starts with its own empty list.
    ManagerState(const ManagerState& other);
    ManagerState& operator=(const ManagerState&) = delete;
    ~ManagerState() override;

    /// Appends `listener` unless it is already registered (by address). Not owned.
    void addListener(ManagerStateListener& listener);
    /// Removes `listener`; an absent listener is ignored.
    void removeListener(ManagerStateListener& listener);

protected:
    friend class ManagerCore;

    /// Called by the manager's state change, under its state lock.
    void activate();
    void deactivate();
    void error(ReturnValue value);

    VoIPManager& manager() const { return manager_; }
    ManagerCore& core() const;

private:
    template <class Notify>
    void notifyAll(Notify notify);

    VoIPManager& manager_;
    bool activatedOnce_ = false;
    std::vector<ManagerStateListener*> listeners_;
    mutable CriticalSection lock_;
};

}  // namespace nox
