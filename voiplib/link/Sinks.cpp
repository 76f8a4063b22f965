#include "nox/AsyncPacketsSink.h"
#include "nox/SerialPassThroughDataSink.h"

namespace nox {

// Out of line so that the tables of both interfaces live in the library.
AsyncPacketsSink::~AsyncPacketsSink() = default;
SerialPassThroughDataSink::~SerialPassThroughDataSink() = default;

}  // namespace nox
