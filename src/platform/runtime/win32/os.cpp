// The run-time layer on Windows.
// Relies on: WriteFile taking a short line whole on consoles, files and pipes;
// the program's file, read back through GetModuleFileNameW, holding the base
// it was linked at (the loaded image's own header may not: Windows writes the
// base it chose into it when ASLR moves the image).
// Cannot: name code outside the executable's image in the error report; show
// linked addresses when the program's file cannot be read (it then shows them
// as they lie in memory for that run).
#include "platform/runtime/os.h"

#include <windows.h>

#include "platform/runtime/image_address.h"

namespace {

constexpr DWORD HeaderBytes = 4096;  // the headers' page, which holds every field read
unsigned char fileHeaders[HeaderBytes];
DWORD fileHeaderCount = 0;
wchar_t programPath[32768];  // the longest path Windows gives

// The first bytes of the program's file, once: only the error report needs them.
void ReadFileHeaders()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    DWORD length = GetModuleFileNameW(nullptr, programPath, sizeof programPath / sizeof programPath[0]);
    if (length == 0 || length >= sizeof programPath / sizeof programPath[0])
        return;
    HANDLE file = CreateFileW(programPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (!ReadFile(file, fileHeaders, HeaderBytes, &fileHeaderCount, nullptr))
        fileHeaderCount = 0;
    CloseHandle(file);
}

}  // namespace

void OsStartStreams()
{
    // Nothing to guard: a standard handle that is missing or closed makes
    // WriteFile fail, which is the failure the output check reports, and
    // Windows never hands its slot to a handle opened later.
}

bool OsWrite(Stream stream, const char* bytes, int count)
{
    HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Only fewer bytes than asked is a failure: some consoles report another
    // count, a larger one, for a write that a text selection held up.
    return WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written >= static_cast<DWORD>(count);
}

void OsExit(int code)
{
    // No static destructors run: the window thread, if an error left it
    // running, ends with the process instead of tripping a joinable std::thread.
    ExitProcess(static_cast<UINT>(code));
}

bool OsCodeAddress(const void* address, std::uint32_t& shown)
{
    auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    auto start = reinterpret_cast<std::uintptr_t>(base);
    auto at = reinterpret_cast<std::uintptr_t>(address);
    ReadFileHeaders();
    if (LinkedCodeAddress(fileHeaders, fileHeaderCount, start, at, shown))
        return true;
    // Without the file, the loaded headers still bound the image.
    return LinkedCodeAddress(base, HeaderBytes, start, at, shown);
}
