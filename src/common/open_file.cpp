#include "common/open_file.h"

std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags) {
    try {
        return std::make_unique<File>(name ? name : "", flags);
    } catch (const FileException&) {
        return nullptr;
    }
}
