#pragma once

// The whole interface of NoxVoIPLib for a program that uses the library.

#include "nox/CriticalSection.h"
#include "nox/ReturnValue.h"
#include "nox/RtpVoIPPackage.h"
#include "nox/RtpVoIPSession.h"
#include "nox/VoIPDataType.h"
#include "nox/VoIPPackage.h"
#include "nox/VoIPSession.h"
