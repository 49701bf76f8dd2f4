// The entry points of setup-qt.so (ui/qt/qt_module.h).
#include "ui/qt/qt_module.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/qt/qt_view.h"

namespace {

void Tell(char* why, std::size_t whyLength, const std::string& text) {
    if (why == nullptr || whyLength == 0)
        return;
    std::strncpy(why, text.c_str(), whyLength - 1);
    why[whyLength - 1] = '\0';
}

// Qt ends the process when its platform cannot connect; an X display is asked first, so that the
// program can still go to the terminal. Without DISPLAY (a Wayland session alone) Qt decides.
bool DisplayTakesUs(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (!ok)
        why = std::string("the display ") + display + " refused the connection";
    return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int q3_qt_module_version() {
    return ui::qtmodule::kInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) int q3_qt_module_run(int* argc, char** argv,
                                                                       ui::qtmodule::RunWizard run,
                                                                       void* context, char* why,
                                                                       std::size_t whyLength) {
    std::string reason;
    if (!DisplayTakesUs(reason)) {
        Tell(why, whyLength, reason);
        return ui::qtmodule::kNoDisplay;
    }
    QApplication application(*argc, argv);
    ui::QtView view;
    run(view, context);
    return ui::qtmodule::kRan;
}
