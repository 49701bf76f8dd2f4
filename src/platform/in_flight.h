// Temporary files in flight: files opened with File::modeTemporary that have not yet been renamed
// into place or deleted. When the process ends through ExitProcess (Exit, then Yes, in the middle
// of a copy or a download) they are removed first, so that no "~name.tmp" stays behind, also one
// that the paused install worker still holds open.
#pragma once

#include <string>

#include "platform/raw_file.h"

namespace plat::in_flight {

// A temporary file has been created at path (as the host spells it) and is held open by file.
void Opened(const std::string& path, RawFile* file);
// The file is about to be closed; its path stays in flight until it is renamed or deleted.
void Closing(const RawFile* file);
// The file at path was renamed away or deleted: nothing is left to remove there.
void Gone(const std::string& path);
// Removes every temporary file in flight: an open one through its own handle
// (RawFile::DeleteAtExit), a closed one by its path. Called on the way out of the process.
void RemoveAll();

}  // namespace plat::in_flight
