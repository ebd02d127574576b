// The output check, the run-time error report and the fatal path, run in child processes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime/runtime.h"

extern "C" char __executable_start;

namespace {

struct ChildResult {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[1024];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    return bytes;
}

// Runs `body` in a child whose standard output starts as `initialOutput`
// (a pipe to us when null); `body` may switch it to the pipe with UsePipe.
int pipeForOutput = -1;

void UsePipe()
{
    dup2(pipeForOutput, STDOUT_FILENO);
}

ChildResult RunChild(const char* initialOutput, const std::function<void()>& body)
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        close(err[0]);
        pipeForOutput = out[1];
        dup2(err[1], STDERR_FILENO);
        if (initialOutput == nullptr) {
            UsePipe();
        } else {
            int fd = open(initialOutput, O_WRONLY);
            dup2(fd, STDOUT_FILENO);
        }
        body();
        _exit(77);
    }
    close(out[1]);
    close(err[1]);
    ChildResult result;
    result.output = ReadAll(out[0]);
    result.errors = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void WriteStepMarker()
{
    WriteLine(Stream::ErrorOutput, Text("exit step"));
}

__attribute__((noinline)) void FailingLine()
{
    WriteLn();
    UsePipe();  // the report itself can be read
    IOCheck();
    asm volatile("");  // keeps IOCheck from being a tail call
}

__attribute__((noinline)) void Program()
{
    StartRuntime(__builtin_frame_address(0));
    AddExitStep(WriteStepMarker);
    FailingLine();
    asm volatile("");
}

TEST(RunError, ReportNamesTheFailingCheckAndItsCallers)
{
    ChildResult result = RunChild("/dev/full", Program);
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.errors, "exit step\r\n");

    std::smatch match;
    const std::regex form("Runtime error 101 at 0x([0-9A-F]{8})\r\n  0x([0-9A-F]{8})\r\n((  0x[0-9A-F]{8}\r\n)+)\r\n");
    ASSERT_TRUE(std::regex_match(result.output, match, form)) << result.output;
    EXPECT_EQ(match[1], match[2]);
    // The first address lies just after the call of the check inside FailingLine.
    auto shown = static_cast<std::uintptr_t>(std::stoul(match[1], nullptr, 16));
    auto start = reinterpret_cast<std::uintptr_t>(&FailingLine) - reinterpret_cast<std::uintptr_t>(&__executable_start);
    EXPECT_GT(shown, start);
    EXPECT_LT(shown, start + 256);
}

// A variable: its address lies in the program's image but is no code.
int notCode = 0;

__attribute__((noinline)) void FailingLineWhoseCallerIsData()
{
    WriteLn();
    UsePipe();
    // The saved return address of this frame, as the report's walk reads it,
    // now names a variable, as a frame that saved none can seem to. The
    // report ends the program before this function could return through it.
#if defined(__arm__)
    static_cast<void* volatile*>(__builtin_frame_address(0))[0] = &notCode;
#else
    static_cast<void* volatile*>(__builtin_frame_address(0))[1] = &notCode;
#endif
    IOCheck();
    asm volatile("");
}

__attribute__((noinline)) void ProgramWithDataAsCaller()
{
    StartRuntime(__builtin_frame_address(0));
    FailingLineWhoseCallerIsData();
    asm volatile("");
}

TEST(RunError, AReturnAddressOutsideTheCodeEndsTheChainOfCallers)
{
    ChildResult result = RunChild("/dev/full", ProgramWithDataAsCaller);
    EXPECT_EQ(result.exitCode, 101);
    // The failing check's own return address, then nothing: not the variable,
    // and none of the callers found past it.
    const std::regex form("Runtime error 101 at 0x([0-9A-F]{8})\r\n  0x([0-9A-F]{8})\r\n\r\n");
    EXPECT_TRUE(std::regex_match(result.output, form)) << result.output;
}

TEST(RunError, ReportIsSkippedWhenStandardOutputCannotBeWritten)
{
    ChildResult result = RunChild("/dev/full", [] {
        StartRuntime(__builtin_frame_address(0));
        WriteLn();
        IOCheck();
    });
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
}

