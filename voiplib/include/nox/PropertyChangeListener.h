#pragma once

#include "nox/Export.h"
#include "nox/RadioProperties.h"

namespace nox {

struct SerialGMFrontEmuGetDisplay;

/// Told about the radio of one link. Every operation does nothing by default, so an
/// implementer overrides only what it needs. Calls arrive on library threads while
/// the link manager's state lock is held: a listener may read the set and remove
/// entries, but must not wait for another thread that needs the same manager.
///
/// The listener belongs to whoever registers it; the library never deletes one,
/// which is why the destructor is protected and not virtual.
class NOX_EXPORT PropertyChangeListener {
public:
    /// The front panel's display content just read from the gateway.
    virtual void onSetDisplay(const SerialGMFrontEmuGetDisplay& display);
    /// The manager's own accumulated set, not a copy: entries removed here are gone
    /// from the manager as well.
    virtual void onPropertiesChange(RadioProperties& properties);
    /// Whether the squelch works normally.
    virtual void onSetSquelch(bool activated);
    virtual void onSetPtt(bool on);

protected:
    PropertyChangeListener() = default;
    PropertyChangeListener(const PropertyChangeListener&) = default;
    PropertyChangeListener& operator=(const PropertyChangeListener&) = default;
    ~PropertyChangeListener() = default;
};

}  // namespace nox
