// windows.h for the win32 sources only, with the macros that would rename the host layer's own
// functions (CreateDirectory, DeleteFile, GetCommandLine, GetDriveType) taken away again.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef GetCommandLine
#undef GetDriveType
