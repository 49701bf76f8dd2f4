// The one file-open operation every local file access of the installer shares.
#pragma once

#include <memory>

#include "platform/file.h"

// Opens the file with the flags (File::modeRead and friends), exclusively. Returns null when it
// cannot be opened; reports nothing. The caller closes the file, then lets it go.
std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags);
// The same, for an open whose failure the caller wants to explain: the failure is reported under
// the function's name (the report names the cause: the disk, the permissions, a folder in the way).
std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags, const char* function);
