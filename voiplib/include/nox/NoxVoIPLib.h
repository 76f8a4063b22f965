#pragma once

// The whole interface of NoxVoIPLib for a program that uses the library.

#include "nox/CriticalSection.h"
#include "nox/ReturnValue.h"
#include "nox/TrustStore.h"
#include "nox/VoIPController.h"
