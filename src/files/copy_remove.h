// Checking, copying and removing the script's files.
#pragma once

#include <cstdint>
#include <string>

#include "common/progress_line.h"

// True when name (in the current directory, or else in the install folder) has exactly the size.
bool G_CheckRequiredFile(const std::string& name, int64_t expectedSize, std::string installFolder);
// Copies name from the current directory into the install folder, driving both lines.
bool G_CopyFile(const std::string& installFolder, const std::string& name, ProgressLine* item,
                ProgressLine* overall);
// Deletes folder\name; true when it was deleted.
bool G_RemoveFile(const std::string& folder, const std::string& name, ProgressLine* item);
