# What both Windows cross-builds share, for the mingw-w64 target triplet
# VELD_MINGW_TRIPLET (i686-w64-mingw32 or x86_64-w64-mingw32) and the Wine loader
# VELD_WINE_LOADER that runs its programs. Included by the two toolchain files.
# The win32 thread model keeps the DLLs free of winpthread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VELD_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VELD_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${VELD_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests of the Windows build run under Wine of the same width.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELD_WINE_LOADER})
# No link time in the PE headers: the same sources give the same DLLs and .exe, so
# release archives are reproducible.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
