// Functions of Windows' own libraries that the program does not import, looked
// up at run time: those newer than Vista, and those of libraries it never
// links (imm32, shcore, winmm), so that the program starts on every Windows
// and imports only KERNEL32, USER32, GDI32 and msvcrt.
#pragma once

#include <windows.h>

// A library of the system folder, loaded once and kept for the program's life;
// null where Windows has none of that name. Never searched for in the
// program's folder, the current folder or PATH, where a planted copy could lie.
HMODULE SystemLibrary(const wchar_t* name);

// The function `name` of `library`, or null where that Windows lacks it.
template <typename Function>
Function SystemFunction(HMODULE library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    // Through a plain function pointer, which GCC lets pass between function types.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}
