/*
 * Turns a file into the hexadecimal text of its SHA-256 and holds that text against a script's
 * pin. A file that cannot be read gives an empty text, which G_FileHasDigest refuses, so a failed
 * read does not pass for a match. The reading goes through the shared piece buffer, so a digest
 * must not be read while another user of that buffer still needs what it holds.
 */
#include "files/digest_check.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/open_file.h"
#include "common/paths.h"
#include "common/reports.h"
#include "files/file_helpers.h"
#include "platform/digest.h"
#include "platform/file.h"

std::string G_DigestHex(const std::array<uint8_t, 32>& digest) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        // High half first: 0x4f becomes "4f", and a small byte such as 0x0a keeps its leading
        // zero.
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 15]);
    }
    return text;
}

std::string G_FileSha256(const std::string& path, ProgressLine* line) {
    std::unique_ptr<File> file =
        G_OpenFile(path.c_str(), File::modeRead | File::typeBinary, "G_FileSha256");
    if (!file)
        return {};
    try {
        const uint64_t length = file->Seek(0, File::end);
        // Back to the start, or the loop below would meet the end at once.
        file->Seek(0, File::begin);
        if (line != nullptr && length >= kDigestCaptionSize)
            line->SetText("Checking %s ...", G_StripPath(path).c_str());
        plat::Sha256 sha;
        std::vector<char>& block = G_PieceBuffer();
        for (;;) {
            const unsigned got = file->Read(block.data(), static_cast<unsigned>(block.size()));
            if (got == 0)
                break;
            sha.Update(block.data(), got);
        }
        file->Close();
        return G_DigestHex(sha.Final());
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_FileSha256");
    } catch (const std::runtime_error& e) {
        G_DebugOut("G_FileSha256: %s", e.what());
    }
    return {};
}

bool G_FileHasDigest(const std::string& path, const std::string& digest, ProgressLine* line) {
    const std::string actual = G_FileSha256(path, line);
    return !actual.empty() && actual == G_AsciiLower(digest);
}

bool G_CheckRequiredDigest(const std::string& name, const std::string& digest,
                           const std::string& installFolder, ProgressLine* line) {
    if (digest.empty())
        return true;
    // The same file as the size check: the staged one when there is one, else the installed one.
    std::string path = name;
    // The open is just a probe: its pointer goes at the end of the condition, before
    // G_FileHasDigest opens the file anew.
    if (!G_OpenFile(name.c_str(), File::modeRead) && !installFolder.empty())
        path = G_JoinPath(installFolder, name);
    return G_FileHasDigest(path, digest, line);
}
