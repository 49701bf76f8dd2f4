#include "res/resource_script.h"

#include <string>
#include <utility>
#include <vector>

namespace res {
namespace {

// Symbolic names for the style bits a row can carry, in the order the script lists them. Class
// styles share values between classes, so each name is bound to its window class ("" for the
// WS_ bits every window has).
struct StyleName {
    uint32_t bit;
    const char* name;
    const char* cls;
};
const std::vector<StyleName>& RowStyleNames() {
    static const std::vector<StyleName> names{
        {style::EsMultiline, "ES_MULTILINE", "Edit"},
        {style::EsAutoVScroll, "ES_AUTOVSCROLL", "Edit"},
        {style::EsAutoHScroll, "ES_AUTOHSCROLL", "Edit"},
        {style::EsReadOnly, "ES_READONLY", "Edit"},
        {style::BsMultiline, "BS_MULTILINE", "Button"},
        {style::SsCenterImage, "SS_CENTERIMAGE", "Static"},
        {style::SsSunken, "SS_SUNKEN", "Static"},
        {style::Group, "WS_GROUP", ""},
        {style::TabStop, "WS_TABSTOP", ""},
        {style::VScroll, "WS_VSCROLL", ""},
        {style::Border, "WS_BORDER", ""},
    };
    return names;
}

// The kind's own style, by name.
const char* KindStyleName(Kind kind) {
    switch (kind) {
        case Kind::PushButton:
            return "BS_PUSHBUTTON";
        case Kind::DefPushButton:
            return "BS_DEFPUSHBUTTON";
        case Kind::GroupBox:
            return "BS_GROUPBOX";
        case Kind::RadioButton:
            return "BS_AUTORADIOBUTTON";
        case Kind::CheckBox:
            return "BS_AUTOCHECKBOX";
        case Kind::Label:
            return "SS_LEFT";
        case Kind::Picture:
            return "SS_BITMAP";
        case Kind::Icon:
            return "SS_ICON";
        case Kind::Edit:
            return "ES_LEFT";
        case Kind::Progress:
            return nullptr;  // block style: no PBS_SMOOTH
    }
    return nullptr;
}

bool IsButton(Kind kind) {
    return kind == Kind::PushButton || kind == Kind::DefPushButton || kind == Kind::GroupBox ||
           kind == Kind::RadioButton || kind == Kind::CheckBox;
}

// The row's own bits by name. A button's alignment bits share values (BS_VCENTER is BS_TOP |
// BS_BOTTOM) and overlap other classes' bits (SS_CENTERIMAGE, ES_READONLY), so a button's are
// named as a whole first.
std::string RowStyleText(uint32_t bits, Kind kind) {
    std::string text;
    auto add = [&text](const char* name) {
        text += " | ";
        text += name;
    };
    if (IsButton(kind)) {
        const uint32_t hAlign = bits & style::BsCenter;
        const uint32_t vAlign = bits & style::BsVCenter;
        if (hAlign == style::BsCenter)
            add("BS_CENTER");
        else if (hAlign != 0)
            add(hAlign == 0x100 ? "BS_LEFT" : "BS_RIGHT");
        if (vAlign == style::BsVCenter)
            add("BS_VCENTER");
        else if (vAlign != 0)
            add(vAlign == style::BsTop ? "BS_TOP" : "BS_BOTTOM");
        bits &= ~(style::BsCenter | style::BsVCenter);
    }
    const std::string cls = ControlClass(kind);
    for (const StyleName& n : RowStyleNames())
        if ((bits & n.bit) != 0 && (n.cls[0] == '\0' || cls == n.cls)) {
            add(n.name);
            bits &= ~n.bit;
        }
    if (bits != 0)
        text += " | " + std::to_string(bits);  // a bit the table has and no name above
    return text;
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

const char* ControlClass(Kind kind) {
    switch (kind) {
        case Kind::PushButton:
        case Kind::DefPushButton:
        case Kind::GroupBox:
        case Kind::RadioButton:
        case Kind::CheckBox:
            return "Button";
        case Kind::Label:
        case Kind::Picture:
        case Kind::Icon:
            return "Static";
        case Kind::Edit:
            return "Edit";
        case Kind::Progress:
            return "msctls_progress32";
    }
    return "Static";
}

uint32_t KindStyle(Kind kind) {
    switch (kind) {
        case Kind::PushButton:
            return 0x0;  // BS_PUSHBUTTON
        case Kind::DefPushButton:
            return 0x1;  // BS_DEFPUSHBUTTON
        case Kind::GroupBox:
            return 0x7;  // BS_GROUPBOX
        case Kind::RadioButton:
            return 0x9;  // BS_AUTORADIOBUTTON
        case Kind::CheckBox:
            return 0x3;  // BS_AUTOCHECKBOX
        case Kind::Label:
            return 0x0;  // SS_LEFT
        case Kind::Picture:
            return 0xE;  // SS_BITMAP
        case Kind::Icon:
            return 0x3;  // SS_ICON
        case Kind::Edit:
            return 0x0;  // ES_LEFT
        case Kind::Progress:
            return 0x0;
    }
    return 0;
}

uint32_t WindowStyle(const ControlDef& c) {
    uint32_t s = 0x40000000u | KindStyle(c.kind) | c.style;  // WS_CHILD
    if (c.visible)
        s |= 0x10000000u;  // WS_VISIBLE
    if (!c.enabled)
        s |= 0x08000000u;  // WS_DISABLED
    return s;
}

std::string ResourceScript(const std::string& resDir) {
    std::string dir = resDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    std::string rc;
    rc += "// Generated at build time from res/dialog_template.cpp; do not edit.\n";
    rc += "#include <windows.h>\n#include <commctrl.h>\n\n";
    rc += std::to_string(kIcon) + " ICON " + Quoted(dir + "icon128.ico") + "\n";
    rc += std::to_string(kSideBitmap) + " BITMAP " + Quoted(dir + "side129.bmp") + "\n";
    rc += std::to_string(kBannerBitmap) + " BITMAP " + Quoted(dir + "banner130.bmp") + "\n\n";

    rc += std::to_string(kDialogId) + " DIALOGEX 0, 0, " + std::to_string(kDialogWidth) + ", " +
          std::to_string(kDialogHeight) + "\n";
    rc += "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n";
    rc += "EXSTYLE WS_EX_APPWINDOW\n";
    rc += "CAPTION \"\"\n";
    rc += "FONT " + std::to_string(kFontPoints) + ", " + Quoted(kFontName) + "\n";
    rc += "BEGIN\n";
    for (const ControlDef& c : Controls()) {
        // A picture's or icon's text is its resource number; every other control starts with
        // no text (the wizard sets them all at run time).
        const std::string text = c.image != 0 ? std::to_string(c.image) : "\"\"";
        std::string styleText = "WS_CHILD";
        if (const char* kindName = KindStyleName(c.kind))
            styleText += std::string(" | ") + kindName;
        styleText += RowStyleText(c.style, c.kind);
        if (!c.enabled)
            styleText += " | WS_DISABLED";
        // CONTROL statements are visible unless told otherwise.
        if (!c.visible)
            styleText += " | NOT WS_VISIBLE";
        rc += "    CONTROL " + text + ", " + std::to_string(c.id) + ", " +
              Quoted(ControlClass(c.kind)) + ", " + styleText + ", " + std::to_string(c.x) + ", " +
              std::to_string(c.y) + ", " + std::to_string(c.cx) + ", " + std::to_string(c.cy) +
              "\n";
    }
    rc += "END\n";
    return rc;
}

}  // namespace res
