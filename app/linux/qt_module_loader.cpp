#include "app/linux/qt_module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace q3app {
namespace {

// The folder of the program's own file (a symbolic link to it is followed).
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// The self-extracting installer unpacks the module only where it can load; where it did not, it
// leaves the reason (one line) in setup-qt.why beside the program.
std::string ReasonLeftBeside(const std::string& folder) {
    std::FILE* file = std::fopen((folder + "/setup-qt.why").c_str(), "r");
    if (file == nullptr)
        return {};
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string reason = read ? line : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return reason;
}

}  // namespace

bool RunOnQtModule(int& argc, char** argv, ui::qtmodule::RunWizard run, void* context,
                   std::string& why) {
    namespace m = ui::qtmodule;
    const std::string path = ProgramFolder() + "/" + m::kFileName;
    if (::access(path.c_str(), F_OK) != 0) {
        why = ReasonLeftBeside(ProgramFolder());
        if (why.empty())
            why = path + " is missing";
        return false;
    }
    // Never closed: the wizard ends the process from inside, with the module's code still on the
    // stack.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : path + " cannot be loaded";
        return false;
    }
    auto version = reinterpret_cast<m::VersionFunction>(::dlsym(module, m::kVersionSymbol));
    auto runOnModule = reinterpret_cast<m::RunFunction>(::dlsym(module, m::kRunSymbol));
    if (version == nullptr || runOnModule == nullptr || version() != m::kInterfaceVersion) {
        why = path + " belongs to another version of the program";
        return false;
    }
    char reason[256] = "";
    if (runOnModule(&argc, argv, run, context, reason, sizeof reason) != m::kRan) {
        why = reason[0] != '\0' ? reason : "the Qt dialog could not start";
        return false;
    }
    return true;
}

}  // namespace q3app
