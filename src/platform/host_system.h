// What each host answers when neither the entry point nor a test has put its own answer in
// place: the common part of the host layer (common.cpp) keeps those and asks these otherwise.
#pragma once

#include <string>

#include "platform/host.h"

namespace plat::system {

// The process's own command line and program path; empty where the system keeps none.
std::string GetCommandLine();
std::string GetProgramPath();
// The command line an entry point's argv stands for on this host (see plat::GetCommandLine).
std::string CommandLineOf(int argc, const char* const* argv);

DriveType GetDriveType(const std::string& root);
std::string GetSpecialFolderPath(int csidl);

}  // namespace plat::system
