// The Qt view's dialog: geometry from the template, initial states, pictures and icon, clicks and
// keys turned into commands, texts, check states and progress bars.
#include <gtest/gtest.h>

#include <climits>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "qt_test_util.h"
#include "res/dialog_template.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/dialog_units.h"

namespace {

using qt_test::App;
using qt_test::RecordingEvents;
using qt_test::RunWith;
using ui::qtview::BaseUnits;
using ui::qtview::PixelRect;

// Compares the Qt dialog with its template table and drives it as a user would. Each QtViewTest
// starts with a new view and a recorder bound to it. Tests that need a live window hand a body to
// RunWith, which runs it inside the modal loop, so clicks and keys reach a shown dialog and the
// commands they cause land in the recorder's log. Once RunWith returns, the window is hidden
// again, so anything about the shown state is copied out inside the body and checked afterwards.
// The rounding, key and line-count tests take their cases from tables.
QRect ToQRect(const PixelRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// The point is in the widget's own coordinates, which is what QTest::mouseClick expects, not in
// those of the dialog.
QPoint Centre(QWidget* w) {
    return w->rect().center();
}

// ---- dialog units ----

struct UnitsCase {
    // Pixels per four horizontal and per eight vertical dialog units: with 6 x 13, x 170 gives 170
    // * 6 / 4 = 255 and cy 14 gives 14 * 13 / 8 = 22.75, so 23.
    BaseUnits units;
    int x, y, cx, cy;
    PixelRect expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnitsCase; without it a failing case is printed as raw bytes.
void PrintTo(const UnitsCase& c, std::ostream* os) {
    *os << c.units.x << "x" << c.units.y << " units " << c.x << "," << c.y << " " << c.cx << "x"
        << c.cy;
}

class DialogUnits : public testing::TestWithParam<UnitsCase> {};

TEST_P(DialogUnits, ConvertWithWindowsRounding) {
    const UnitsCase& c = GetParam();
    // Width and height are converted on their own, not as the distance between converted edges.
    // For x 25 and cx 195 at 6 units the right edge 220 would fall on 330, and 330 - 38 leaves
    // 292, but 195 * 6 / 4 = 292.5 rounds to 293.
    EXPECT_EQ(ui::qtview::ToPixels(c.x, c.y, c.cx, c.cy, c.units), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogUnits,
                         testing::Values(
                             // MS Sans Serif 8 at 96 dpi has base units 6 x 13.
                             UnitsCase{{6, 13}, 170, 181, 50, 14, {255, 294, 75, 23}},
                             UnitsCase{
                                 {6, 13}, 25, 5, 195, 75, {38, 8, 293, 122}},  // halves round up
                             UnitsCase{{6, 13}, 225, 200, 0, 0, {338, 325, 0, 0}},
                             UnitsCase{{7, 16}, 111, 179, 20, 20, {194, 358, 35, 40}},
                             UnitsCase{{8, 15}, 0, 0, 20, 200, {0, 0, 40, 375}}),
                         [](const testing::TestParamInfo<UnitsCase>& p) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite, so the name spells out the numbers; a row
                             // with a negative coordinate would need another scheme.
                             const UnitsCase& c = p.param;
                             return "Units" + std::to_string(c.units.x) + "x" +
                                    std::to_string(c.units.y) + "_" + std::to_string(c.x) + "_" +
                                    std::to_string(c.y) + "_" + std::to_string(c.cx) + "_" +
                                    std::to_string(c.cy);
                         });

TEST(DialogUnitsBase, AverageWidthIsRoundedHalfOfTheAlphabetOverTwentySix) {
    // The division by 26 drops its remainder before the halving rounds, so one pixel of total
    // width, 285 against 286, moves the unit from 5 to 6. The height is passed through unchanged.
    EXPECT_EQ(ui::qtview::BaseUnitsFromFont(312, 13).x, 6);  // 12 per pair of letters
    EXPECT_EQ(ui::qtview::BaseUnitsFromFont(285, 13).x, 5);  // 10.96 -> 10 -> 5.5 -> 5
    EXPECT_EQ(ui::qtview::BaseUnitsFromFont(286, 13).x, 6);  // 11 -> 6
    EXPECT_EQ(ui::qtview::BaseUnitsFromFont(286, 13).y, 13);
    // The exact results are -4.5 and 4.5; plain integer division would give -4 and 4.
    EXPECT_EQ(ui::qtview::MulDiv(-3, 6, 4), -5) << "half away from zero";
    EXPECT_EQ(ui::qtview::MulDiv(3, 6, 4), 5);
}

// ---- the dialog as built ----

class QtViewTest : public testing::Test {
  protected:
    // Gives null for an id the dialog does not have, so tests that dereference the result directly
    // must name a control of the template.
    QWidget* W(int id) { return view.Widget(id); }
    // Null when the control is missing or its widget is of another class, so a use without a null
    // check relies on both being right.
    template <class T>
    T* As(int id) {
        return dynamic_cast<T*>(view.Widget(id));
    }
    // Members are initialised in the order they are declared, and Qt aborts when a widget is made
    // before the application object. This is only a reference: the application itself lives on
    // from test to test.
    QApplication& app = App();  // before the view
    ui::QtView view;
    // Keeps a reference to view, so it has to be declared after it.
    RecordingEvents events{view};
};

TEST_F(QtViewTest, BaseUnitsComeFromTheDialogFont) {
    // Measured with the font the window really has, so the test holds on machines whose fonts
    // differ.
    QFontMetrics m(view.Window()->font());
    BaseUnits expected = ui::qtview::BaseUnitsFromFont(
        m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        m.height());
    EXPECT_EQ(view.Units().x, expected.x);
    EXPECT_EQ(view.Units().y, expected.y);
    // The two comparisons above would also pass if both sides were zero.
    EXPECT_GT(view.Units().x, 0);
}

TEST_F(QtViewTest, EveryControlStandsAtItsConvertedTemplateRectangle) {
    const BaseUnits u = view.Units();
    for (const res::ControlDef& def : res::Controls()) {
        SCOPED_TRACE(def.member != nullptr ? def.member : "icon");
        // Stops here on a missing control, since the next lines dereference the widget.
        ASSERT_NE(W(def.id), nullptr);
        EXPECT_EQ(W(def.id)->geometry(),
                  ToQRect(ui::qtview::ToPixels(def.x, def.y, def.cx, def.cy, u)));
        // A widget's geometry is relative to its parent, so the rectangles can be compared with
        // the template only while each control is a direct child of the window.
        EXPECT_EQ(W(def.id)->parentWidget(), view.Window());
    }
    const QSize size(ui::qtview::ToPixelsX(res::kDialogWidth, u),
                     ui::qtview::ToPixelsY(res::kDialogHeight, u));
    EXPECT_EQ(view.Window()->size(), size);
    EXPECT_EQ(view.Window()->minimumSize(), size) << "not resizable";
    EXPECT_EQ(view.Window()->maximumSize(), size) << "not resizable";
    // The loop above would pass on a shortened table; the count catches a row that was dropped.
    EXPECT_EQ(res::Controls().size(), 23u);
}

TEST_F(QtViewTest, ControlsStartInTheTemplateStates) {
    for (const res::ControlDef& def : res::Controls()) {
        SCOPED_TRACE(def.member != nullptr ? def.member : "icon");
        // These are the control's own flags, which follow the template although the window itself
        // is not shown yet.
        EXPECT_EQ(view.IsVisible(def.id), def.visible);
        EXPECT_EQ(view.IsEnabled(def.id), def.enabled);
        EXPECT_EQ(view.GetText(def.id), "");
        EXPECT_EQ(view.GetCheck(def.id), 0);
        const bool tabStop = (def.style & res::style::TabStop) != 0;
        // StrongFocus takes the focus by Tab and by click; NoFocus takes it by neither.
        EXPECT_EQ(W(def.id)->focusPolicy(), tabStop ? Qt::StrongFocus : Qt::NoFocus);
    }
    EXPECT_EQ(view.GetTitle(), "");
    EXPECT_FALSE(view.Window()->isVisible());
    // The default button is the one Enter presses when no other button has the focus; the key
    // tests below depend on it.
    EXPECT_TRUE(As<QPushButton>(ui::IDC_NEXT_BUTTON)->isDefault());
}

TEST_F(QtViewTest, TabOrderFollowsTheTemplateRows) {
    // Holds the tab stops in template order, which is the order the focus chain must follow.
    std::vector<QWidget*> stops;
    for (const res::ControlDef& def : res::Controls())
        if ((def.style & res::style::TabStop) != 0)
            stops.push_back(W(def.id));
    // With fewer than two stops the loop below would compare nothing, and front() and back() need
    // at least one.
    ASSERT_GE(stops.size(), 2u);
    // The next tab stop along the focus chain, past widgets that take no tab focus.
    auto nextStop = [&](QWidget* w) -> QWidget* {
        // The focus chain is a ring, so the walk ends when it is back at w; null then means that w
        // is the only stop or none was found.
        for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
            if (std::find(stops.begin(), stops.end(), n) != stops.end())
                return n;
        return nullptr;
    };
    for (size_t i = 0; i + 1 < stops.size(); ++i)
        EXPECT_EQ(nextStop(stops[i]), stops[i + 1]) << stops[i]->objectName().toStdString();
    // Tab on the last stop goes round to the first.
    EXPECT_EQ(nextStop(stops.back()), stops.front());
}

TEST_F(QtViewTest, WindowHasNoMinimiseOrMaximiseBoxButACloseBoxAndTheIcon) {
    Qt::WindowFlags f = view.Window()->windowFlags();
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_FALSE(f & Qt::WindowContextHelpButtonHint);
    QList<QSize> sizes = view.Window()->windowIcon().availableSizes();
    // Each size must be present in the icon as an image of its own, not merely be obtainable by
    // scaling another.
    for (int n : {16, 32, 48})
        EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
}

TEST_F(QtViewTest, PicturesAreCentredAndClippedNeverScaled) {
    for (int id : {ui::IDC_BANNER_PICTURE, ui::IDC_SIDE_PICTURE, ui::IDC_ICON}) {
        SCOPED_TRACE(id);
        auto* picture = As<ui::qtview::PictureWidget>(id);
        ASSERT_NE(picture, nullptr);
        // The unscaled source image, against which the pixels the widget paints are compared.
        const QImage& image = picture->Image();
        ASSERT_FALSE(image.isNull());
        const QImage shot = picture->grab().toImage();
        const QRect area = picture->ImageArea();
        // Where the image's top left corner falls in the widget. It is negative when the image is
        // larger than the area: an image 310 wide in an area 300 wide starts at -5, so its first
        // five columns are cut off.
        const QPoint origin(area.x() + (area.width() - image.width()) / 2,
                            area.y() + (area.height() - image.height()) / 2);
        int compared = 0;
        for (int dy : {0, 1, 7})
            for (int dx : {0, 1, 5}) {
                // Samples near both ends of the diagonal and at the centre, because a scaled
                // picture could still match at a single spot.
                for (QPoint p : {area.topLeft() + QPoint(dx, dy), area.center() + QPoint(dx, dy),
                                 area.bottomRight() - QPoint(dx, dy)}) {
                    const QPoint inImage = p - origin;
                    // Skips points beside the image, where only background shows, and pixels that
                    // are not fully opaque, whose painted colour is a blend with what lies behind.
                    if (!image.rect().contains(inImage) || qAlpha(image.pixel(inImage)) != 255)
                        continue;
                    EXPECT_EQ(shot.pixelColor(p).rgb(), image.pixelColor(inImage).rgb())
                        << p.x() << "," << p.y();
                    ++compared;
                }
            }
        // Out of 27 samples at least nine must have been compared, so the test cannot pass by
        // skipping nearly everything.
        EXPECT_GT(compared, 8);
    }
    EXPECT_EQ(As<ui::qtview::PictureWidget>(ui::IDC_BANNER_PICTURE)->Image().size(),
              QSize(310, 120));
    EXPECT_EQ(As<ui::qtview::PictureWidget>(ui::IDC_SIDE_PICTURE)->Image().size(), QSize(39, 398));
    EXPECT_EQ(As<ui::qtview::PictureWidget>(ui::IDC_ICON)->Image().size(), QSize(32, 32));
}

// ---- running the dialog ----

TEST_F(QtViewTest, InitComesBeforeTheWindowShowsThenItIsCentredWithNextFocused) {
    // Set from the init hook, to show that a title given before the window appears is kept.
    events.onInit = [&] { view.SetTitle("Example add-on setup"); };
    bool visible = false;
    QRect frame, screen;
    QWidget* focus = nullptr;
    // Visibility, position and focus are read in the loop, because closing the dialog hides the
    // window.
    RunWith(view, events, [&] {
        visible = view.Window()->isVisible();
        frame = view.Window()->frameGeometry();
        screen = view.Window()->screen()->availableGeometry();
        focus = view.Window()->focusWidget();
    });
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.front(), "init");
    EXPECT_FALSE(events.windowVisibleAtInit);
    EXPECT_TRUE(visible);
    // Allows two pixels in all, since halving odd widths and heights rounds the centres.
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(focus, W(ui::IDC_NEXT_BUTTON));
    EXPECT_EQ(view.Window()->windowTitle(), QStringLiteral("Example add-on setup"));
    EXPECT_FALSE(view.Window()->isVisible()) << "Close() ends the dialog";
}

TEST_F(QtViewTest, ControlsNeverMoveWhenTheyAreShownHiddenOrGivenText) {
    std::map<int, QRect> before;
    for (const res::ControlDef& def : res::Controls())
        before[def.id] = W(def.id)->geometry();
    RunWith(view, events, [&] {
        for (const res::ControlDef& def : res::Controls()) {
            // Flips each control away from its template state, so both showing and hiding are
            // exercised.
            view.SetVisible(def.id, !def.visible);
            // Far wider than the controls and with a second line, so a widget that resized itself
            // to its contents would show up.
            view.SetText(def.id, std::string(400, 'W') + "\r\nmore text");
            view.SetEnabled(def.id, false);
        }
        view.Redraw();
        for (const res::ControlDef& def : res::Controls())
            view.SetVisible(def.id, true);
        view.Redraw();
    });
    // Compared after the loop has ended, so layout work that Qt puts off until events are
    // processed has had its chance to run.
    for (const res::ControlDef& def : res::Controls())
        EXPECT_EQ(W(def.id)->geometry(), before[def.id]) << def.id;
}

TEST_F(QtViewTest, RadioButtonsCheckThemselvesAndNeverClearEachOther) {
    RunWith(view, events, [&] {
        // Shown first, whatever their template state, so that the clicks meet visible controls.
        view.SetVisible(ui::IDC_ACCEPT_RADIO, true);
        view.SetVisible(ui::IDC_REJECT_RADIO, true);
        QTest::mouseClick(W(ui::IDC_ACCEPT_RADIO), Qt::LeftButton, {},
                          Centre(W(ui::IDC_ACCEPT_RADIO)));
        QTest::mouseClick(W(ui::IDC_REJECT_RADIO), Qt::LeftButton, {},
                          Centre(W(ui::IDC_REJECT_RADIO)));
        // A second click on a radio button that is already checked still gives a command and
        // leaves it checked.
        QTest::mouseClick(W(ui::IDC_REJECT_RADIO), Qt::LeftButton, {},
                          Centre(W(ui::IDC_REJECT_RADIO)));
    });
    EXPECT_EQ(events.commands,
              (std::vector<int>{ui::IDC_ACCEPT_RADIO, ui::IDC_REJECT_RADIO, ui::IDC_REJECT_RADIO}));
    EXPECT_EQ(events.checkAtCommand, (std::vector<int>{1, 1, 1})) << "checked before the command";
    EXPECT_EQ(view.GetCheck(ui::IDC_ACCEPT_RADIO), 1) << "the other radio button stays checked";
    EXPECT_EQ(view.GetCheck(ui::IDC_REJECT_RADIO), 1);
}

TEST_F(QtViewTest, CheckBoxesToggleBeforeTheirCommandAndTakeClicksOnTheirWholeRectangle) {
    RunWith(view, events, [&] {
        view.SetVisible(ui::IDC_DOWNLOAD_CHECK, true);
        // Gives the box a caption that the second click can be well away from.
        view.SetText(ui::IDC_DOWNLOAD_CHECK, "Fetch missing files from the internet");
        view.SetVisible(ui::IDC_FTP_CHECK, true);
        QWidget* download = W(ui::IDC_DOWNLOAD_CHECK);
        // Switches the box on, and the next click switches it off again, hence 1 and then 0 in the
        // recorded states.
        QTest::mouseClick(download, Qt::LeftButton, {}, Centre(download));
        // Far right and low in the rectangle, well away from the caption.
        QTest::mouseClick(download, Qt::LeftButton, {},
                          QPoint(download->width() - 2, download->height() - 2));
        // The opposite extreme: one pixel in from the top left corner also counts as a click on
        // the box.
        QTest::mouseClick(W(ui::IDC_FTP_CHECK), Qt::LeftButton, {}, QPoint(1, 1));
    });
    EXPECT_EQ(events.commands, (std::vector<int>{ui::IDC_DOWNLOAD_CHECK, ui::IDC_DOWNLOAD_CHECK,
                                                 ui::IDC_FTP_CHECK}));
    EXPECT_EQ(events.checkAtCommand, (std::vector<int>{1, 0, 1}));
}

TEST_F(QtViewTest, DisabledControlsGiveNoCommand) {
    RunWith(view, events, [&] {
        view.SetVisible(ui::IDC_HTTP_CHECK, true);
        view.SetEnabled(ui::IDC_HTTP_CHECK, false);
        view.SetEnabled(ui::IDC_EXIT_BUTTON, false);
        QTest::mouseClick(W(ui::IDC_HTTP_CHECK), Qt::LeftButton, {}, Centre(W(ui::IDC_HTTP_CHECK)));
        QTest::mouseClick(W(ui::IDC_EXIT_BUTTON), Qt::LeftButton, {},
                          Centre(W(ui::IDC_EXIT_BUTTON)));
        // The icon is a control with an id as well, but a click on it gives no command.
        QTest::mouseClick(W(ui::IDC_ICON), Qt::LeftButton, {}, Centre(W(ui::IDC_ICON)));
        // The control sample: this click must arrive, which shows that the missing commands are
        // due to the controls and not to clicks going astray.
        QTest::mouseClick(W(ui::IDC_NEXT_BUTTON), Qt::LeftButton, {},
                          Centre(W(ui::IDC_NEXT_BUTTON)));
    });
    EXPECT_EQ(events.commands, (std::vector<int>{ui::IDC_NEXT_BUTTON}));
    EXPECT_EQ(view.GetCheck(ui::IDC_HTTP_CHECK), 0);
}

// Enter and Escape from wherever the focus stands.
struct KeyCase {
    // Also becomes part of the test's name, so letters, digits and underscores only, and different
    // in each row.
    const char* name;
    int focus;  // control with the focus
    Qt::Key key;
    // Set before the key is sent; with Next disabled, Enter in another control has no default
    // button to press.
    bool nextEnabled;
    std::vector<std::string> log;  // what follows "init"
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes WithParamInterface rather than TestWithParam, which would bring in a second testing::Test
// base beside the fixture's.
class QtViewKeys : public QtViewTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(QtViewKeys, GiveTheDefaultButtonOrTheCancelCommand) {
    const KeyCase& c = GetParam();
    RunWith(view, events, [&] {
        view.SetVisible(c.focus, true);
        view.SetEnabled(ui::IDC_NEXT_BUTTON, c.nextEnabled);
        view.Window()->activateWindow();
        // The control was made visible first because a hidden widget cannot hold the focus.
        W(c.focus)->setFocus();
        // A failed ASSERT in here leaves only the body; RunWith still closes the dialog, and the
        // checks after it still run.
        ASSERT_EQ(view.Window()->focusWidget(), W(c.focus));
        QTest::keyClick(W(c.focus), c.key);
    });
    // The whole log is compared, so an extra command fails the test just as a missing one does.
    std::vector<std::string> expected{"init"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(events.log, expected);
}

// The ids are written as numbers: 1003 is what Next reports and 1037 what Exit reports, so
// renumbering either constant breaks these rows. Enter goes to the default button from the boxes
// and the check box, but to Exit when Exit itself has the focus. Escape cancels even while Next is
// disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, QtViewKeys,
    testing::Values(
        KeyCase{"EnterOnNext", ui::IDC_NEXT_BUTTON, Qt::Key_Return, true, {"command 1003"}},
        KeyCase{"KeypadEnterInTheFolderBox",
                ui::IDC_FOLDER_EDIT,
                Qt::Key_Enter,
                true,
                {"command 1003"}},
        KeyCase{"EnterInTheTextBox", ui::IDC_TEXTFILE_EDIT, Qt::Key_Return, true, {"command 1003"}},
        KeyCase{"EnterOnACheckBox", ui::IDC_DOWNLOAD_CHECK, Qt::Key_Return, true, {"command 1003"}},
        KeyCase{"EnterWhileNextIsDisabled", ui::IDC_ACCEPT_RADIO, Qt::Key_Return, false, {}},
        KeyCase{"EnterOnTheFocusedExitButton",
                ui::IDC_EXIT_BUTTON,
                Qt::Key_Return,
                true,
                {"command 1037"}},
        KeyCase{"EscapeOnNext", ui::IDC_NEXT_BUTTON, Qt::Key_Escape, true, {"cancel"}},
        KeyCase{"EscapeInTheFolderBox", ui::IDC_FOLDER_EDIT, Qt::Key_Escape, true, {"cancel"}},
        KeyCase{"EscapeInTheTextBox", ui::IDC_TEXTFILE_EDIT, Qt::Key_Escape, false, {"cancel"}}),
    [](const testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// On the progress screen Next is disabled while it has the focus. Windows leaves no button
// focused then, so Enter does nothing; Qt would move the focus on to Exit, which Enter would press.
TEST_F(QtViewTest, EnterDoesNothingOnceTheFocusedNextIsDisabled) {
    RunWith(view, events, [&] {
        view.Window()->activateWindow();
        W(ui::IDC_NEXT_BUTTON)->setFocus();
        ASSERT_EQ(view.Window()->focusWidget(), W(ui::IDC_NEXT_BUTTON));
        // Disabling a widget that has the focus makes Qt pass the focus on, which the view has to
        // undo for the next check to hold.
        view.SetEnabled(ui::IDC_NEXT_BUTTON, false);
        EXPECT_EQ(view.Window()->focusWidget(), nullptr);
        // Sent to the window, as no control has the focus to receive it.
        QTest::keyClick(view.Window(), Qt::Key_Return);
        // Tab still reaches Exit, and Enter then presses it.
        QTest::keyClick(view.Window(), Qt::Key_Tab);
        ASSERT_EQ(view.Window()->focusWidget(), W(ui::IDC_EXIT_BUTTON));
        QTest::keyClick(W(ui::IDC_EXIT_BUTTON), Qt::Key_Return);
    });
    // A single command in the log shows that the first Enter did nothing and only the one on Exit
    // counted.
    EXPECT_EQ(events.log, (std::vector<std::string>{"init", "command 1037"}));
}

TEST_F(QtViewTest, TheCloseBoxGivesTheCancelCommandAndTheDialogStays) {
    bool stillVisible = false;
    RunWith(view, events, [&] {
        view.Window()->close();
        // Read straight after close(), before RunWith ends the dialog itself.
        stillVisible = view.Window()->isVisible();
    });
    // One cancel only: the view.Close() that RunWith makes afterwards reports nothing.
    EXPECT_EQ(events.log, (std::vector<std::string>{"init", "cancel"}));
    EXPECT_TRUE(stillVisible);
}

TEST_F(QtViewTest, AnExceptionFromAHandlerEndsTheLoopAndLeavesRunModal) {
    events.onCommand = [](int) { throw std::runtime_error("exit 0"); };
    // RunWith is not used here, because its Close() after the body would end the loop too and hide
    // whether the exception alone does.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(W(ui::IDC_EXIT_BUTTON), Qt::LeftButton, {},
                          Centre(W(ui::IDC_EXIT_BUTTON)));
    });
    EXPECT_THROW(view.RunModal(events), std::runtime_error);
    EXPECT_FALSE(view.Window()->isVisible());
    // The recorder notes the command before it calls the hook, so the id is there although the
    // hook threw.
    EXPECT_EQ(events.commands, (std::vector<int>{ui::IDC_EXIT_BUTTON}));
}

// ---- texts, checks, progress ----

TEST_F(QtViewTest, TextsAreKeptByteForByteAndShownWithQtLineBreaks) {
    // The two escaped bytes are one accented letter in UTF-8. A hex escape runs on over any hex
    // digits that follow; the x after it ends it.
    const std::string intro = "Welcome.\r\n\r\nThis installs the \xc3\xa9xample add-on & more.";
    view.SetText(ui::IDC_MESSAGE_LABEL, intro);
    EXPECT_EQ(view.GetText(ui::IDC_MESSAGE_LABEL), intro);
    // Each CR LF becomes a single LF, and the lone ampersand vanishes while the blanks on both
    // sides of it stay, which leaves two in a row.
    EXPECT_EQ(As<QLabel>(ui::IDC_MESSAGE_LABEL)->text(),
              QString::fromUtf8("Welcome.\n\nThis installs the \xc3\xa9xample add-on  more."))
        << "a lone '&' is a mnemonic prefix, as in a Windows static";
    // A doubled ampersand stands for one that is shown.
    view.SetText(ui::IDC_CREDIT_LABEL, "Fast && friendly");
    EXPECT_EQ(As<QLabel>(ui::IDC_CREDIT_LABEL)->text(), QStringLiteral("Fast & friendly"));
    EXPECT_TRUE(As<QLabel>(ui::IDC_MESSAGE_LABEL)->wordWrap());
    view.SetText(ui::IDC_NEXT_BUTTON, "Next  ->");
    EXPECT_EQ(As<QPushButton>(ui::IDC_NEXT_BUTTON)->text(), QStringLiteral("Next  ->"));
    // Angle brackets must stay ordinary characters, so the text comes back with its tags.
    view.SetText(ui::IDC_MESSAGE_GROUP, "<b>not bold</b>");
    EXPECT_EQ(view.GetText(ui::IDC_MESSAGE_GROUP), "<b>not bold</b>");
    // By default a QLabel guesses the format from the text and would render markup; plain text
    // switches that guess off.
    EXPECT_EQ(As<QLabel>(ui::IDC_FOLDER_INTRO_LABEL)->textFormat(), Qt::PlainText);
}

struct LineCase {
    const char* name;
    std::vector<std::string> appended;
    // One more than the number of CR LF pairs in the whole text, so an empty box has one line.
    int lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class QtViewLines : public QtViewTest, public testing::WithParamInterface<LineCase> {};

TEST_P(QtViewLines, TheTextBoxAppendsAndCountsItsLineBreaks) {
    std::string all;
    for (const std::string& part : GetParam().appended) {
        // Appends piece by piece, so a pair split between two calls, "a\r" and then "\nb", must
        // still count as one break and give 2 lines.
        view.ReplaceSel(ui::IDC_TEXTFILE_EDIT, part);
        all += part;
    }
    EXPECT_EQ(view.GetLineCount(ui::IDC_TEXTFILE_EDIT), GetParam().lines);
    // The view gives back the text with its original line ends, while the widget holds the
    // converted form checked below.
    EXPECT_EQ(view.GetText(ui::IDC_TEXTFILE_EDIT), all);
    QString shown = QString::fromStdString(all);
    // What the widget should show: pairs turned into LF and stray CRs dropped. A lone LF stays and
    // breaks the line on screen, although the count ignores it, so "lf only\nline" shows two lines
    // and counts as 1.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.remove(QLatin1Char('\r'));
    EXPECT_EQ(As<QPlainTextEdit>(ui::IDC_TEXTFILE_EDIT)->toPlainText(), shown);
}

// Untouched makes no call at all and Empty appends an empty string; both must report one line.
INSTANTIATE_TEST_SUITE_P(
    Table, QtViewLines,
    testing::Values(LineCase{"Untouched", {}, 1}, LineCase{"Empty", {""}, 1},
                    LineCase{"NoLineEnd", {"a"}, 1}, LineCase{"OneLine", {"a\r\n"}, 2},
                    LineCase{"TwoAppends", {"first line\r\n", "second\r\n"}, 3},
                    LineCase{"BreakSplitOverTwoAppends", {"a\r", "\nb"}, 2},
                    LineCase{"LineFeedAlone", {"lf only\nline"}, 1}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST_F(QtViewTest, TheTextBoxIsReadOnlyWrapsAndScrollsVertically) {
    auto* box = As<QPlainTextEdit>(ui::IDC_TEXTFILE_EDIT);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    // Wrapping at the widget's width goes with the missing horizontal scroll bar: long lines would
    // otherwise be out of reach.
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(QtViewTest, TheFolderBoxGivesWhatTheUserTyped) {
    RunWith(view, events, [&] {
        view.SetVisible(ui::IDC_FOLDER_EDIT, true);
        view.SetText(ui::IDC_FOLDER_EDIT, "/games/");
        auto* edit = As<QLineEdit>(ui::IDC_FOLDER_EDIT);
        edit->setFocus();
        // Puts the cursor at the end without selecting, so the typed keys follow the text already
        // there instead of replacing it.
        edit->end(false);
        QTest::keyClicks(edit, "quake3");
    });
    EXPECT_EQ(view.GetText(ui::IDC_FOLDER_EDIT), "/games/quake3");
    EXPECT_EQ(view.GetLineCount(ui::IDC_FOLDER_EDIT), 1);
    // The typing left the cursor at the end, so that is where the slash goes.
    view.ReplaceSel(ui::IDC_FOLDER_EDIT, "/");
    EXPECT_EQ(view.GetText(ui::IDC_FOLDER_EDIT), "/games/quake3/") << "inserted at the cursor";
}

TEST_F(QtViewTest, ChecksAreSetWithoutACommand) {
    RunWith(view, events, [&] {
        // Unlike a click, setting a check from code must not report a command; otherwise a handler
        // that sets checks would trigger itself.
        view.SetCheck(ui::IDC_DOWNLOAD_CHECK, 1);
        view.SetCheck(ui::IDC_ACCEPT_RADIO, 1);
        view.SetCheck(ui::IDC_REJECT_RADIO, 1);
    });
    EXPECT_TRUE(events.commands.empty());
    EXPECT_EQ(view.GetCheck(ui::IDC_DOWNLOAD_CHECK), 1);
    EXPECT_EQ(view.GetCheck(ui::IDC_ACCEPT_RADIO), 1);
    // Setting the second radio button leaves the first one set, as with clicks.
    EXPECT_EQ(view.GetCheck(ui::IDC_REJECT_RADIO), 1);
    view.SetCheck(ui::IDC_DOWNLOAD_CHECK, 0);
    EXPECT_EQ(view.GetCheck(ui::IDC_DOWNLOAD_CHECK), 0);
    // A push button has no check state and reports 0.
    EXPECT_EQ(view.GetCheck(ui::IDC_NEXT_BUTTON), 0);
}

TEST_F(QtViewTest, VisibleAndEnabledFlagsAreTheControlsOwn) {
    view.SetVisible(ui::IDC_FOLDER_EDIT, true);
    // QWidget::isVisible would be false here because the parent window is hidden, so the view has
    // to answer from the control's own flag.
    EXPECT_TRUE(view.IsVisible(ui::IDC_FOLDER_EDIT)) << "even while the dialog is not shown";
    view.SetVisible(ui::IDC_BANNER_PICTURE, false);
    EXPECT_FALSE(view.IsVisible(ui::IDC_BANNER_PICTURE));
    EXPECT_TRUE(W(ui::IDC_BANNER_PICTURE)->isHidden());
    view.SetEnabled(ui::IDC_CREDIT_LABEL, true);
    EXPECT_TRUE(view.IsEnabled(ui::IDC_CREDIT_LABEL));
    view.SetEnabled(ui::IDC_NEXT_BUTTON, false);
    EXPECT_FALSE(view.IsEnabled(ui::IDC_NEXT_BUTTON));
    EXPECT_FALSE(W(ui::IDC_NEXT_BUTTON)->isEnabled());
}

TEST_F(QtViewTest, UnknownIdsDoNothing) {
    // The calls without a result only have to return normally; the queries must give an empty or
    // zero answer.
    view.SetText(4242, "x");
    view.SetVisible(4242, true);
    EXPECT_EQ(view.GetText(4242), "");
    EXPECT_FALSE(view.IsVisible(4242));
    EXPECT_EQ(view.GetPos(4242), 0);
    EXPECT_EQ(view.Widget(4242), nullptr);
}

struct ProgressStep {
    // Range uses a and b as the lower and upper limit; Pos and Offset use only a.
    enum { Range, Pos, Offset } op;
    int a, b;
    int expectedPos;
};

TEST_F(QtViewTest, ProgressBarsKeepThirtyTwoBitRangesAndClampTheirPosition) {
    // The steps build on each other, so their order matters. From the initial 0 to 100, position
    // 150 is cut to 100 and -5 raised to 0. A new range moves the position only when it falls
    // outside: 60 becomes 50 under 0 to 50, stays 50 under 0 to 70000, and 70000 becomes 20 under
    // 10 to 20. The limits 70000 and INT_MAX do not fit in sixteen bits.
    const std::vector<ProgressStep> steps{
        {ProgressStep::Pos, 40, 0, 40},         {ProgressStep::Pos, 150, 0, 100},
        {ProgressStep::Pos, -5, 0, 0},          {ProgressStep::Offset, 30, 0, 30},
        {ProgressStep::Offset, 30, 0, 60},      {ProgressStep::Range, 0, 50, 50},
        {ProgressStep::Range, 0, 70000, 50},    {ProgressStep::Pos, 90000, 0, 70000},
        {ProgressStep::Range, 10, 20, 10 + 10}, {ProgressStep::Offset, -100, 0, 10},
        {ProgressStep::Range, 0, INT_MAX, 10},  {ProgressStep::Pos, INT_MAX, 0, INT_MAX},
    };
    // Each bar goes through the whole list from its initial state, so the bars must not share a
    // range or position.
    for (int id : {ui::IDC_ITEM_PROGRESS, ui::IDC_OVERALL_PROGRESS}) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const ProgressStep& s = steps[i];
            if (s.op == ProgressStep::Range)
                view.SetRange(id, s.a, s.b);
            else if (s.op == ProgressStep::Pos)
                view.SetPos(id, s.a);
            else
                view.OffsetPos(id, s.a);
            EXPECT_EQ(view.GetPos(id), s.expectedPos) << "id " << id << ", step " << i;
        }
    }
    auto* bar = As<ui::qtview::BlockProgress>(ui::IDC_ITEM_PROGRESS);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Upper(), INT_MAX);
}

TEST_F(QtViewTest, AProgressBarFillsWithBlocksUpToItsPosition) {
    view.SetVisible(ui::IDC_ITEM_PROGRESS, true);
    QWidget* bar = W(ui::IDC_ITEM_PROGRESS);
    const QColor highlight = bar->palette().color(QPalette::Highlight);
    // Counts the pixels along the middle row that have exactly the highlight colour, so the gaps
    // between blocks are left out.
    auto filledColumns = [&] {
        QImage shot = bar->grab().toImage();
        int filled = 0;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, shot.height() / 2) == highlight)
                ++filled;
        return filled;
    };
    view.SetRange(ui::IDC_ITEM_PROGRESS, 0, 100);
    view.SetPos(ui::IDC_ITEM_PROGRESS, 0);
    EXPECT_EQ(filledColumns(), 0);
    view.SetPos(ui::IDC_ITEM_PROGRESS, 50);
    // Kept as a measure for the full bar, since the pixel counts depend on the font's base units
    // and on the block size.
    const int half = filledColumns();
    view.SetPos(ui::IDC_ITEM_PROGRESS, 100);
    const int full = filledColumns();
    EXPECT_GT(half, 0);
    // Asks for more than one and a half times the half-way count, not for exactly double: with 60
    // columns at half, the full bar must pass 90.
    EXPECT_GT(full, half + half / 2);
    EXPECT_LT(full, bar->width()) << "blocks have gaps";
}

}  // namespace

// A folder the core builds with backslashes (a script's folder list names usr\share\games\...)
// shows as a Linux user spells it; what the user then types, either way, comes back as typed.
TEST_F(QtViewTest, TheFolderBoxShowsALinuxPathAndGivesBackWhatIsTyped) {
    auto* edit = As<QLineEdit>(ui::IDC_FOLDER_EDIT);
    ASSERT_NE(edit, nullptr);
    // Mixes both separators: the slash in front stays and the backslashes are turned.
    view.SetText(ui::IDC_FOLDER_EDIT, "/usr\\share\\games\\openarena\\");
    EXPECT_EQ(edit->text(), QStringLiteral("/usr/share/games/openarena/"));
    // Here the view returns the converted path and not the string it was given, unlike the labels,
    // which return their text byte for byte.
    EXPECT_EQ(view.GetText(ui::IDC_FOLDER_EDIT), "/usr/share/games/openarena/");
    // Changes the widget directly, past the view's SetText, as typing would; backslashes entered
    // this way are not converted on the way out.
    edit->setText(QStringLiteral("\\tmp\\games\\"));
    EXPECT_EQ(view.GetText(ui::IDC_FOLDER_EDIT), "\\tmp\\games\\");
}
