// The Qt view's message boxes and file chooser, answered through the active modal window as a
// user answers them, and a worker thread's calls carried to the UI thread, also while a box is
// open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <ostream>
#include <thread>

#include "qt_test_util.h"
#include "support/test_support.h"

namespace {

using qt_test::App;
using qt_test::RecordingEvents;
using qt_test::RunWith;
using qt_test::WhenModal;

// Members are built in the order written and destroyed in reverse, so events, which is built on
// view, goes before it. Keep the order when adding members.
class QtBoxes : public testing::Test {
  protected:
    QApplication& app = App();  // before the view
    ui::QtView view;
    RecordingEvents events{view};
};

// ---- message boxes ----

enum class Answer { Enter, Escape, CloseBox, ClickYes, ClickNo, ClickCancel, ClickOk };

// One row of the table: type is the flag word handed to ShowMessage and expected the ui::id value
// it must return. The last three fields say how the same flags must appear on the Qt box.
struct BoxCase {
    const char* name;
    unsigned type;
    Answer answer;
    int expected;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// What the box showed, copied while it was open, because the checks run only after ShowMessage has
// returned. The starting values of defaultButton and ownedByDialog match no case, so a box that
// never came up cannot pass.
struct Seen {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool ownedByDialog = false;
};

// Answers through key and mouse events or by closing the window, rather than by setting a result,
// so the box's own choice of default and escape button is tested too.
void AnswerBox(QMessageBox* box, Answer answer) {
    auto click = [box](QMessageBox::StandardButton b) {
        QAbstractButton* button = box->button(b);
        // A failed assertion returns from this lambda only, which is enough to keep the null
        // button from being clicked.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    switch (answer) {
        case Answer::Enter:
            // The key goes to the box, not to a button, so the default button decides the answer.
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::CloseBox:
            // Closing counts as the escape button. Qt takes Cancel for that where there is one, or
            // the sole button of a box that has just one.
            box->close();
            break;
        case Answer::ClickYes:
            click(QMessageBox::Yes);
            break;
        case Answer::ClickNo:
            click(QMessageBox::No);
            break;
        case Answer::ClickCancel:
            click(QMessageBox::Cancel);
            break;
        case Answer::ClickOk:
            click(QMessageBox::Ok);
            break;
    }
}

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class QtBoxCases : public QtBoxes, public testing::WithParamInterface<BoxCase> {};

TEST_P(QtBoxCases, ShowCaptionIconButtonsAndDefaultAndGiveWindowsAnswers) {
    const BoxCase& c = GetParam();
    Seen seen;
    // Set up before ShowMessage is called, since that call does not return until somebody answers
    // the box.
    auto watch = WhenModal<QMessageBox>([&](QMessageBox* box) {
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->standardButtons(),
                box->standardButton(box->defaultButton()),
                box->parentWidget() == view.Window()};
        AnswerBox(box, c.answer);
    });
    int result = 0;
    RunWith(view, events, [&] {
        result = view.ShowMessage("The path specified is not correct.", "Alert", c.type);
    });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(seen.caption, QStringLiteral("Alert"));
    EXPECT_EQ(seen.text, QStringLiteral("The path specified is not correct."));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_TRUE(seen.ownedByDialog);
}

// DefButton3 makes the third of Yes, No and Cancel the default, so Enter answers Cancel and does
// not stop anything by accident.
constexpr unsigned kQuestion = ui::mb::YesNoCancel | ui::mb::IconExclamation | ui::mb::DefButton3;
const QMessageBox::StandardButtons kYesNoCancel =
    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;

// Escape, the close box and a click on Cancel must all give the same ui::id::Cancel. The last row
// leaves out the icon and default flags: the box then has no icon, and Enter takes the first
// button, Yes.
INSTANTIATE_TEST_SUITE_P(
    Table, QtBoxCases,
    testing::Values(BoxCase{"ErrorOkEnter", ui::mb::Ok | ui::mb::IconError, Answer::Enter,
                            ui::id::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
                    BoxCase{"ErrorOkEscape", ui::mb::Ok | ui::mb::IconError, Answer::Escape,
                            ui::id::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
                    BoxCase{"WarningOkClick", ui::mb::Ok | ui::mb::IconExclamation, Answer::ClickOk,
                            ui::id::Ok, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
                    BoxCase{"QuestionEnterTakesCancel", kQuestion, Answer::Enter, ui::id::Cancel,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionEscape", kQuestion, Answer::Escape, ui::id::Cancel,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionCloseBox", kQuestion, Answer::CloseBox, ui::id::Cancel,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionYes", kQuestion, Answer::ClickYes, ui::id::Yes,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionNo", kQuestion, Answer::ClickNo, ui::id::No,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionCancel", kQuestion, Answer::ClickCancel, ui::id::Cancel,
                            QMessageBox::Warning, kYesNoCancel, QMessageBox::Cancel},
                    BoxCase{"QuestionFirstDefault", ui::mb::YesNoCancel, Answer::Enter, ui::id::Yes,
                            QMessageBox::NoIcon, kYesNoCancel, QMessageBox::Yes}),
    [](const testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

TEST_F(QtBoxes, ABoxBeforeTheDialogShowsStandsAloneAndKeepsItsText) {
    // Starts as a non-null pointer, so finding null below proves that the watcher ran and saw a
    // box without a parent.
    QWidget* parent = view.Window();
    QString text;
    auto watch = WhenModal<QMessageBox>([&](QMessageBox* box) {
        parent = box->parentWidget();
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Called outside RunWith, so the dialog is not showing yet and cannot own the box.
    const int result =
        view.ShowMessage("Failure processing install script.\n\nThe installer cannot continue.",
                         "Failure", ui::mb::Ok | ui::mb::IconError);
    EXPECT_EQ(result, ui::id::Ok);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(text, QStringLiteral(
                        "Failure processing install script.\n\nThe installer cannot continue."));
    // The box must leave no modal window behind that would block the dialog opened later.
    EXPECT_EQ(App().activeModalWidget(), nullptr);
}

// ---- the file chooser ----

class QtChooser : public QtBoxes {
  protected:
    testing_support::ScratchDir scratch;
    // Uses scratch in its initialiser, so it must stay declared after it.
    std::string folder = scratch / "Games/Quake3";
    // Gives the FileThatExists case a real file, and both cases a folder that the chooser accepts.
    QtChooser() { testing_support::WriteFile(folder + "/baseq3/pak0.pk3", "pk3"); }

    // Types name into the chooser's file name box and presses Enter, as a user does.
    static void TypeAndEnter(QFileDialog* chooser, const std::string& name) {
        // This is the object name inside Qt's own file dialog. A native chooser of the platform
        // has no such child, and the assertion below would then end the helper.
        auto* edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // The whole name at once: typed key by key, the chooser's completer would step through
        // the folders on the way.
        edit->setText(QString::fromStdString(name));
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

// What is typed and what must come back are kept apart, since the returned path may be written
// differently from the typed one.
struct ChooserCase {
    const char* name;
    const char* typed;   // below the scratch folder
    const char* folder;  // below the scratch folder
    const char* file;
};

void PrintTo(const ChooserCase& c, std::ostream* os) {
    *os << c.name;
}

class QtChooserCases : public QtChooser, public testing::WithParamInterface<ChooserCase> {};

TEST_P(QtChooserCases, ReturnsThePathAndWhereItsFileNameStarts) {
    QString title;
    bool acceptMode = false;
    auto watch = WhenModal<QFileDialog>([&](QFileDialog* chooser) {
        title = chooser->windowTitle();
        // AnyFile lets the user name a file that does not exist yet, which the NewFileName case
        // depends on.
        acceptMode = chooser->acceptMode() == QFileDialog::AcceptOpen &&
                     chooser->fileMode() == QFileDialog::AnyFile;
        TypeAndEnter(chooser, scratch / GetParam().typed);
    });
    ui::ChosenFile chosen;
    bool ok = false;
    RunWith(view, events, [&] { ok = view.ChooseFile("Locate Quake3 folder ...", chosen); });
    // When the chooser was not accepted, chosen holds nothing worth comparing, so the test stops.
    ASSERT_TRUE(ok);
    EXPECT_EQ(title, QStringLiteral("Locate Quake3 folder ..."));
    EXPECT_TRUE(acceptMode);
    // cleanPath drops a trailing slash, so one is added back. The file name starts right after it:
    // for Games/Quake3/readme.txt, the part before fileOffset ends in Quake3/.
    const std::string expectedFolder =
        QDir::cleanPath(QString::fromStdString(scratch / GetParam().folder)).toStdString() + "/";
    EXPECT_EQ(chosen.path, expectedFolder + GetParam().file);
    ASSERT_LE(chosen.fileOffset, chosen.path.size());
    EXPECT_EQ(chosen.path.substr(0, chosen.fileOffset), expectedFolder);
}

// The second case types a detour through .. and expects the path back without it.
INSTANTIATE_TEST_SUITE_P(
    Table, QtChooserCases,
    testing::Values(ChooserCase{"NewFileName", "Games/Quake3/readme.txt", "Games/Quake3",
                                "readme.txt"},
                    ChooserCase{"FileThatExists", "Games/Quake3/baseq3/../baseq3/pak0.pk3",
                                "Games/Quake3/baseq3", "pak0.pk3"}),
    [](const testing::TestParamInfo<ChooserCase>& p) { return std::string(p.param.name); });

TEST_F(QtChooser, CancelLeavesTheResultUntouched) {
    auto watch = WhenModal<QFileDialog>(
        [](QFileDialog* chooser) { QTest::keyClick(chooser, Qt::Key_Escape); });
    // Recognisable values, and ok starts as true, so that both a write to chosen and a missing
    // false result show up.
    ui::ChosenFile chosen{"unchanged", 3};
    bool ok = true;
    RunWith(view, events, [&] { ok = view.ChooseFile("Locate Quake3 folder ...", chosen); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(chosen.path, "unchanged");
    EXPECT_EQ(chosen.fileOffset, 3u);
    EXPECT_TRUE(events.commands.empty());
    EXPECT_EQ(events.cancels, 0) << "Escape in the chooser is not the dialog's cancel";
}

TEST_F(QtChooser, ANameInAMissingFolderIsRefusedAndTheChooserStaysOpen) {
    bool warned = false, stillOpen = false;
    auto watch = WhenModal<QFileDialog>([&](QFileDialog* chooser) {
        // The warning opens on top of the chooser during TypeAndEnter, so its watcher has to be in
        // place first.
        auto warningWatch = WhenModal<QMessageBox>([&](QMessageBox* warning) {
            warned = true;
            QTest::keyClick(warning, Qt::Key_Return);
        });
        TypeAndEnter(chooser, scratch / "Games/Missing/readme.txt");
        // Reached only after the warning has been answered, so the chooser must be the active
        // modal window again.
        stillOpen = chooser->isVisible() && App().activeModalWidget() == chooser;
        // The refused name leaves the chooser open; without this, ChooseFile would keep waiting
        // and the test would not end.
        chooser->reject();
    });
    ui::ChosenFile chosen;
    bool ok = true;
    RunWith(view, events, [&] { ok = view.ChooseFile("Locate Quake3 folder ...", chosen); });
    EXPECT_TRUE(warned);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(ok);
}

// ---- a worker thread ----

TEST_F(QtBoxes, AWorkersCallsAreAppliedOnTheUiThreadAndWaitedFor) {
    // Set on the UI thread before the worker exists, for the worker to read back.
    view.SetCheck(ui::IDC_FTP_CHECK, 1);
    std::atomic<bool> done{false};
    // Plain variables are enough: the worker writes them, and this thread reads them only after
    // join(). Only done is polled while the worker runs, so only done is atomic.
    int check = -1, pos = -1, lines = -1;
    std::string label;
    RunWith(view, events, [&] {
        std::thread worker([&] {
            view.SetRange(ui::IDC_OVERALL_PROGRESS, 0, 2000);
            for (int i = 0; i < 1000; ++i)
                view.OffsetPos(ui::IDC_OVERALL_PROGRESS, 1);
            // The bar starts at 0 and 1000 steps stay inside the range of 2000, so any lost step
            // shows as a smaller number.
            pos = view.GetPos(ui::IDC_OVERALL_PROGRESS);
            view.SetText(ui::IDC_OVERALL_LABEL, "Copying files...");
            label = view.GetText(ui::IDC_OVERALL_LABEL);
            view.ReplaceSel(ui::IDC_TEXTFILE_EDIT, "one\r\ntwo\r\n");
            lines = view.GetLineCount(ui::IDC_TEXTFILE_EDIT);
            check = view.GetCheck(ui::IDC_FTP_CHECK);
            view.SetVisible(ui::IDC_OVERALL_PROGRESS, true);
            view.Redraw();
            done = true;
        });
        // The worker's calls wait for this thread to handle them, so events must be pumped before
        // joining. Joining first would leave both threads waiting for each other.
        EXPECT_TRUE(qt_test::PumpUntil([&] { return done.load(); }, 20000));
        worker.join();
    });
    EXPECT_EQ(pos, 1000);
    EXPECT_EQ(label, "Copying files...");
    // Two lines ended by CR LF, plus the empty line after the last break.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(check, 1);
    EXPECT_TRUE(view.IsVisible(ui::IDC_OVERALL_PROGRESS));
    EXPECT_EQ(qobject_cast<QLabel*>(view.Widget(ui::IDC_OVERALL_LABEL))->text(),
              QStringLiteral("Copying files..."));
}

TEST_F(QtBoxes, AWorkersChangeIsAppliedWhileTheExitQuestionIsOpen) {
    // Declared out here because it is started inside the watcher but joined after RunWith.
    std::thread worker;
    std::atomic<bool> workerReturned{false};
    bool boxOpenWhenWorkerReturned = false;
    QString labelWhileOpen;
    int answer = 0;
    // The question is asked from within the handler of the button click, so the box runs its own
    // event loop inside the dialog's.
    events.onCommand = [&](int id) {
        if (id == ui::IDC_EXIT_BUTTON)
            answer = view.ShowMessage("Stop the installation?", "Alert", kQuestion);
    };
    auto watch = WhenModal<QMessageBox>([&](QMessageBox* box) {
        worker = std::thread([&] {
            view.SetText(ui::IDC_ITEM_LABEL, "Downloading maps\\x.bsp");
            view.SetPos(ui::IDC_ITEM_PROGRESS, 42);
            workerReturned = true;
        });
        // Keeps the box open until both calls have come back; Escape is pressed only afterwards.
        // The worker can therefore return only if its calls are handled under the open box.
        EXPECT_TRUE(qt_test::PumpUntil([&] { return workerReturned.load(); }, 20000));
        boxOpenWhenWorkerReturned = box->isVisible() && App().activeModalWidget() == box;
        labelWhileOpen = qobject_cast<QLabel*>(view.Widget(ui::IDC_ITEM_LABEL))->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    RunWith(view, events, [&] {
        QWidget* exit = view.Widget(ui::IDC_EXIT_BUTTON);
        QTest::mouseClick(exit, Qt::LeftButton);
    });
    // If the box never opened, no thread was started and join() would throw. A started thread must
    // be joined, since destroying it unjoined ends the program.
    if (worker.joinable())
        worker.join();
    EXPECT_TRUE(workerReturned);
    EXPECT_TRUE(boxOpenWhenWorkerReturned);
    EXPECT_EQ(labelWhileOpen, QStringLiteral("Downloading maps\\x.bsp"));
    EXPECT_EQ(view.GetPos(ui::IDC_ITEM_PROGRESS), 42);
    EXPECT_EQ(answer, ui::id::Cancel);
    // One click gives one command, and the Escape that closed the box adds none.
    EXPECT_EQ(events.commands, (std::vector<int>{ui::IDC_EXIT_BUTTON}));
}

}  // namespace
