/*
 * Measures, writes and moves file data and makes folders, reporting file exceptions here so that
 * callers see only 0 or false.
 */
#include "files/file_helpers.h"

#include "common/open_file.h"
#include "common/reports.h"
#include "platform/host.h"

// A failed seek gives 0, just as an empty file does, so callers cannot tell the two apart.
int64_t G_GetFileLegnth(File& file) {
    try {
        uint64_t length = file.Seek(0, File::end);
        file.Seek(0, File::begin);
        return static_cast<int64_t>(length);
    } catch (const FileException& e) {
        G_ReportFileException(e, "G_GetFileLegnth");
        return 0;
    }
}

int64_t G_GetFileLengthByName(const std::string& path) {
    std::unique_ptr<File> file = G_OpenFile(path.c_str(), File::modeRead | File::typeBinary);
    if (!file)
        return 0;
    int64_t length = G_GetFileLegnth(*file);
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
    // The local block buffer; only the install worker moves blocks, one file after another.
    return G_MoveBlock(source, destination, G_RunState().files.block, G_ReportFileException);
}

void G_CreateDirectories(std::string path) {
    // The closing separator lets the last folder be split off like those before it.
    path += '\\';
    std::string head;
    if (!G_SplitFirstComponent(head, path))
        return;  // the root is never created
    while (G_SplitFirstComponent(head, path)) {
        // The head grows by one folder each turn, so parents come before children; the result is
        // ignored, so an existing folder does not stop the walk.
        plat::CreateDirectory(head);
    }
}
