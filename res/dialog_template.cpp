/*
 * Keeps the dialog's rows in one constant table and, for each of five screens, a list of ids that
 * point into it. ScreenControls hands out the ids, and FindControl turns an id into its row, which
 * IsKind then tests. The data is constant with static lifetime, so returned spans and pointers
 * stay valid for the whole run.
 */
#include "res/dialog_template.h"

#include <array>

namespace res {
namespace {

using namespace style;

// The count must follow the rows: one row too many does not compile, while one too few leaves a
// zeroed entry, a hidden push button with id 0. The rows that start visible are exactly those of
// kIntro plus the four every screen has.
constexpr std::array<ControlDef, 23> kControls{{
    {1003, Kind::DefPushButton, TabStop, 170, 181, 50, 14, true, true, 0, "m_nextButton"},
    {1037, Kind::PushButton, TabStop, 25, 181, 50, 14, true, true, 0, "m_exitButton"},
    {1004, Kind::Picture, SsCenterImage | SsSunken | Border, 25, 5, 195, 75, true, true,
     kBannerBitmap, "m_bannerPicture"},
    {1005, Kind::GroupBox, 0, 25, 80, 195, 95, true, true, 0, "m_messageGroup"},
    {1006, Kind::Label, 0, 30, 90, 185, 80, true, true, 0, "m_messageLabel"},
    {1000, Kind::Edit, EsMultiline | EsAutoVScroll | EsReadOnly | VScroll | Border | TabStop, 25, 5,
     195, 132, false, true, 0, "m_textFileEdit"},
    {1007, Kind::GroupBox, 0, 25, 137, 195, 38, false, true, 0, "m_choiceGroup"},
    {1001, Kind::RadioButton, Group | TabStop, 30, 147, 185, 8, false, true, 0, "m_acceptRadio"},
    {1002, Kind::RadioButton, Group | TabStop, 30, 161, 185, 9, false, true, 0, "m_rejectRadio"},
    {1020, Kind::Picture, SsCenterImage | SsSunken | Border, 0, 0, 20, 200, true, true, kSideBitmap,
     "m_sidePicture"},
    {1033, Kind::Progress, Border, 25, 128, 195, 14, false, true, 0, "m_overallProgress"},
    {1028, Kind::Label, 0, 36, 153, 179, 11, false, false, 0, "m_creditLabel"},
    {1029, Kind::Progress, Border, 25, 99, 195, 14, false, true, 0, "m_itemProgress"},
    {1034, Kind::Label, 0, 25, 118, 195, 8, false, true, 0, "m_overallLabel"},
    {1035, Kind::Label, 0, 25, 88, 195, 8, false, true, 0, "m_itemLabel"},
    {-1, Kind::Icon, SsCenterImage, 111, 179, 20, 20, true, false, kIcon, nullptr},
    {1025, Kind::Label, 0, 31, 10, 183, 63, false, true, 0, "m_folderIntroLabel"},
    {1041, Kind::CheckBox, TabStop, 45, 142, 170, 12, false, true, 0, "m_ftpCheck"},
    {1042, Kind::CheckBox, TabStop, 45, 158, 170, 12, false, true, 0, "m_httpCheck"},
    {1026, Kind::GroupBox, 0, 25, 0, 195, 79, false, true, 0, "m_folderGroup"},
    {1031, Kind::PushButton, BsCenter | BsVCenter | TabStop, 198, 108, 14, 12, false, true, 0,
     "m_browseButton"},
    {1023, Kind::Edit, EsAutoHScroll | Border | TabStop, 33, 94, 179, 12, false, true, 0,
     "m_folderEdit"},
    {1036, Kind::CheckBox, BsMultiline | BsTop | TabStop, 30, 120, 185, 21, false, true, 0,
     "m_downloadCheck"},
}};

// The lists overlap: 1005 is in kIntro, kFolder and kOutcome, so hiding the old screen's controls
// after showing the new one's would hide the shared ones too.
constexpr int kIntro[] = {1005, 1006, 1004};
constexpr int kTextFile[] = {1007, 1000, 1001, 1002};
constexpr int kFolder[] = {1005, 1026, 1025, 1023, 1036, 1041, 1042, 1031};
constexpr int kProgress[] = {1004, 1033, 1034, 1029, 1035, 1028};
constexpr int kOutcome[] = {1004, 1005, 1006};

}  // namespace

std::span<const int> ScreenControls(int screen) {
    switch (screen) {
        case 1:
            return kIntro;
        case 2:
            return kTextFile;
        case 3:
            return kFolder;
        case 4:
            return kProgress;
        case 5:
            return kOutcome;
        default:
            return {};
    }
}

std::span<const ControlDef> Controls() {
    return kControls;
}

const ControlDef* FindControl(int id) {
    // A linear scan that returns the first match, so ids must stay unique; -1 finds the icon's
    // row.
    for (const ControlDef& c : kControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool IsKind(int id, Kind kind) {
    const ControlDef* def = FindControl(id);
    return def != nullptr && def->kind == kind;
}

}  // namespace res
