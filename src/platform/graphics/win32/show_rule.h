// How the Windows driver first shows its window, given how the program was
// started. Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises ("ShowWindow function"): nCmdShow "is ignored the
// first time an application calls ShowWindow, if the program that launched
// the application provides a STARTUPINFO structure"; ShowWindow then uses
// that structure's wShowWindow (valid where dwFlags holds
// STARTF_USESHOWWINDOW, "STARTUPINFOA structure"). Later calls do as asked.
// It does not say which launchers count as providing one, nor whether the
// first call is ignored when the command is not SW_SHOWDEFAULT.
//
// What the code does: the program opens its window maximised (or at its own
// size where the task bar is docked at a side), and keeps that promise
// against any launcher but one asking for a minimised start (a shortcut set
// to "Run: Minimised", start /min), which it follows: the console is then
// minimised by the same request, and the user asked for the program out of
// the way. The window then starts minimised and, restored, shows as it would
// have opened: a window to be maximised is shown by SetWindowPlacement with
// SW_SHOWMINIMIZED and WPF_RESTORETOMAXIMIZED, the one command that flag is
// documented with ("WINDOWPLACEMENT structure"), and is therefore activated,
// minimised, as a normal start activates it; one of its own size is shown
// minimised and not activated, unless the launcher asked for it active. A
// request for a hidden or a normal window is not followed: a hidden clock
// could be neither read nor ended by a key. The first call asks for the
// chosen state; since Windows may have shown the launcher's instead, the
// driver then looks at the window and, where it differs, asks once more,
// which Windows no longer ignores.
#pragma once

// The show commands as winuser.h numbers them.
enum ShowCommand : int {
    ShowHide = 0,              // SW_HIDE
    ShowNormal = 1,            // SW_SHOWNORMAL
    ShowMinimized = 2,         // SW_SHOWMINIMIZED
    ShowMaximized = 3,         // SW_SHOWMAXIMIZED
    ShowNoActivate = 4,        // SW_SHOWNOACTIVATE
    ShowShow = 5,              // SW_SHOW
    ShowMinimize = 6,          // SW_MINIMIZE
    ShowMinNoActive = 7,       // SW_SHOWMINNOACTIVE
    ShowNa = 8,                // SW_SHOWNA
    ShowRestore = 9,           // SW_RESTORE
    ShowDefault = 10,          // SW_SHOWDEFAULT
    ShowForceMinimize = 11,    // SW_FORCEMINIMIZE
};

// What the launcher asked for (GetStartupInfoW).
struct StartupShow {
    bool given = false;  // STARTF_USESHOWWINDOW is set
    int command = ShowNormal;  // wShowWindow
};

enum class WindowState { Hidden, Normal, Maximised, Minimised };

struct FirstShow {
    WindowState state = WindowState::Maximised;  // the state to reach
    int command = ShowMaximized;                 // the first ShowWindow's command
    // Shown minimised by SetWindowPlacement, so that a restore brings back
    // the maximised window (WPF_RESTORETOMAXIMIZED); `command` is then
    // SW_SHOWMINIMIZED.
    bool restoreToMaximised = false;
};

// The first show of a window that the program opens maximised (or not),
// started as `startup` says.
FirstShow PlanFirstShow(bool maximised, const StartupShow& startup);

// After the first ShowWindow, seen in `seen`: the command that brings the
// window to the plan's state, or -1 where it is there already.
int CorrectingShow(const FirstShow& plan, WindowState seen);
