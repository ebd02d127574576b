// The process entry: starts the platform's layers in their fixed order, runs
// the program, and leaves through the exit steps.
#include "platform/graphics/graph.h"
#include "platform/keyboard/keyboard.h"
#include "platform/program.h"
#include "platform/runtime/runtime.h"
#include "platform/timeofday/timeofday.h"

int main()
{
    StartRuntime(__builtin_frame_address(0));
    StartGraphics();
    StartKeyboard();  // after the graphics library, which clears the key hook
    StartTimeOfDay();
    AddExitStep(StopKeyboard);
    AddExitStep(StopGraphics);
    AddExitStep(StopTimeOfDay);

    ProgramMain();
    Halt(0);
}
