// setup-manifest: the files_install lines of an add-on, for its author to paste into setup.ini.
//
//   setup-manifest FOLDER [PART ...]
//
// FOLDER is the add-on's folder as the player's copy will hold it (the folder of setup.ini).
// Every file below it, or only below the PARTs (files or folders relative to FOLDER), gives one
// line "name,size,sha256": the name relative to FOLDER with backslashes, the size in bytes and
// the SHA-256 in lower-case hexadecimal. The lines come sorted by name (byte order), so the same
// folder always gives the same text. Exit codes: 0 done, 1 a file could not be read, 2 wrong
// usage.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/digest_check.h"

namespace fs = std::filesystem;

namespace {

int Usage(const char* why) {
    std::fprintf(stderr, "setup-manifest: %s\nusage: setup-manifest FOLDER [PART ...]\n", why);
    return 2;
}

// The name of path below folder as a script writes it: backslashes between the components.
std::string ScriptName(const fs::path& path, const fs::path& folder) {
    std::string name = path.lexically_relative(folder).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no folder given");
    const fs::path folder = fs::path(argv[1]).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return Usage(("not a folder: " + folder.string()).c_str());
    std::vector<fs::path> parts;
    for (int i = 2; i < argc; ++i)
        parts.push_back((folder / argv[i]).lexically_normal());
    if (parts.empty())
        parts.push_back(folder);

    std::vector<fs::path> files;
    for (const fs::path& part : parts) {
        if (fs::is_regular_file(part, ec)) {
            files.push_back(part);
            continue;
        }
        if (!fs::is_directory(part, ec))
            return Usage(("no such file or folder: " + part.string()).c_str());
        for (auto it = fs::recursive_directory_iterator(part, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path());
        if (ec) {
            std::fprintf(stderr, "setup-manifest: %s: %s\n", part.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::vector<std::pair<std::string, fs::path>> named;
    for (const fs::path& file : files)
        named.emplace_back(ScriptName(file, folder), file);
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());

    for (const auto& [name, file] : named) {
        const uintmax_t size = fs::file_size(file, ec);
        const std::string digest = ec ? std::string() : G_FileSha256(file.string());
        if (digest.empty()) {
            std::fprintf(stderr, "setup-manifest: cannot read %s\n", file.c_str());
            return 1;
        }
        std::printf("%s,%ju,%s\n", name.c_str(), size, digest.c_str());
    }
    return 0;
}
