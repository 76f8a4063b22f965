#pragma once
// The library's messages, shown by the console: each is posted to the UI thread and
// shown there through the prompt, above the other windows.

#include "nox/MessageSink.h"

namespace orca::app {

class ConsoleMessageSink : public nox::MessageSink {
public:
    /// Returns at once on any thread; the box shows when the UI thread gets to it.
    void showMessage(const nox::LibraryMessage& message) override;
};

}  // namespace orca::app