TEST(RunError, ClosedStandardOutputStaysClosedForWrites)
{
    ChildResult result = RunChild(nullptr, [] {
        close(STDOUT_FILENO);
        StartRuntime(__builtin_frame_address(0));
        // A file opened later must not become standard output.
        int later = open("/dev/null", O_WRONLY);
        WriteLine(Stream::ErrorOutput, Text(later == STDOUT_FILENO ? "taken" : "free"));
        WriteLn();
        IOCheck();
    });
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.errors, "free\r\n");
}

TEST(RunError, AReaderThatWentAwayIsAFailedWriteNotASignal)
{
    ChildResult result = RunChild(nullptr, [] {
        StartRuntime(__builtin_frame_address(0));
        int ends[2];
        if (pipe(ends) != 0)
            _exit(3);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        WriteLn();
        IOCheck();
    });
    EXPECT_EQ(result.exitCode, 101);
}

TEST(Output, EachLineIsOneWriteWithCarriageReturnAndLineFeed)
{
    ChildResult result = RunChild(nullptr, [] {
        StartRuntime(__builtin_frame_address(0));
        WriteLn();
        IOCheck();
        WriteLine(Stream::Output, Text("x"));
        IOCheck();
        Halt(0);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "\r\nx\r\n");
}

TEST(Output, AFullNonBlockingOutputIsWaitedOnNotFailed)
{
    ChildResult result = RunChild(nullptr, [] {
        StartRuntime(__builtin_frame_address(0));
        int ends[2];
        if (pipe(ends) != 0)
            _exit(3);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        dup2(ends[1], STDOUT_FILENO);
        // Full to the last byte, as a reader that has fallen behind leaves it.
        char byte = 'x';
        long filled = 0;
        while (write(STDOUT_FILENO, &byte, 1) == 1)
            ++filled;
        std::thread reader([&] {
            char bytes[4096];
            long read = 0;
            ssize_t count;
            while ((count = ::read(ends[0], bytes, sizeof bytes)) > 0)
                read += count;
            WriteLine(Stream::ErrorOutput, Text(read == filled + 3 ? "all read" : "bytes lost"));
        });
        WriteLine(Stream::Output, Text("x"));
        IOCheck();
        close(STDOUT_FILENO);
        close(ends[1]);
        reader.join();
        Halt(0);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "all read\r\n");
}

// The flush hook and the exit steps mark standard error; Fatal must take neither.
void MarkFlush()
{
    static const char Flushed[] = "flushed\r\n";
    ssize_t written = write(STDERR_FILENO, Flushed, sizeof Flushed - 1);
    static_cast<void>(written);
}

TEST(FatalDeathTest, SaysOneLineAndEndsWithoutExitStepsOrFlush)
{
    EXPECT_EXIT(
        {
            StartRuntime(__builtin_frame_address(0));
            AddExitStep(WriteStepMarker);
            SetFlushHook(MarkFlush);
            Fatal("the display went away");
        },
        testing::ExitedWithCode(1), "^binclock: the display went away\r\n$");
}

TEST(FatalDeathTest, EndsAtOnceFromAThreadWhileTheDrawingLockIsHeld)
{
    // The lock a flush would take is held by the thread that fails.
    static std::mutex drawing;
    EXPECT_EXIT(
        {
            StartRuntime(__builtin_frame_address(0));
            SetFlushHook([] { std::lock_guard<std::mutex> wait(drawing); });
            std::thread window([] {
                std::lock_guard<std::mutex> held(drawing);
                Fatal("lost the window");
            });
            window.join();
        },
        testing::ExitedWithCode(1), "^binclock: lost the window\r\n$");
}

TEST(Fatal, WritesAReasonOfAnyLengthWhole)
{
    static const std::string reason = "cannot reach " + std::string(20000, 'w') + " or " + std::string(300, 'x');
    ChildResult result = RunChild(nullptr, [] {
        StartRuntime(__builtin_frame_address(0));
        Fatal(reason.c_str());
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "binclock: " + reason + "\r\n");
}

}  // namespace
