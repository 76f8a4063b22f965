/*
 * Gives the listener callbacks empty default bodies, so a callback left as it is does nothing.
 */
#include "nox/PropertyChangeListener.h"

namespace nox {

void PropertyChangeListener::onSetDisplay(const SerialGMFrontEmuGetDisplay&) {}

void PropertyChangeListener::onPropertiesChange(RadioProperties&) {}

void PropertyChangeListener::onSetSquelch(bool) {}

void PropertyChangeListener::onSetPtt(bool) {}

}  // namespace nox
