// The one file-open operation every local file access of the installer shares.
#pragma once

#include <memory>

#include "platform/file.h"

// Opens the file with the flags (File::modeRead and friends), exclusively. Returns null when it
// cannot be opened; reports nothing. The caller closes the file, then lets it go.
std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags);
