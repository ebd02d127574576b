// Whether an address lies in the program's own code rather than in a library
// it loaded: the run-time error report names only the program's addresses,
// and the tests' wall-clock preload starts at the program's own first reading.
// Relies on: dl_iterate_phdr visiting the program itself first, with its
// segments (glibc, musl), whose executable ones are its code.
#pragma once

#include <link.h>

#include <cstddef>
#include <cstdint>

inline bool InProgramCode(const void* address)
{
    struct Search {
        std::uintptr_t address;
        bool found;
    } search{reinterpret_cast<std::uintptr_t>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* wanted = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& segment = info->dlpi_phdr[i];
                std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && wanted->address >= start &&
                    wanted->address - start < segment.p_memsz)
                    wanted->found = true;
            }
            return 1;  // the program is the first object visited: no other
        },
        &search);
    return search.found;
}
