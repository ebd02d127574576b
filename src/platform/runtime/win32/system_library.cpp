// Loading a system library by its bare name, the safe way on every Windows.
// What Windows promises (LoadLibraryExW, "Dynamic-link library search order"):
// LOAD_LIBRARY_SEARCH_SYSTEM32 searches only the system folder; Windows 8 and
// later know it, and Vista and 7 only with update KB2533623, whose presence
// AddDllDirectory in KERNEL32 shows; without it the flag fails with
// ERROR_INVALID_PARAMETER. There a full path into GetSystemDirectoryW's folder
// does the same.
#include "platform/runtime/win32/system_library.h"

#include <cwchar>

namespace {

constexpr DWORD SearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32, newer than Vista's headers

}  // namespace

HMODULE SystemLibrary(const wchar_t* name)
{
    static const bool searchFlags =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
    if (searchFlags)
        return LoadLibraryExW(name, nullptr, SearchSystem32);
    wchar_t path[MAX_PATH];
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + 1 + std::wcslen(name) >= MAX_PATH)
        return nullptr;
    path[folder] = L'\\';
    std::wcscpy(path + folder + 1, name);
    // Its own dependencies are then looked for beside it first, in the system folder too.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
