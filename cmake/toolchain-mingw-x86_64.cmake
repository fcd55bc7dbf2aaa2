# Cross-build of the 64-bit Windows plug-ins with Debian's x86-64 mingw-w64, for
# emulator hosts that are 64-bit programs and load only 64-bit plug-ins. SSE2 is
# part of the x86-64 base, so nothing is added for the sample loops. Debian's
# wine64 runs the tests: its loader by path, since the `wine` wrapper prefers the
# 32-bit one when both are installed.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELD_MINGW_TRIPLET x86_64-w64-mingw32)
set(VELD_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
