// The fields of a files_install line, and the check of its SHA-256 pin.
#include <string>

#include "common/reports.h"
#include "script/script.h"

// Cuts [files_install] lines at their first two commas and tests the form of the optional third
// field; G_CheckInstallDigests joins the two steps and stops at the first bad line, which makes
// G_LoadInstallScript return false.
InstallEntry G_SplitInstallEntry(const std::string& line) {
    InstallEntry entry;
    const size_t comma = line.find(',');
    if (comma == std::string::npos) {
        // Without a comma the whole line counts as size text and the name stays empty.
        entry.sizeText = line;
        return entry;
    }
    entry.name = line.substr(0, comma);
    // Runs to the end of the line, so "a.dat,120,ff" gives "120,ff" here.
    entry.sizeText = line.substr(comma + 1);
    const size_t second = line.find(',', comma + 1);
    if (second != std::string::npos) {
        // Set even for a blank field: "a.dat,120," has an empty digest and is refused, while
        // "a.dat,120" passes unpinned.
        entry.hasDigestField = true;
        std::string digest = line.substr(second + 1);
        const size_t first = digest.find_first_not_of(" \t");
        const size_t last = digest.find_last_not_of(" \t");
        entry.digest =
            first == std::string::npos ? std::string() : digest.substr(first, last - first + 1);
    }
    return entry;
}

bool G_IsSha256Hex(const std::string& text) {
    // Also turns down the empty digest of a blank field.
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

bool G_CheckInstallDigests() {
    for (const std::string& line : g_files_install) {
        const InstallEntry entry = G_SplitInstallEntry(line);
        if (entry.hasDigestField && !G_IsSha256Hex(entry.digest)) {
            G_DebugOut(
                "Install script refused: [files_install] line \"%s\" has a third field that "
                "is not a SHA-256 of 64 hexadecimal digits",
                line.c_str());
            G_NoteFailure("its [files_install] line \"" + line +
                          "\" has a third field that is not a SHA-256 of 64 hexadecimal digits");
            return false;
        }
    }
    return true;
}
