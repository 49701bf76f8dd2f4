// What the terminal view's file chooser takes: a folder that exists, or the name of a file (which
// need not exist) inside a folder that exists. It asks the host layer, so the rule is the same
// for every form of path the person may type ("/" or "\").
#pragma once

#include <optional>
#include <string>

namespace ui::terminal {

// The folder the typed path points at, with its separator at the end; nullopt when the path
// names no existing folder nor a file inside one.
std::optional<std::string> ChosenFolder(const std::string& typed);

}  // namespace ui::terminal
