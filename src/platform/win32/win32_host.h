// The Windows host: files, folders, drives, the start menu and shell links over Win32, the shell
// and COM, for the mingw-w64 build. Only the win32 sources include this header.
//
// Checklist, and where it differs from the Windows program:
// - Command line: GetCommandLineA. A test may put its own in place with SetCommandLine, built as
//   on POSIX (the arguments joined by single spaces).
// - Files: CreateFileA with share mode 0, so every open is exclusive against this process and
//   every other one; text translation is File's own, as on every host. Failures carry the
//   class library's cause code for GetLastError and the system's message.
// - Rename: MoveFileExA with MOVEFILE_REPLACE_EXISTING: a download replaces a stale file of its
//   name, as File::Rename promises on every host (MoveFileA alone refuses an existing target);
//   MOVEFILE_WRITE_THROUGH puts the move on the disk before it returns. A file opened for
//   writing is flushed with FlushFileBuffers when it is closed, and a failed close throws.
// - Moves of staged files: a file of one link (GetFileInformationByHandle), not read-only, on the
//   volume of the game folder (its serial number) is moved with MoveFileExA without
//   MOVEFILE_COPY_ALLOWED; a refused move (ERROR_NOT_SAME_DEVICE, access denied) is copied by the
//   caller. Copies stay File's own loop (no CopyFileEx: it opens the files itself, outside the
//   exclusive opens and the temporary-file bookkeeping).
// - Folders: CreateDirectoryA, DeleteFileA, GetFileAttributesA, GetCurrentDirectoryA; paths go
//   to the system as the core wrote them (both separators, doubles allowed).
// - Drives: GetDriveTypeA on "C:\" to "J:\".
// - Start menu: SHGetSpecialFolderLocation and SHGetPathFromIDListA (the item list is freed,
//   which the Windows program left to the process's end).
// - Links: CoInitialize on the calling thread; the shell link object through CoCreateInstance
//   with IShellLinkA and IPersistFile; the link path converted with MultiByteToWideChar(CP_ACP)
//   into 260 wide characters. A link path that does not fit is refused, never cut short.
// - Sleep, pacing, the exit hook and the debug sink are the host-independent ones of
//   platform/common.cpp (the pauses end in Sleep through winpthreads).
// Nothing here includes windows.h into its includers.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace plat::win32 {

// The system's message for an error code (FormatMessageA), without the trailing line end.
std::string ErrorText(unsigned long code);
// The class library's cause code for a Win32 error code.
int CauseFromError(unsigned long code);
// The file exception for a Win32 error code on a file name.
FileException FileError(unsigned long code, const std::string& name);

}  // namespace plat::win32
