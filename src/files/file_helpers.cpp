#include "files/file_helpers.h"

#include "files/reports.h"
#include "platform/host.h"
#include "script/open_file.h"

namespace {
// The local block buffer; only the install worker moves blocks, one file after another.
char g_localBlock[kBlockSize];

template <class Visit>
void ForEachSeparator(const std::string& path, Visit visit) {
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (plat::IsDbcsLeadByte(c)) {
            ++i;  // the trail byte is part of the character
            continue;
        }
        if (G_IsSeparator(path[i]) && !visit(i)) return;
    }
}
}  // namespace

size_t G_FindFirstSeparator(const std::string& path) {
    size_t found = std::string::npos;
    ForEachSeparator(path, [&](size_t i) {
        found = i;
        return false;
    });
    return found;
}

size_t G_FindLastSeparator(const std::string& path) {
    size_t found = std::string::npos;
    ForEachSeparator(path, [&](size_t i) {
        found = i;
        return true;
    });
    return found;
}

int32_t G_GetFileLegnth(File& file) {
    try {
        uint64_t length = file.Seek(0, File::end);
        file.Seek(0, File::begin);
        return static_cast<int32_t>(length);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileLegnth");
        return 0;
    }
}

int32_t G_GetFileLengthByName(const std::string& path) {
    std::unique_ptr<File> file = G_OpenFile(path.c_str(), File::modeRead | File::typeBinary);
    if (!file) return 0;
    int32_t length = G_GetFileLegnth(*file);
    file->Abort();
    return length;
}

bool G_WriteFileBlock(File& file, const void* data, unsigned count) {
    try {
        file.Write(data, count);
        return true;
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_WriteFileBlock");
        return false;
    }
}

unsigned G_GetFileBlock(File& source, File& destination) {
    unsigned count;
    try {
        count = source.Read(g_localBlock, kBlockSize);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileBlock");
        return 0;
    }
    return G_WriteFileBlock(destination, g_localBlock, count) ? count : 0;
}

bool G_SplitFirstComponent(std::string& head, std::string& rest) {
    size_t sep = G_FindFirstSeparator(rest);
    if (sep == std::string::npos) return false;
    head.append(rest, 0, sep + 1);
    rest.erase(0, sep + 1);
    return true;
}

std::string G_StripPath(std::string path) {
    std::string head;
    while (G_SplitFirstComponent(head, path)) {
    }
    return path;
}

void G_CreateDirectories(std::string path) {
    path += '\\';
    std::string head;
    if (!G_SplitFirstComponent(head, path)) return;  // the root is never created
    while (G_SplitFirstComponent(head, path)) {
        plat::CreateDirectory(head);
    }
}
