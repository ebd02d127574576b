// The run-time layer on Windows.
// Relies on: WriteFile taking a line whole, or, on a pipe in PIPE_NOWAIT mode,
// part of it or nothing, the rest then written after a short sleep
// (write_rule.h);
// the program's file, read at start through GetModuleFileNameW, holding the
// base it was linked at (the loaded image's own header may not: Windows
// writes the base it chose into it when ASLR moves the image), and its
// headers being checked against the loaded image's before that base is
// believed ("PE Format": relocation changes ImageBase and nothing else of the
// headers). GetModuleFileNameW names the file up to 32767 characters; CreateFileW
// opens such a path only in the \\?\ form ("Maximum Path Length Limitation"),
// which the program therefore always uses for a drive or UNC path.
// Cannot: name code outside the executable's image in the error report; show
// linked addresses when the program's file could not be read at start, or was
// already another one (renamed and replaced before the start ended): it then
// shows them as they lie in memory for that run. Nothing is read from disk
// when the report is written.
//
// Ending: every way out gives back the timer period first. The program's end
// (OsExit), after its exit steps joined the window thread, is ExitProcess. A
// fatal end (OsExitNow) and a console's Ctrl+C, Ctrl+Break or close
// (console_event_rule.h), which come while other threads run, end it by
// TerminateProcess, which runs neither the libraries' detach code nor the C
// run-time's exit table: "If one of the terminated threads in the process
// holds a lock and the DLL detach code in one of the loaded DLLs attempts to
// acquire the same lock, then calling ExitProcess results in a deadlock"
// ("ExitProcess function"). A way that runs the exit table with the window
// thread still there (Windows' default handler, were an event to come before
// the program's own is added) finds no static object whose destructor can
// abort, wait or touch the window. Wine's msvcrt runs no exit table at
// ExitProcess, so Wine cannot show that way; exit() runs it, which the tests'
// probe takes (tests/support/win32_exit_probe.cpp).
#include "platform/runtime/os.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/runtime/image_address.h"
#include "platform/runtime/win32/console_event_rule.h"
#include "platform/runtime/win32/write_rule.h"
#include "platform/timeofday/win32/system_clock.h"

namespace {

constexpr DWORD HeaderBytes = 4096;  // the headers' page, which holds every field read
constexpr DWORD LongestPath = 32768;  // the longest path Windows gives, with its end

// Owner: the program's thread, which writes both once at start, before any
// report; no lock.
ImageLayout programImage;
bool programImageKnown = false;

// The program's file in the form that takes a path of any length
// (\\?\C:\... or \\?\UNC\server\share\...), or as Windows gives it where it
// has no such form; null where it cannot be had. The prefix goes in front of
// the name in the same buffer, which spares a second one of 64 KiB.
const wchar_t* ProgramPath()
{
    constexpr DWORD Room = 8;  // for \\?\UNC\ less the UNC path's own two backslashes
    static wchar_t buffer[Room + LongestPath];
    wchar_t* path = buffer + Room;
    const DWORD length = GetModuleFileNameW(nullptr, path, LongestPath);
    if (length == 0 || length >= LongestPath)
        return nullptr;
    if (path[0] != 0 && path[1] == L':' && path[2] == L'\\') {
        std::wmemcpy(path - 4, L"\\\\?\\", 4);
        return path - 4;
    }
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
        std::wmemcpy(path - 6, L"\\\\?\\UNC", 7);
        return path - 6;
    }
    return path;
}

// The headers of the program's file, into `headers`; false where it cannot be read.
bool ReadFileHeaders(unsigned char* headers, DWORD& count)
{
    const wchar_t* path = ProgramPath();
    if (path == nullptr)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = ReadFile(file, headers, HeaderBytes, &count, nullptr) != 0;
    CloseHandle(file);
    return read;
}

// Once, at start: the loaded image bounds the code; the file, where it is
// this image's, gives the base it was linked at.
void LearnProgramImage()
{
    const auto* loaded = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    if (!ReadImageLayout(loaded, HeaderBytes, programImage))
        return;
    programImageKnown = true;
    static unsigned char fileHeaders[HeaderBytes];
    DWORD count = 0;
    ImageLayout file;
    if (ReadFileHeaders(fileHeaders, count) && SameImage(fileHeaders, count, loaded, HeaderBytes) &&
        ReadImageLayout(fileHeaders, count, file))
        programImage.linkedBase = file.linkedBase;
}

// Gives back what the process took from the whole system and ends it at once.
[[noreturn]] void EndProcessNow(UINT code)
{
    EndTimerPeriod();
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

// Runs on a thread Windows makes for the event.
BOOL WINAPI EndOnConsoleEvent(DWORD event)
{
    unsigned long code = 0;
    if (!ConsoleEventEndsClock(event, code))
        return FALSE;
    EndProcessNow(static_cast<UINT>(code));
}

}  // namespace

void OsStartStreams()
{
    // First of all, before any other thread exists: a console event from now
    // on ends the program by its own handler.
    SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
    // Nothing is guarded: a standard handle that is missing or closed makes
    // WriteFile fail, which is the failure the output check reports. Windows
    // does reuse handle values, so a handle opened later in this process may
    // take a closed standard handle's value. Of the program's own, the file
    // read here is closed again before any line is written, and those it
    // keeps (the waitable timer, the window thread) are no files, on which
    // WriteFile fails all the same. A system library's own handles are not
    // known here: where one of them took the value, a line would go to it.
    // The start is also when the report's knowledge of the image is gathered,
    // so that writing a report reads nothing from disk.
    LearnProgramImage();
}

bool OsWrite(Stream stream, const char* bytes, int count)
{
    HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    auto write = [handle](const char* rest, unsigned long left, unsigned long& taken) {
        DWORD written = 0;
        const bool wrote = WriteFile(handle, rest, static_cast<DWORD>(left), &written, nullptr) != 0;
        taken = written;
        return wrote;
    };
    return WriteWhole(bytes, static_cast<unsigned long>(count), write, [] { Sleep(1); });
}

// Windows has no gathering write for consoles and pipes: the pieces are
// joined in a buffer, one WriteFile for each bufferful.
bool OsWritePieces(Stream stream, const OsPiece* pieces, int count)
{
    char joined[2048];
    std::size_t held = 0;
    for (int i = 0; i < count; ++i) {
        const char* bytes = pieces[i].bytes;
        std::size_t rest = pieces[i].count;
        while (rest > 0) {
            std::size_t taken = rest < sizeof joined - held ? rest : sizeof joined - held;
            std::memcpy(joined + held, bytes, taken);
            held += taken;
            bytes += taken;
            rest -= taken;
            if (held == sizeof joined) {
                if (!OsWrite(stream, joined, static_cast<int>(held)))
                    return false;
                held = 0;
            }
        }
    }
    return held == 0 || OsWrite(stream, joined, static_cast<int>(held));
}

void OsExitNow(int code)
{
    EndProcessNow(static_cast<UINT>(code));
}

void OsExit(int code)
{
    // The exit steps have closed the window and joined its thread.
    EndTimerPeriod();
    ExitProcess(static_cast<UINT>(code));
}

bool OsCodeAddress(const void* address, std::uint32_t& shown)
{
    shown = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    if (!programImageKnown)
        return false;
    return LinkedCodeAddress(programImage, reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)),
                             reinterpret_cast<std::uintptr_t>(address), shown);
}
