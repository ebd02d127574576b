// What the title bar's libraries would end the process with themselves.
// Window thread or program's thread, before the window is made.
#pragma once

// Where libdecor's plugin has brought GLib in (the cairo plugin draws its
// title with pango), GLib's fatal errors (a thread pango cannot start, say)
// end the clock with one line of ours and exit code 1 instead of a signal.
// Once is enough; later calls do nothing.
void CatchLibraryAborts();
