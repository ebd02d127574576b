// Preloaded into the X11 program under test to hold it at the door of its
// window: with BINCLOCK_HOLD=PATH, the program's XOpenDisplay (the window
// thread's connection, opened after the screen was measured and before the
// window is made) creates PATH.held and waits until PATH exists. A test then
// changes the desktop between the two moments, which no timing could hit.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct _XDisplay;

extern "C" _XDisplay* XOpenDisplay(const char* name)
{
    using OpenCall = _XDisplay* (*)(const char*);
    static auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    if (const char* hold = std::getenv("BINCLOCK_HOLD")) {
        const std::string held = std::string(hold) + ".held";
        close(open(held.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        // At most a minute: a test that never lets go must not hang the run.
        for (int waited = 0; waited < 6000 && access(hold, F_OK) != 0; ++waited)
            usleep(10000);
    }
    return real(name);
}
