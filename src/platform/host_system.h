// What each host answers when no test has put its own answer in place: the common part of the
// host layer (common.cpp) keeps the tests' overrides and asks these otherwise.
#pragma once

#include <string>

#include "platform/host.h"

namespace plat::system {

DriveType GetDriveType(const std::string& root);
std::string GetSpecialFolderPath(int csidl);

}  // namespace plat::system
