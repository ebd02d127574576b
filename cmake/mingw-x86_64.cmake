# A 64-bit build of the same Windows program. It is not shipped: it runs the
# Windows driver's end-to-end tests under a 64-bit Wine on machines whose
# kernel cannot run 32-bit x86 code.
set(MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
