// The SHA-256 pins of files_install ("name,size,sha256"): reading a file's digest and comparing
// it with the script's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/progress_line.h"

// Files from this size on show "Checking <name> ..." on the line while their digest is read.
constexpr unsigned long long kDigestCaptionSize = 1024 * 1024;

// A digest in lower-case hexadecimal, as the script's pins are compared.
std::string G_DigestHex(const std::array<uint8_t, 32>& digest);
// The SHA-256 of the file at path in lower-case hexadecimal; empty when it cannot be read.
std::string G_FileSha256(const std::string& path, ProgressLine* line = nullptr);
// True when the file at path has the digest (64 hexadecimal digits, either case).
bool G_FileHasDigest(const std::string& path, const std::string& digest,
                     ProgressLine* line = nullptr);
// The digest half of the check of a file at hand: the file G_CheckRequiredFile looks at (name in
// the current directory, else in the install folder) has the digest. An empty digest (none in
// the script) always holds.
bool G_CheckRequiredDigest(const std::string& name, const std::string& digest,
                           const std::string& installFolder, ProgressLine* line = nullptr);
