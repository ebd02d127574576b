// The Windows program's exit road with its window still open: the window
// thread serves the window while exit() runs the C run-time's exit table,
// which is where every static destructor of the program's code runs. A
// destructor that aborts (a joinable std::thread), waits or touches the window
// would show here as an abort, a hang or a message. Ends with code 0.
#include <cstdlib>

#include "platform/graphics/graph.h"
#include "platform/program.h"
#include "platform/runtime/runtime.h"

int main()
{
    StartRuntime(__builtin_frame_address(0));
    StartGraphics({"binclock-exit-probe", ProgramPicture});
    std::int16_t driver = Detect;
    std::int16_t mode = DetectedMode;
    InitGraph(driver, mode, Text());
    if (GraphResult() != grOk)
        return 1;
    std::exit(0);
}
