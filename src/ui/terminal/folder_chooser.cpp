#include "ui/terminal/folder_chooser.h"

#include "platform/host.h"

namespace ui::terminal {

std::optional<std::string> ChosenFolder(const std::string& typed) {
    if (typed.empty())
        return std::nullopt;
    if (plat::DirectoryExists(typed)) {
        const char last = typed.back();
        return last == '/' || last == '\\' ? typed : typed + '/';
    }
    const size_t separator = typed.find_last_of("/\\");
    if (separator == std::string::npos)
        return std::nullopt;
    const std::string folder = typed.substr(0, separator + 1);
    if (!plat::DirectoryExists(folder))
        return std::nullopt;
    return folder;
}

}  // namespace ui::terminal
