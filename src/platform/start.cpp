// The process entry: starts the platform's layers in their fixed order, runs
// the program, and leaves through the exit steps.
#include "platform/graphics/graph.h"
#include "platform/keyboard/keyboard.h"
#include "platform/program.h"
#include "platform/runtime/runtime.h"

int main()
{
    StartRuntime(__builtin_frame_address(0));
    StartGraphics({BINCLOCK_APP_ID, ProgramPicture});
    StartKeyboard();
    // The time of day needs no start or exit step: every reading asks the system anew.
    AddExitStep(StopKeyboard);
    AddExitStep(StopGraphics);

    ProgramMain();
    Halt(0);
}
