#include "platform/in_flight.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/host.h"

namespace plat::in_flight {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, RawFile*> files;  // null once the file was closed
};
// Never destroyed: the process may end while a worker still holds a temporary file.
Registry& TheRegistry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

void Opened(const std::string& path, RawFile* file) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.files[path] = file;
}

void Closing(const RawFile* file) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.files)
        if (entry.second == file)
            entry.second = nullptr;
}

void Gone(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.files.erase(path);
}

void RemoveAll() {
    Registry& r = TheRegistry();
    std::vector<std::string> closed;
    {
        // Held while open files are marked, so that none of them is closed meanwhile.
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& [path, file] : r.files) {
            if (file != nullptr)
                file->DeleteAtExit();
            else
                closed.push_back(path);
        }
        r.files.clear();
    }
    for (const std::string& path : closed)
        DeleteFile(path);
}

}  // namespace plat::in_flight
