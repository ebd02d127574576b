// One life for every driver's window thread. The driver names its steps; the
// core starts the thread, waits for its word, asks it to end and joins it.
// The wait has one rule: making the window is waited for without a limit
// (it waits on no one but the window system, and a message box on the user),
// showing it for at most a few seconds (a window manager that never maps the
// window must not hold the program at the door; the window is drawn on anyway).
#pragma once

#include "platform/runtime/reason.h"
#include "platform/runtime/text.h"

struct WindowThreadSteps {
    // Window thread: makes the window. False, with the reason in `whyNot`
    // (left empty where the user was told already), when it cannot; the
    // thread then ends.
    bool (*makeWindow)(Reason& whyNot);
    // Window thread: serves the window (events, repainting, keys) until
    // WindowThreadAskedToEnd() or until the window is gone, then takes it down.
    void (*serveWindow)();
    // Program thread, without the drawing lock (Windows' takes it to post to
    // the window): wakes serveWindow so that it sees the request to end.
    void (*wake)();
};

// Program thread: starts the thread and returns once the window is shown
// (true), or the thread could not start or gave up (false, with the reason).
bool StartWindowThread(const WindowThreadSteps& steps, Reason& whyNot);
// Program thread, without the drawing lock, which the window thread takes
// until it ends: asks the thread to end, wakes it and waits for it without a
// time limit. Does nothing when no thread runs.
void StopWindowThread();

// Window thread: the window is on the screen (or as good as: the window
// system has it). Makes StartWindowThread return; later calls do nothing.
void ReportWindowShown();
// Window thread: true once the program asked the window to go.
bool WindowThreadAskedToEnd();
