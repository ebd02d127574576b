// Checked line output, exit steps, the run-time error report and the fatal path.
#include "platform/runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/runtime/os.h"

namespace {

constexpr int MaxExitSteps = 8;
ExitStep exitSteps[MaxExitSteps];
int exitStepCount = 0;
bool exitStepsRun = false;

FlushHook flushHook = nullptr;
int outputResult = 0;  // 0, or the run-time error the last output raised
void* stackTopFrame = nullptr;

void RunExitSteps()
{
    if (exitStepsRun)
        return;
    exitStepsRun = true;
    for (int i = 0; i < exitStepCount; ++i)
        exitSteps[i]();
}

bool WriteBytes(Stream stream, const Text& line)
{
    char bytes[Text::Capacity + 2];
    int count = 0;
    for (int i = 1; i <= line.Length(); ++i)
        bytes[count++] = line.At(i);
    bytes[count++] = '\r';
    bytes[count++] = '\n';
    return OsWrite(stream, bytes, count);
}

void AppendHex(Text& text, std::uint32_t value)
{
    static const char Digits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4)
        text.Append(Digits[(value >> shift) & 0xF]);
}

Text AddressLine(const char* prefix, std::uint32_t address)
{
    Text line(prefix);
    line.Append(Text("0x"));
    AppendHex(line, address);
    return line;
}

// A frame pointer points at its frame's record {the caller's frame pointer,
// the return address} on x86 and AArch64, and at the record's second word in
// 32-bit ARM code built in ARM mode; Thumb code keeps no record to walk.
#if defined(__arm__)
#if defined(__thumb__)
#error "build 32-bit ARM code with -marm: the run-time error report walks frame records"
#endif
constexpr std::uintptr_t FramePointerPastRecord = sizeof(void*);
#else
constexpr std::uintptr_t FramePointerPastRecord = 0;
#endif

void** FrameRecord(void* framePointer)
{
    return reinterpret_cast<void**>(reinterpret_cast<std::uintptr_t>(framePointer) - FramePointerPastRecord);
}

// Walks the saved frame pointers from the failing check up to the program's
// entry. Every frame read lies between the current frame and the entry's, so
// a frame without a saved pointer ends the walk early instead of crashing it;
// so does a return address outside the program's code, which is no return
// address but a frame that saved none (a 64-bit Windows build's frame pointer
// lies part-way into its frame, where the next word may be any pointer).
void WriteReport(int code, void** frame)
{
    std::uint32_t shown = 0;
    OsCodeAddress(frame[1], shown);

    Text first("Runtime error ");
    Text number;
    Str(code, number);
    first.Append(number);
    first.Append(AddressLine(" at ", shown));
    if (!WriteBytes(Stream::Output, first))
        return;

    constexpr int MaxLines = 32;
    for (int line = 0; line < MaxLines && frame != nullptr; ++line) {
        if (!OsCodeAddress(frame[1], shown))
            break;
        if (!WriteBytes(Stream::Output, AddressLine("  ", shown)))
            return;
        void** caller = FrameRecord(frame[0]);
        bool aligned = reinterpret_cast<std::uintptr_t>(caller) % sizeof(void*) == 0;
        if (caller <= frame || !aligned || caller > static_cast<void**>(stackTopFrame))
            break;
        frame = caller;
    }
    WriteBytes(Stream::Output, Text());
}

[[noreturn]] void RaiseRunError(int code, void** frame)
{
    RunExitSteps();
    WriteReport(code, frame);
    OsExit(code);
}

}  // namespace

void StartRuntime(void* stackTop)
{
    stackTopFrame = stackTop;
    OsStartStreams();
}

void SetFlushHook(FlushHook hook)
{
    flushHook = hook;
}

void FlushPendingOutput()
{
    if (flushHook != nullptr)
        flushHook();
}

void WriteLine(Stream stream, const Text& line)
{
    FlushPendingOutput();
    bool written = WriteBytes(stream, line);
    if (stream == Stream::Output && !written)
        outputResult = 101;
}

void WriteLine(Stream stream, const Reason& line)
{
    FlushPendingOutput();
    const OsPiece pieces[2] = {{line.Characters(), static_cast<std::size_t>(line.Length())}, {"\r\n", 2}};
    bool written = OsWritePieces(stream, pieces, 2);
    if (stream == Stream::Output && !written)
        outputResult = 101;
}

void WriteLn()
{
    WriteLine(Stream::Output, Text());
}

__attribute__((noinline)) void IOCheck()
{
    if (outputResult != 0) {
        int code = outputResult;
        outputResult = 0;
        RaiseRunError(code, FrameRecord(__builtin_frame_address(0)));
    }
}

__attribute__((noinline)) void RunError(int code)
{
    RaiseRunError(code, FrameRecord(__builtin_frame_address(0)));
}

void Halt(int code)
{
    RunExitSteps();
    OsExit(code);
}

void AddExitStep(ExitStep step)
{
    if (exitStepCount < MaxExitSteps)
        exitSteps[exitStepCount++] = step;
}

void Fatal(const char* reason)
{
    // A second thread that fails meanwhile waits for the first to end the process.
    static std::atomic<bool> failing{false};
    if (failing.exchange(true))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    const char* said = reason != nullptr ? reason : "";
    const OsPiece line[] = {{MessagePrefix, sizeof MessagePrefix - 1}, {said, std::strlen(said)}, {"\r\n", 2}};
    OsWritePieces(Stream::ErrorOutput, line, 3);
    OsExitNow(1);
}
