#pragma once
// A prompt for tests: it notes the text of every message the console shows and
// answers OK; nothing is picked.

#include "Prompt.h"

#include <optional>
#include <vector>

namespace orca::test {

class RecordingPrompt : public orca::Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        messages.push_back(message.text);
        return QMessageBox::Ok;
    }
    std::optional<QString> PickFolder(QWidget*, const QString&, int) override { return std::nullopt; }
    std::vector<QString> messages;
};

}  // namespace orca::test
