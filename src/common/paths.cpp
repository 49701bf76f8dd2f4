/*
 * Splits, joins and classifies path strings without touching the file system. The functions that
 * look for separators rest on one forward walk, which must start at the first byte because only
 * then can lead and trail bytes be told apart. Splitting keeps the separator with the directory
 * part, so the two parts put together give the path back unchanged.
 */
#include "common/paths.h"

#include "platform/host.h"

namespace {

// The position of the first separator, or of the last one; npos when there is none.
size_t FindSeparator(const std::string& path, bool last) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        // In Shift-JIS, for example, the bytes 0x83 0x5C form one character, and the second would
        // otherwise pass for a backslash.
        if (plat::IsDbcsLeadByte(static_cast<unsigned char>(path[i]))) {
            ++i;  // the trail byte is part of the character
            continue;
        }
        if (G_IsSeparator(path[i])) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

}  // namespace

size_t G_FindFirstSeparator(const std::string& path) {
    return FindSeparator(path, false);
}

size_t G_FindLastSeparator(const std::string& path) {
    return FindSeparator(path, true);
}

bool G_EndsInSeparator(const std::string& path) {
    // Looking at the last byte alone would mistake a trail byte for a separator. The empty test
    // keeps size() - 1 from wrapping round.
    return !path.empty() && G_FindLastSeparator(path) == path.size() - 1;
}

// Appends to head rather than replacing it, so repeated calls gather the directory there; on false
// both strings are untouched.
bool G_SplitFirstComponent(std::string& head, std::string& rest) {
    size_t sep = G_FindFirstSeparator(rest);
    if (sep == std::string::npos)
        return false;
    head.append(rest, 0, sep + 1);
    rest.erase(0, sep + 1);
    return true;
}

// Drops components until no separator is left: "a/b/c" becomes "b/c", then "c". A path ending in a
// separator gives an empty string.
std::string G_StripPath(std::string path) {
    std::string head;
    while (G_SplitFirstComponent(head, path)) {
    }
    return path;
}

// directory must not be the same string as path, as it is written before last is read from path.
void G_SplitDirectory(const std::string& path, std::string& directory, std::string& last) {
    const size_t sep = G_FindLastSeparator(path);
    directory = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    last = sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string G_JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || G_EndsInSeparator(folder))
        return folder + name;
    return folder + '\\' + name;
}

std::string G_TempFileName(const std::string& path) {
    std::string directory, last;
    G_SplitDirectory(path, directory, last);
    return directory + "~" + last + ".tmp";
}

// Looks at two characters only, so "C:foo" counts too, and G_IsAbsolutePath then accepts it.
bool G_StartsWithDrive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':')
        return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool G_IsAbsolutePath(const std::string& path) {
    return (!path.empty() && G_IsSeparator(path[0])) || G_StartsWithDrive(path);
}

std::string G_AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
