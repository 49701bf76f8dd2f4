# The Linux program as it ships: built with this machine's g++ against Debian 11's system root
# (glibc 2.31, tools/linux-sysroot), so that it runs on every x86-64 Linux since 2020, with the C++
# run-time linked in. Only the program and its launcher are built (Q3_COMPAT_BUILD): the Qt dialog
# needs this machine's Qt and stays in the release build.
#
# Three symbols of a later glibc that g++ 12's static run-time refers to are supplied by
# app/linux/glibc_compat.cpp; tools/check-glibc checks what the files need.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

# The root: made or found by tools/linux-sysroot (kept in a cache folder between builds).
if(NOT Q3_SYSROOT)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/linux-sysroot
    OUTPUT_VARIABLE Q3_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE q3_sysroot_result)
  if(NOT q3_sysroot_result EQUAL 0 OR NOT IS_DIRECTORY "${Q3_SYSROOT}")
    message(FATAL_ERROR "tools/linux-sysroot could not make the Debian 11 root")
  endif()
  set(Q3_SYSROOT "${Q3_SYSROOT}" CACHE PATH "Debian 11 root the program is built against")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q3_SYSROOT)
set(CMAKE_SYSROOT "${Q3_SYSROOT}")
set(Q3_COMPAT_BUILD ON CACHE BOOL "" FORCE)

# Debian's g++ also searches this machine's own library folders (relative to the compiler, so not
# moved by --sysroot); the root's come first, for the start files (-B) and the libraries (-L).
set(q3_arch_libs "${Q3_SYSROOT}/usr/lib/x86_64-linux-gnu")
set(q3_link_flags
  "-B${q3_arch_libs}/ -L${q3_arch_libs} -L${Q3_SYSROOT}/lib/x86_64-linux-gnu"
  "-Wl,-rpath-link,${Q3_SYSROOT}/lib/x86_64-linux-gnu:${q3_arch_libs}:${Q3_SYSROOT}/opt/q3setup/lib"
  # The C++ run-time inside the program, and kept to it: the Qt dialog, loaded into the same
  # process, has the system's own.
  "-static-libstdc++ -static-libgcc -Wl,--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a")
string(REPLACE ";" " " q3_link_flags "${q3_link_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${q3_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${q3_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${q3_link_flags}")

# Headers and libraries from the root only (and the libcurl built into it, opt/q3setup).
set(CMAKE_FIND_ROOT_PATH "${Q3_SYSROOT}/opt/q3setup")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${Q3_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${q3_arch_libs}/pkgconfig:${Q3_SYSROOT}/usr/share/pkgconfig:${Q3_SYSROOT}/opt/q3setup/lib/pkgconfig")
