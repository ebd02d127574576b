// The run-time layer on Windows.
// Relies on: WriteFile taking a short line whole on consoles, files and pipes;
// the PE headers of the program's own image giving its size.
// Cannot: name code outside the executable's image in the error report.
#include "platform/runtime/os.h"

#include <windows.h>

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
    return WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == static_cast<DWORD>(count);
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
    auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* ntHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dosHeader->e_lfanew);
    auto start = reinterpret_cast<std::uintptr_t>(base);
    auto at = reinterpret_cast<std::uintptr_t>(address);
    // The 32-bit program shows absolute addresses, which fit; a 64-bit build
    // shows them relative to its load address, which addr2line can resolve.
    shown = static_cast<std::uint32_t>(sizeof(void*) == 4 ? at : at - start);
    return at >= start && at < start + ntHeaders->OptionalHeader.SizeOfImage;
}
