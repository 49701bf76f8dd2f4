// Shortcuts through the shell's link object: IShellLinkA fills the link, IPersistFile saves it.
#include "platform/host.h"  // before the shell headers, whose CSIDL macros it would meet
#include "platform/win32/win_api.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace plat {

bool CreateShellLink(const char* path, const char* arguments, const char* workingDir,
                     const char* linkFile, const char* description) {
    if (path == nullptr || linkFile == nullptr)
        return false;

    IShellLinkA* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link))) ||
        link == nullptr)
        return false;
    // Their results are not looked at: the save below decides.
    link->SetPath(path);
    link->SetArguments(arguments != nullptr ? arguments : "");
    link->SetWorkingDirectory(workingDir != nullptr ? workingDir : "");
    link->SetDescription(description != nullptr ? description : "");

    IPersistFile* persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) ||
        persist == nullptr) {
        link->Release();
        return false;
    }
    HRESULT saved = E_FAIL;
    WCHAR wide[MAX_PATH];
    // A path that does not fit the buffer is refused rather than saved under a truncated name.
    if (::MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, MAX_PATH) > 0)
        saved = persist->Save(wide, TRUE);
    persist->Release();
    link->Release();
    return saved == S_OK;
}

}  // namespace plat

namespace plat {

std::string ShellLinkFile(const std::string& linkFile) {
    return linkFile;
}

}  // namespace plat
