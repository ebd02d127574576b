// The run-time layer the program stands on: checked standard output, the
// fatal run-time error with its report, and the ordered exit steps.
#pragma once

#include "platform/runtime/text.h"

enum class Stream { Output, ErrorOutput };

// Hands the text and its CR LF line end to the system in one write. A failed or
// short write on standard output is remembered for the next IOCheck.
void WriteLine(Stream stream, const Text& line);
// The empty line on standard output.
void WriteLn();
// Raises run-time error 101 when the last line on standard output was not
// written completely. The report names the address this check returns to.
void IOCheck();

// The one road by which what was drawn reaches the screen before the program
// goes on: the graphics library installs its flush here, and it runs before
// each line is handed to the system and before each pause (Delay).
using FlushHook = void (*)();
void SetFlushHook(FlushHook hook);
void FlushPendingOutput();

// Ends the program with a run-time error: exit steps, report, exit code.
[[noreturn]] void RunError(int code);
// Ends the program: exit steps, then the exit code.
[[noreturn]] void Halt(int code);

// Steps run in the order added, once, on every way out through Halt or RunError.
using ExitStep = void (*)();
void AddExitStep(ExitStep step);

// The first of the platform's layers: makes the standard streams safe to use.
// `stackTop` is the frame of the program's entry; the error report's chain of
// return addresses stops there.
void StartRuntime(void* stackTop);
