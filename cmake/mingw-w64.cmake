# Cross-compiles the Windows program on Linux with mingw-w64 (Debian g++-mingw-w64-x86-64-posix).
# The posix thread model is required: the win32 one has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(Q3_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${Q3_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Q3_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${Q3_MINGW_PREFIX}-windres)
set(CMAKE_AR ${Q3_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${Q3_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${Q3_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthreads are linked in, no DLL of ours
# ships beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
