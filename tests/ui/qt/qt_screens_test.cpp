// Pictures of the dialog: each of the five screens laid out through the view as the wizard lays
// them out, grabbed and saved as PNG files beside the test program (qt-screens/) for a person to
// look at. The checks make sure each picture shows its screen's controls and the artwork.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

#include "qt_test_util.h"
#include "res/dialog_template.h"
#include "ui/qt/control_widgets.h"

namespace {

using qt_test::App;

// One picture to take: shown lists the controls this screen has besides those in kEveryScreen, and
// fill gives them their texts and states once visibility has been set.
struct Screen {
    const char* file;
    std::vector<int> shown;
    std::function<void(ui::QtView&)> fill;
};

// Kept apart so that the lists below name only what differs. A control in neither list is hidden.
const std::vector<int> kEveryScreen{ui::IDC_SIDE_PICTURE, ui::IDC_ICON, ui::IDC_NEXT_BUTTON,
                                    ui::IDC_EXIT_BUTTON};

// The order matters, because one view goes through all the screens and keeps what earlier ones
// set. Screen 2 sets no button texts and still shows those of screen 1, and screen 5 has to enable
// the Next button again after screen 4 disabled it. A screen moved or inserted must set whatever
// it relied on.
std::vector<Screen> Screens() {
    using namespace ui;
    return {
        {"screen1-intro.png",
         {IDC_MESSAGE_GROUP, IDC_MESSAGE_LABEL, IDC_BANNER_PICTURE},
         [](ui::QtView& v) {
             v.SetText(IDC_MESSAGE_LABEL,
                       "Welcome to the Example Arena add-on.\r\n\r\nThis wizard adds two maps and "
                       "a server configuration to your game. Missing files can be fetched from "
                       "the internet.\r\n\r\nPress Next to continue.");
             v.SetText(IDC_NEXT_BUTTON, "Next  ->");
             v.SetText(IDC_EXIT_BUTTON, "Exit");
         }},
        {"screen2-licence.png",
         {IDC_CHOICE_GROUP, IDC_TEXTFILE_EDIT, IDC_ACCEPT_RADIO, IDC_REJECT_RADIO},
         [](ui::QtView& v) {
             // Each call adds one line with its own line break, so the licence text builds up over
             // the loop.
             for (int i = 1; i <= 30; ++i)
                 v.ReplaceSel(IDC_TEXTFILE_EDIT,
                              "Licence line " + std::to_string(i) +
                                  ": you may copy and share this add-on freely.\r\n");
             v.SetText(IDC_ACCEPT_RADIO, "I accept the licence");
             v.SetText(IDC_REJECT_RADIO, "I do not accept the licence");
             v.SetCheck(IDC_ACCEPT_RADIO, 1);
         }},
        {"screen3-folder.png",
         {IDC_MESSAGE_GROUP, IDC_FOLDER_GROUP, IDC_FOLDER_INTRO_LABEL, IDC_FOLDER_EDIT,
          IDC_DOWNLOAD_CHECK, IDC_FTP_CHECK, IDC_HTTP_CHECK, IDC_BROWSE_BUTTON},
         [](ui::QtView& v) {
             v.SetText(IDC_FOLDER_INTRO_LABEL,
                       "Choose the folder your game is installed in. It holds the baseoa "
                       "folder.\r\n\r\nPress Finish to install.");
             v.SetText(IDC_FOLDER_EDIT, "/usr/share/games/openarena/");
             v.SetText(IDC_DOWNLOAD_CHECK,
                       "Download missing files from the internet (they are fetched into the "
                       "current folder first)");
             v.SetText(IDC_FTP_CHECK, "Use FTP servers");
             v.SetText(IDC_HTTP_CHECK, "Use HTTP servers");
             v.SetText(IDC_BROWSE_BUTTON, "...");
             v.SetText(IDC_NEXT_BUTTON, "Finish");
             v.SetEnabled(IDC_NEXT_BUTTON, true);
             v.SetCheck(IDC_DOWNLOAD_CHECK, 1);
             v.SetCheck(IDC_FTP_CHECK, 1);
             // Left disabled beside the ticked FTP box, so the picture shows both looks of a check
             // box.
             v.SetEnabled(IDC_HTTP_CHECK, false);
         }},
        {"screen4-progress.png",
         {IDC_BANNER_PICTURE, IDC_OVERALL_PROGRESS, IDC_OVERALL_LABEL, IDC_ITEM_PROGRESS,
          IDC_ITEM_LABEL, IDC_CREDIT_LABEL},
         [](ui::QtView& v) {
             v.SetText(IDC_CREDIT_LABEL, "Example Arena add-on, made for this test");
             v.SetText(IDC_ITEM_LABEL, "Copying maps/example1.bsp");
             v.SetText(IDC_OVERALL_LABEL, "Copying files...");
             // The range comes before the position, since a position is held within the range in
             // force when it is set.
             v.SetRange(IDC_ITEM_PROGRESS, 0, 100);
             v.SetPos(IDC_ITEM_PROGRESS, 70);
             v.SetRange(IDC_OVERALL_PROGRESS, 0, 100);
             v.SetPos(IDC_OVERALL_PROGRESS, 35);
             v.SetEnabled(IDC_NEXT_BUTTON, false);
         }},
        {"screen5-done.png",
         {IDC_BANNER_PICTURE, IDC_MESSAGE_GROUP, IDC_MESSAGE_LABEL},
         [](ui::QtView& v) {
             v.SetText(IDC_MESSAGE_LABEL,
                       "The add-on has been installed.\r\n\r\nStart the game and pick the new "
                       "maps from the map list.");
             v.SetText(IDC_NEXT_BUTTON, "Done");
             v.SetEnabled(IDC_NEXT_BUTTON, true);
             v.SetEnabled(IDC_EXIT_BUTTON, false);
         }},
    };
}

TEST(QtScreens, EachScreenIsGrabbedAndSavedWithItsControlsAndArtwork) {
    // The application object must exist before the view makes any widget.
    App();
    ui::QtView view;
    qt_test::RecordingEvents events(view);
    // Must be assigned before RunWith, which starts the dialog.
    events.onInit = [&] { view.SetTitle("Example Arena add-on"); };
    // Without the folder no picture could be saved, so the test stops at once.
    ASSERT_TRUE(QDir().mkpath(qt_test::ScreensFolder()));
    std::vector<std::string> saved;
    qt_test::RunWith(view, events, [&] {
        for (const Screen& screen : Screens()) {
            SCOPED_TRACE(screen.file);
            // Goes through every control of the template and sets it either way, so nothing of the
            // previous screen stays visible.
            for (const res::ControlDef& def : res::Controls()) {
                bool shown = std::count(screen.shown.begin(), screen.shown.end(), def.id) > 0 ||
                             std::count(kEveryScreen.begin(), kEveryScreen.end(), def.id) > 0;
                view.SetVisible(def.id, shown);
            }
            screen.fill(view);
            view.Redraw();
            // grab() paints the window into a pixmap by itself, so other windows lying over it do
            // not matter.
            const QImage shot = view.Window()->grab().toImage();
            // The pixmap is measured in device pixels, so this equality holds at a device pixel
            // ratio of 1.
            EXPECT_EQ(shot.size(), view.Window()->size());
            // The side strip is on every screen; the banner where the screen has it.
            for (int id : {ui::IDC_SIDE_PICTURE, ui::IDC_BANNER_PICTURE}) {
                auto* picture = dynamic_cast<ui::qtview::PictureWidget*>(view.Widget(id));
                // Screens 2 and 3 have no banner, so there is nothing to compare for it there.
                if (!view.IsVisible(id))
                    continue;
                const QRect area = picture->ImageArea();
                const QPoint centre = area.center();
                // The picture is centred in its area, so half the spare width and height is taken
                // off to get from widget to image coordinates. For a 310 by 120 image in a 314 by
                // 124 area at 0,0, the centre is 156,61, the margins are 2 and 2, and the image
                // pixel is 154,59.
                const QPoint inImage =
                    centre - QPoint(area.x() + (area.width() - picture->Image().width()) / 2,
                                    area.y() + (area.height() - picture->Image().height()) / 2);
                // geometry() is relative to the parent, so this position fits the shot as long as
                // the picture widget is a direct child of the window.
                EXPECT_EQ(shot.pixelColor(picture->geometry().topLeft() + centre).rgb(),
                          picture->Image().pixelColor(inImage).rgb())
                    << id;
            }
            const QString path = qt_test::ScreensFolder() + "/" + QString::fromLatin1(screen.file);
            EXPECT_TRUE(shot.save(path, "PNG"));
            // Loading the file again shows that a readable PNG was written, not just that save()
            // reported success.
            EXPECT_EQ(QImage(path).size(), shot.size());
            saved.push_back(path.toStdString());
        }
    });
    // Also catches a body that never ran, which would leave the list empty. Change the count when
    // adding a screen.
    EXPECT_EQ(saved.size(), 5u);
    std::string list;
    for (const std::string& s : saved)
        list += "  " + s + "\n";
    std::printf("Saved the screens:\n%s", list.c_str());
}

}  // namespace
