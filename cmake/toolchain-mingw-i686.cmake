# Cross-build of the 32-bit Windows plug-ins with Debian's mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELD_MINGW_TRIPLET i686-w64-mingw32)
set(VELD_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
# Every processor that runs the emulator hosts these DLLs serve has SSE2; with it
# the sample loops vectorise in the DLLs too.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
