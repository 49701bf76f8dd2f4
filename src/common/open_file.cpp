/*
 * Both overloads go through Open, which turns a FileException into a null pointer; the function
 * name alone decides whether the failure is reported or just kept.
 */
#include "common/open_file.h"

#include "common/reports.h"

namespace {

std::unique_ptr<File> Open(const char* name, unsigned flags, const char* function) {
    try {
        // A null name is tried as an empty path.
        return std::make_unique<File>(name ? name : "", flags);
    } catch (const FileException& e) {
        if (function != nullptr)
            G_ReportFileException(e, function);
        else
            G_KeepFailureMessage(e);  // no report, but the reason a person reads may need it
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags) {
    return Open(name, flags, nullptr);
}

std::unique_ptr<File> G_OpenFile(const char* name, unsigned flags, const char* function) {
    return Open(name, flags, function);
}
