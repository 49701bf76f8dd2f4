// The Qt view as a module of its own: setup-qt.so beside the Linux program, which loads it at run
// time (dlopen) when a display is there, so that `setup` itself needs no Qt library and falls
// back to the terminal when the module, Qt or the display is missing. This header pulls in no
// Qt header; it is all the program and the module share besides ui/controls.h.
//
// The module exports two C functions (names below):
//   int  q3_qt_module_version(void)   the interface version it was built with
//   int  q3_qt_module_run(int* argc, char** argv, RunWizard run, void* context,
//                         char* why, size_t whyLength)
// run checks that the display takes a connection, makes the QApplication and the QtView and calls
// run(view, context) on the UI thread; it returns kRan afterwards, or kNoDisplay with the reason
// in why (a C string cut to whyLength) when the display refused.
#pragma once

#include <cstddef>

#include "ui/controls.h"

namespace ui::qtmodule {

// Raised whenever anything that crosses between the program and the module changes: the
// DialogView interface, these entry points, the run state the view reads.
constexpr int kInterfaceVersion = 1;

// The module's file name, beside the program's own file.
constexpr const char* kFileName = "setup-qt.so";

constexpr const char* kVersionSymbol = "q3_qt_module_version";
constexpr const char* kRunSymbol = "q3_qt_module_run";

constexpr int kRan = 0;
constexpr int kNoDisplay = 1;

using RunWizard = void (*)(DialogView& view, void* context);
using VersionFunction = int (*)();
using RunFunction = int (*)(int* argc, char** argv, RunWizard run, void* context, char* why,
                            std::size_t whyLength);

}  // namespace ui::qtmodule
