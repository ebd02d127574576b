// The run-time layer the program stands on: checked standard output, the
// fatal run-time error with its report, the ordered exit steps, and the one
// fatal path for a failure that leaves nothing to go on with.
#pragma once

#include "platform/runtime/reason.h"
#include "platform/runtime/text.h"

enum class Stream { Output, ErrorOutput };

// What starts every line the program writes about itself on standard error.
inline constexpr char MessagePrefix[] = "binclock: ";

// Hands the text and its CR LF line end to the system in one write. A failed or
// short write on standard output is remembered for the next IOCheck.
void WriteLine(Stream stream, const Text& line);
// The same for a line of any length (a failure's reason), in one write where
// the system takes it so.
void WriteLine(Stream stream, const Reason& line);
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

// Any thread, any lock: writes MessagePrefix, `reason` whole and the CR LF
// line end straight to standard error, then ends the process with exit code 1
// at once. It skips the exit steps and the flush hook on purpose: the thread
// that notices the failure may hold the drawing lock they take, or be the
// window thread they would wait for, and what they would show is lost anyway.
// When two threads fail together, the first one's line is the one written.
[[noreturn]] void Fatal(const char* reason);

// Steps run in the order added, once, on every way out through Halt or RunError.
using ExitStep = void (*)();
void AddExitStep(ExitStep step);

// The first of the platform's layers: makes the standard streams safe to use.
// `stackTop` is the frame of the program's entry; the error report's chain of
// return addresses stops there.
void StartRuntime(void* stackTop);
