#pragma once

// The whole interface of NoxVoIPLib for a program that uses the library.

#include "nox/CriticalSection.h"
#include "nox/ReturnValue.h"
#include "nox/TrustStore.h"
#include "nox/VoIPController.h"
#include "nox/AsyncPacketsSink.h"
#include "nox/AudioRenderer.h"
#include "nox/BroadcastServerData.h"
#include "nox/Callbacks.h"
#include "nox/Cp1250.h"
#include "nox/FixedText.h"
#include "nox/Operations.h"
#include "nox/Packet.h"
#include "nox/RadioFrontEmuCommand.h"
#include "nox/RadioQuery.h"
#include "nox/Records.h"
#include "nox/SerialMode.h"
#include "nox/SerialPassThroughDataSink.h"
#include "nox/ShowMsgBox.h"
