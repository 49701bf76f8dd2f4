// Dialog template 102: the one table of the wizard's controls that every view builds from.
//
// Rectangles are in dialog units. Rows are in template order, which is also the tab order.
// The Win32 resource script is checked against this table, so the two views cannot drift.
#pragma once

#include <cstdint>
#include <span>

namespace res {

enum class Kind {
    PushButton,     // BUTTON, BS_PUSHBUTTON
    DefPushButton,  // BUTTON, BS_DEFPUSHBUTTON
    GroupBox,       // BUTTON, BS_GROUPBOX
    RadioButton,    // BUTTON, BS_AUTORADIOBUTTON
    CheckBox,       // BUTTON, BS_AUTOCHECKBOX
    Label,          // STATIC, SS_LEFT
    Picture,        // STATIC, SS_BITMAP
    Icon,           // STATIC, SS_ICON
    Edit,           // EDIT
    Progress,       // msctls_progress32
};

// Window style bits with their Windows values.
namespace style {
constexpr uint32_t TabStop = 0x00010000;    // WS_TABSTOP
constexpr uint32_t Group = 0x00020000;      // WS_GROUP
constexpr uint32_t VScroll = 0x00200000;    // WS_VSCROLL
constexpr uint32_t Border = 0x00800000;     // WS_BORDER
constexpr uint32_t EsMultiline = 0x0004;    // ES_MULTILINE
constexpr uint32_t EsAutoVScroll = 0x0040;  // ES_AUTOVSCROLL
constexpr uint32_t EsAutoHScroll = 0x0080;  // ES_AUTOHSCROLL
constexpr uint32_t EsReadOnly = 0x0800;     // ES_READONLY
constexpr uint32_t BsCenter = 0x0300;       // BS_CENTER
constexpr uint32_t BsVCenter = 0x0C00;      // BS_VCENTER
constexpr uint32_t BsTop = 0x0400;          // BS_TOP
constexpr uint32_t BsMultiline = 0x2000;    // BS_MULTILINE
constexpr uint32_t SsCenterImage = 0x0200;  // SS_CENTERIMAGE
constexpr uint32_t SsSunken = 0x1000;       // SS_SUNKEN
}  // namespace style

struct ControlDef {
    int id;  // -1 for the icon, which has no id of its own
    Kind kind;
    uint32_t style;    // extra style bits beyond the kind's own
    int x, y, cx, cy;  // dialog units
    bool visible;
    bool enabled;
    int image;  // bitmap or icon resource number, 0 for none
    const char* member;
};

constexpr int kDialogId = 102;
constexpr int kDialogWidth = 225;  // dialog units
constexpr int kDialogHeight = 200;
constexpr int kBannerBitmap = 130;
constexpr int kSideBitmap = 129;
constexpr int kIcon = 128;
constexpr const char* kFontName = "MS Sans Serif";
constexpr int kFontPoints = 8;

std::span<const ControlDef> Controls();
const ControlDef* FindControl(int id);
// True when the control is of that kind (false for an id the template does not have).
bool IsKind(int id, Kind kind);

// The controls that screen n of the wizard (1 to 5) shows besides the four that every screen
// has (the side strip 1020, the icon, Next 1003 and Exit 1037), in the order they are switched;
// empty for any other n.
std::span<const int> ScreenControls(int screen);

}  // namespace res
