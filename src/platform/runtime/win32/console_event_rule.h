// How the Windows program ends on a console's control event. Free of
// <windows.h> so that the rule is tested on any system.
//
// What Windows promises ("HandlerRoutine callback function",
// "SetConsoleCtrlHandler function"): the handler runs on a new thread of the
// process; a process's list starts with "a default handler function that calls
// the ExitProcess function"; the last handler added is asked first, until one
// returns TRUE. After CTRL_CLOSE_EVENT the process ends whatever the handler
// returns ("CTRL+CLOSE Signal"). CTRL_LOGOFF_EVENT is "received only by
// services. Interactive applications are terminated at logoff", and
// CTRL_SHUTDOWN_EVENT "can be received only be services" for the same reason.
// Which exit code the default handler gives, no page says; the NTSTATUS
// STATUS_CONTROL_C_EXIT (0xC000013A) is the code that names this end.
//
// What the program does: Ctrl+C, Ctrl+Break and the console's close end it at
// once with STATUS_CONTROL_C_EXIT, with no message, no dialog and no wait.
// Logoff and shutdown are left to the next handler (Windows' default), as the
// program is interactive and never receives them; its window is told of the
// session's end instead (WM_QUERYENDSESSION, WM_ENDSESSION, win32_driver.cpp).
#pragma once

// STATUS_CONTROL_C_EXIT, as ntstatus.h defines it.
constexpr unsigned long ControlCExit = 0xC000013AUL;

// The console's control events, as wincon.h numbers them.
enum ConsoleEvent : unsigned long {
    ConsoleCtrlC = 0,     // CTRL_C_EVENT
    ConsoleBreak = 1,     // CTRL_BREAK_EVENT
    ConsoleClose = 2,     // CTRL_CLOSE_EVENT
    ConsoleLogoff = 5,    // CTRL_LOGOFF_EVENT
    ConsoleShutdown = 6,  // CTRL_SHUTDOWN_EVENT
};

// True, with the exit code in `code`, where `event` ends the clock; false
// where the event goes on to the next handler.
inline bool ConsoleEventEndsClock(unsigned long event, unsigned long& code)
{
    if (event != ConsoleCtrlC && event != ConsoleBreak && event != ConsoleClose)
        return false;
    code = ControlCExit;
    return true;
}
