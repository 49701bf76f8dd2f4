// Paths as the core spells them: both '/' and '\\' separate components, and a separator the
// program inserts is a backslash (the host layer maps it where it touches the file system). The
// walks skip the trail byte of a double-byte character, which may have a separator's value.
#pragma once

#include <cstddef>
#include <string>

inline bool G_IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Positions of the first and last separator; npos when there is none.
size_t G_FindFirstSeparator(const std::string& path);
size_t G_FindLastSeparator(const std::string& path);
// True when the last character is a separator.
bool G_EndsInSeparator(const std::string& path);

// Moves the first component of rest (up to and including its first separator) onto head; false
// when rest has no separator left.
bool G_SplitFirstComponent(std::string& head, std::string& rest);
// The last component of a path.
std::string G_StripPath(std::string path);
// The directory part of path (up to and including its last separator, empty when it has none)
// and its last component.
void G_SplitDirectory(const std::string& path, std::string& directory, std::string& last);

// The folder and a name below it with one separator between them: a backslash is added only when
// the folder does not end in one already. An empty folder leaves the name as it is.
std::string G_JoinPath(const std::string& folder, const std::string& name);
// The temporary file a write goes into before it replaces path: the directory part, "~", the last
// component, ".tmp" ("maps\x.bsp" gives "maps\~x.bsp.tmp").
std::string G_TempFileName(const std::string& path);

// True when the path starts with a drive letter and a colon ("C:", "d:\q3").
bool G_StartsWithDrive(const std::string& path);
// True when the path starts at a root: a separator or a drive.
bool G_IsAbsolutePath(const std::string& path);

// The text with the ASCII letters in lower case; every other byte, those of multibyte characters
// included, stays as it is.
std::string G_AsciiLower(std::string text);
