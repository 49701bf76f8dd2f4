// File helpers shared by the copy, the download and the links: lengths, 4096-byte block moves,
// path splitting and directory creation. Failures are caught here, reported, and turned into
// 0 or false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

constexpr unsigned kBlockSize = 4096;

// The length of an open file; the file is left at its start. 0 when it cannot be taken.
int32_t G_GetFileLegnth(File& file);
// The length of the named file, 0 when it cannot be opened or measured.
int32_t G_GetFileLengthByName(const std::string& path);
// True when every byte was written.
bool G_WriteFileBlock(File& file, const void* data, unsigned count);
// Moves at most 4096 bytes from source to destination; the count moved, 0 at the end or on failure.
unsigned G_GetFileBlock(File& source, File& destination);
// Moves the first component of rest (up to and including its first separator) onto head.
bool G_SplitFirstComponent(std::string& head, std::string& rest);
// The last component of a path.
std::string G_StripPath(std::string path);
// Creates every directory along the path; the first component is the root and never created.
void G_CreateDirectories(std::string path);

// Positions of the first and last separator ('/' or '\\'), skipping trail bytes of double-byte
// characters; npos when there is none.
size_t G_FindFirstSeparator(const std::string& path);
size_t G_FindLastSeparator(const std::string& path);
inline bool G_IsSeparator(char c) { return c == '/' || c == '\\'; }
