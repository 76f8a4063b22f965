#pragma once
// A document for the main frame alone: it keeps what the frame asked of it, and runs
// the list's commands by the selection a test sets.

#include "frame/FrameCommands.h"
#include "frame/MainFrameDocument.h"

#include "CommandTarget.h"

#include <QAction>

#include <vector>

namespace orca::test {

class FrameTestDocument : public CMainFrameDocument {
public:
    FrameTestDocument() {
        for (const int id : command::kListCommands) {
            commands.OnCommand(id, [this, id] { ran.push_back(id); });
            commands.OnUpdateCommand(id, [this, id](QAction& item) {
                item.setEnabled(command::isListCommandEnabled(id, selection));
            });
        }
    }

    bool ExitApplication(bool ask) override {
        exitAsks.push_back(ask);
        if (closing) return true;
        if (ask && !answerYes) return false;
        closing = true;
        return true;
    }
    void OnFunctionKey(int virtualKey) override { functionKeys.push_back(virtualKey); }
    void ShowAllWindows(int showCommand) override { shown.push_back(showCommand); }
    CCommandTarget& Commands() override { return commands; }

    CCommandTarget commands;
    command::ListSelection selection;
    bool answerYes = true;
    bool closing = false;
    std::vector<bool> exitAsks;
    std::vector<int> functionKeys;
    std::vector<int> shown;
    std::vector<int> ran;
};

}  // namespace orca::test
