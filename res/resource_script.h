// The Windows resource script of the wizard, written from the one table of dialog template 102.
//
// The Windows build runs a small host program (tools/rcgen) at build time that writes this
// script and hands it to windres, so the native dialog and the other views are made from the
// same rows and can never drift apart.
#pragma once

#include <cstdint>
#include <string>

#include "res/dialog_template.h"

namespace res {

// The window class of a control kind as a resource script names it ("Button", "Static",
// "Edit", "msctls_progress32").
const char* ControlClass(Kind kind);
// The style bits the kind itself brings (BS_..., SS_..., ES_...), without WS_CHILD and the rest.
uint32_t KindStyle(Kind kind);
// Every style bit of a control's window as the dialog manager creates it: WS_CHILD, WS_VISIBLE
// when it starts visible, WS_DISABLED when it starts disabled, the kind's and the row's bits.
uint32_t WindowStyle(const ControlDef& c);

// Style bits of the dialog window itself, and its extended style (WS_EX_APPWINDOW).
constexpr uint32_t kDialogStyle = 0x80000000u     // WS_POPUP
                                  | 0x00C00000u   // WS_CAPTION
                                  | 0x00080000u   // WS_SYSMENU
                                  | 0x00000080u;  // DS_MODALFRAME
constexpr uint32_t kDialogExStyle = 0x00040000u;  // WS_EX_APPWINDOW

// The whole resource script: icon 128, bitmaps 129 and 130 read from resDir (a folder spelled
// with forward slashes), and dialog 102 with its 23 controls in template order.
std::string ResourceScript(const std::string& resDir);

}  // namespace res
