#pragma once

// The whole interface of NoxVoIPLib for a program that uses the library.

#include "nox/CriticalSection.h"
#include "nox/ReturnValue.h"
#include "nox/MessageLanguage.h"
#include "nox/MessageSink.h"
#include "nox/PropertyChangeListener.h"
#include "nox/RadioProperties.h"
#include "nox/RadioProperty.h"
#include "nox/RadioPropertyValue.h"
