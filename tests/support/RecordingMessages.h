#pragma once

#include <mutex>
#include <vector>

#include "nox/MessageSink.h"

namespace nox::test {

/// Takes the library's messages while it lives, and keeps them.
class RecordingMessages final : public MessageSink {
public:
    RecordingMessages() { setMessageSink(this); }
    ~RecordingMessages() override { setMessageSink(nullptr); }
    RecordingMessages(const RecordingMessages&) = delete;
    RecordingMessages& operator=(const RecordingMessages&) = delete;

    void showMessage(const LibraryMessage& message) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(message);
    }

    std::vector<LibraryMessage> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    /// The text ids of the messages, in order.
    std::vector<int> ids() {
        std::vector<int> ids;
        for (const LibraryMessage& message : shown()) {
            ids.push_back(static_cast<int>(message.textId));
        }
        return ids;
    }

private:
    std::mutex mutex_;
    std::vector<LibraryMessage> shown_;
};

}  // namespace nox::test
