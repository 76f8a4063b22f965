#pragma once
// What the main frame asks of the console's document.

class CCommandTarget;

class CMainFrameDocument {
public:
    virtual ~CMainFrameDocument() = default;

    /// The exit road; true when the program may close. `ask` puts the exit question first.
    virtual bool ExitApplication(bool ask) = 0;
    /// F1 to F12 (virtual-key codes 112 to 123) that a console window passed on.
    virtual void OnFunctionKey(int virtualKey) = 0;
    /// Hides (0, as SW_HIDE) or restores (9, as SW_RESTORE) every radio panel and
    /// administration dialog with the frame.
    virtual void ShowAllWindows(int showCommand) = 0;
    /// The document's command handlers and their update rules (the list's commands).
    virtual CCommandTarget& Commands() = 0;
};
