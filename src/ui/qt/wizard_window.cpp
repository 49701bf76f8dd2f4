/*
 * Builds the dialog from the control table and turns clicks, Enter, Escape and the close box into
 * calls on the attached event handlers. The constructor measures the font, creates one widget for
 * each template entry and keeps it under its id in m_entries, which the text, check and progress
 * methods then work on. An entry's kind and style decide both the Qt class made in Create and the
 * class those methods cast to, so the two must change together. Input ends in Command or Cancel,
 * and both pass through Dispatch to the relay. Message boxes and the file chooser run their own
 * modal loops and return plain values.
 */
#include "ui/qt/wizard_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <utility>

#include "platform/host.h"
#include "ui/control_rules.h"
#include "ui/qt/control_widgets.h"

namespace ui::qtview {
namespace {

using res::Kind;

// The length is passed along, so a zero byte inside the text does not cut it short. Bytes that are
// not valid UTF-8 become replacement characters and do not survive a trip back through ToBytes.
QString FromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToBytes(const QString& s) {
    QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// What a control shows for its text: a CR LF line break becomes Qt's LF; a CR on its own breaks
// nothing and shows nothing. (So a break split over two appends shows once, as one.)
QString Shown(const std::string& s) {
    QString text = FromBytes(s);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Static texts take '&' as the prefix of a mnemonic, as Windows statics do: "&&" shows one
// ampersand, a single one shows nothing.
QString WithoutPrefixes(const QString& s) {
    // Pairs are taken from the left: "A && &B" gives "A & B", and "&&&" gives one ampersand, since
    // the third stands alone. The bound check lets a trailing '&' simply drop out.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&'))
                out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

bool IsButtonKind(Kind k) {
    return k == Kind::PushButton || k == Kind::DefPushButton || k == Kind::RadioButton ||
           k == Kind::CheckBox;
}

// Tells the two edit widgets apart: QPlainTextEdit when true, QLineEdit when false. Create and
// each cast on an Edit entry must ask the same question, because static_cast checks nothing.
bool IsMultiline(const res::ControlDef& def) {
    return (def.style & res::style::EsMultiline) != 0;
}

// The file chooser: any file name, but only inside a folder that exists.
class FolderChooser : public QFileDialog {
  public:
    FolderChooser(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        // The folder check sits in accept(), which a native dialog would not be bound to go
        // through.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::DontResolveSymlinks, true);
        // AnyFile also takes the name of a file that does not exist yet; the folder is checked
        // separately in accept().
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    // Returning without the base call keeps the chooser open, so the user can correct the path.
    // For "/a/b/new.bin" the folder tested is "/a/b". A path that is itself a folder skips the
    // test and is left to QFileDialog.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            QFileInfo chosen(files.first());
            if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\nThe folder does not exist.\nCheck the "
                                                    "path and try again.")
                                         .arg(chosen.absolutePath()));
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

WizardWindow::WizardWindow() : QDialog(nullptr) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    // The font comes before the measuring below, because every pixel position is derived from it;
    // changing it later would leave the texts out of step with the fixed rectangles.
    setFont(QApplication::font());
    QFontMetrics metrics(font());
    m_units = BaseUnitsFromFont(metrics.horizontalAdvance(QStringLiteral(
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                                metrics.height());
    if (m_units.x <= 0 || m_units.y <= 0)
        m_units = BaseUnits{6, 13};  // no usable font: the units of "MS Sans Serif" 8 at 96 dpi
    setFixedSize(ToPixelsX(res::kDialogWidth, m_units), ToPixelsY(res::kDialogHeight, m_units));

    // Loaded before the controls are created, since Create takes the picture for the Icon control
    // from m_icons.
    m_icons = LoadIconImages();
    setWindowIcon(MakeWindowIcon(m_icons));

    // Chains each tab stop to the one before it, so Tab follows the template's order and controls
    // without the style are left out.
    QWidget* previousStop = nullptr;
    for (const res::ControlDef& def : res::Controls()) {
        QWidget* w = Create(def);
        PixelRect r = ToPixels(def.x, def.y, def.cx, def.cy, m_units);
        w->setGeometry(r.x, r.y, r.width, r.height);
        w->setObjectName(QString::fromLatin1(def.member != nullptr ? def.member : "icon"));
        const bool tabStop = (def.style & res::style::TabStop) != 0;
        // Set for both cases to override the Qt class's own default, so that a control without the
        // tab stop style takes no focus from a click either.
        w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if (tabStop) {
            if (previousStop != nullptr)
                QWidget::setTabOrder(previousStop, w);
            previousStop = w;
        }
        // An explicit hide lasts when the dialog itself is shown later; without it the child would
        // appear along with its parent.
        if (!def.visible)
            w->hide();
        if (!def.enabled)
            w->setEnabled(false);
        // The filter sees a key before the control does, so Enter and Escape work the same
        // wherever the focus is.
        w->installEventFilter(this);
        // The entry keeps a pointer into the control table, so that table must outlive the window.
        // The stored text starts empty.
        m_entries[def.id] = Entry{&def, w, {}};
    }
    // Group boxes only frame the controls inside them: below everything, and transparent to the
    // mouse.
    for (auto& [id, e] : m_entries)
        if (e.def->kind == Kind::GroupBox)
            e.widget->lower();
}

// The window is the parent of each widget made here and deletes it; the entries only borrow the
// pointers.
QWidget* WizardWindow::Create(const res::ControlDef& def) {
    const int id = def.id;
    switch (def.kind) {
        case Kind::PushButton:
        case Kind::DefPushButton: {
            auto* b = new QPushButton(this);
            b->setAutoDefault(true);
            b->setDefault(def.kind == Kind::DefPushButton);
            // The id is captured by value, as the local variable is gone by the time of a click.
            // The same signal fires for PressDefault's click().
            connect(b, &QPushButton::clicked, this, [this, id] { Command(id); });
            return b;
        }
        case Kind::RadioButton: {
            auto* b = new AutoRadio(this);
            connect(b, &QAbstractButton::clicked, this, [this, id] { Command(id); });
            return b;
        }
        case Kind::CheckBox: {
            auto* b = new AutoCheck(this, (def.style & res::style::BsMultiline) != 0);
            connect(b, &QAbstractButton::clicked, this, [this, id] { Command(id); });
            return b;
        }
        case Kind::GroupBox: {
            auto* g = new QGroupBox(this);
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            return g;
        }
        case Kind::Label: {
            auto* l = new QLabel(this);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return l;
        }
        case Kind::Picture:
            return new PictureWidget(this, LoadBitmap(def.image),
                                     (def.style & res::style::Border) != 0,
                                     (def.style & res::style::SsSunken) != 0);
        case Kind::Icon:
            // A static icon shows the icon at the system's large size, 32 pixels.
            return new PictureWidget(this, BestIconImage(m_icons, 32), false, false);
        case Kind::Edit:
            if (IsMultiline(def)) {
                auto* e = new QPlainTextEdit(this);
                e->setReadOnly((def.style & res::style::EsReadOnly) != 0);
                // Set after setReadOnly, which changes these flags itself. They allow selecting
                // but not editing, so the user cannot alter the text and GetText can rely on the
                // stored copy.
                e->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
                e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                e->setVerticalScrollBarPolicy((def.style & res::style::VScroll) != 0
                                                  ? Qt::ScrollBarAlwaysOn
                                                  : Qt::ScrollBarAlwaysOff);
                e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                e->setTabChangesFocus(true);
                // A read-only edit box has the dialog's colour behind its text.
                QPalette p = e->palette();
                p.setColor(QPalette::Base, p.color(QPalette::Window));
                e->setPalette(p);
                return e;
            } else {
                auto* e = new QLineEdit(this);
                e->setFrame((def.style & res::style::Border) != 0);
                return e;
            }
        case Kind::Progress:
            return new BlockProgress(this, (def.style & res::style::Border) != 0);
    }
    // A kind without a case above still gets a plain widget, because the constructor uses the
    // result without a null check.
    return new QWidget(this);
}

// The pointer stays valid for the window's life: map nodes do not move and no entry is erased. An
// unknown id gives nullptr.
WizardWindow::Entry* WizardWindow::Find(int id) {
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

void WizardWindow::FocusFirstTabStop() {
    for (const res::ControlDef& def : res::Controls()) {
        // isVisibleTo asks whether the control would show once the dialog does, so this also works
        // while the dialog is still hidden; isVisible would then be false for every control.
        QWidget* w = m_entries[def.id].widget;
        if ((def.style & res::style::TabStop) != 0 && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// ---- texts and states ----

void WizardWindow::SetText(Entry& e, const std::string& raw) {
    // Kept with its CR LF breaks and '&' prefixes, because the widget receives a converted copy. A
    // kind that shows no text still stores it here.
    e.text = raw;
    // The folder box shows its path as the host spells it (a path typed either way works). The
    // captions keep the worker's text: they name files without their folders.
    const std::string text = e.def->id == IDC_FOLDER_EDIT ? plat::DisplayPath(raw) : raw;
    QWidget* w = e.widget;
    const Kind kind = e.def->kind;
    if (IsButtonKind(kind)) {
        static_cast<QAbstractButton*>(w)->setText(Shown(text));
    } else if (kind == Kind::GroupBox) {
        static_cast<QGroupBox*>(w)->setTitle(Shown(text));
    } else if (kind == Kind::Label) {
        static_cast<QLabel*>(w)->setText(WithoutPrefixes(Shown(text)));
    } else if (kind == Kind::Edit) {
        if (IsMultiline(*e.def))
            static_cast<QPlainTextEdit*>(w)->setPlainText(Shown(text));
        else
            static_cast<QLineEdit*>(w)->setText(FromBytes(text));
    }
}

// The folder box answers from the widget, so after SetText it returns the path in the host's
// spelling, not the raw one. The other kinds return the stored bytes.
std::string WizardWindow::GetText(Entry& e) {
    if (e.def->kind == Kind::Edit && !IsMultiline(*e.def))
        return ToBytes(static_cast<QLineEdit*>(e.widget)->text());  // the user types here
    return e.text;
}

// Any nonzero state counts as checked. Commands hang on the clicked signal, which setChecked does
// not emit, so a change made here does not call OnCommand.
void WizardWindow::SetCheck(Entry& e, int state) {
    if (e.def->kind == Kind::RadioButton || e.def->kind == Kind::CheckBox)
        static_cast<QAbstractButton*>(e.widget)->setChecked(state != 0);
}

int WizardWindow::GetCheck(Entry& e) {
    if (e.def->kind == Kind::RadioButton || e.def->kind == Kind::CheckBox)
        return static_cast<QAbstractButton*>(e.widget)->isChecked() ? 1 : 0;
    return 0;
}

void WizardWindow::ReplaceSel(Entry& e, const std::string& text) {
    if (e.def->kind != Kind::Edit)
        return;
    if (IsMultiline(*e.def)) {
        // The stored text grows in step with the widget. If "a\r" and "\nb" arrive separately, it
        // still holds one whole CR LF for GetLineCount to find.
        e.text += text;
        auto* edit = static_cast<QPlainTextEdit*>(e.widget);
        // The user may have selected text or moved the caret; going to the end first clears the
        // selection, so the insert cannot overwrite or split earlier text.
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(Shown(text));
    } else {
        // Replaces the selection, if there is one. The entry's stored text is left alone, since
        // GetText reads this box directly.
        static_cast<QLineEdit*>(e.widget)->insert(FromBytes(text));
    }
}

int WizardWindow::GetLineCount(Entry& e) {
    return LineCount(GetText(e));
}

void WizardWindow::SetRange(Entry& e, int lower, int upper) {
    if (e.def->kind == Kind::Progress)
        static_cast<BlockProgress*>(e.widget)->SetRange(lower, upper);
}

void WizardWindow::SetPos(Entry& e, int pos) {
    if (e.def->kind == Kind::Progress)
        static_cast<BlockProgress*>(e.widget)->SetPos(pos);
}

void WizardWindow::OffsetPos(Entry& e, int delta) {
    if (e.def->kind == Kind::Progress) {
        auto* bar = static_cast<BlockProgress*>(e.widget);
        // Works from the bar's current position, so positions set earlier must already have been
        // applied.
        bar->SetPos(bar->Pos() + delta);
    }
}

int WizardWindow::GetPos(Entry& e) {
    return e.def->kind == Kind::Progress ? static_cast<BlockProgress*>(e.widget)->Pos() : 0;
}

// ---- message boxes and the file chooser ----

int WizardWindow::Message(const std::string& text, const std::string& caption, unsigned type) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & mb::IconMask) {
        case mb::IconError:
            icon = QMessageBox::Critical;
            break;
        case mb::IconExclamation:
            icon = QMessageBox::Warning;
            break;
        case 0x20:
            icon = QMessageBox::Question;
            break;
        case 0x40:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    // The box belongs to the dialog once the dialog is on screen; before that it stands alone.
    QMessageBox box(icon, Shown(caption), Shown(text), QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered as
    // such.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);

    // Pairs each button with the answer to return; the order matters, because the default button
    // is chosen by index.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    if ((type & mb::ButtonMask) == mb::YesNoCancel) {
        buttons = {{box.addButton(QMessageBox::Yes), id::Yes},
                   {box.addButton(QMessageBox::No), id::No},
                   {box.addButton(QMessageBox::Cancel), id::Cancel}};
        box.setEscapeButton(buttons[2].first);
    } else {
        // Any button set other than Yes/No/Cancel ends up here with OK alone, which also answers
        // Escape.
        buttons = {{box.addButton(QMessageBox::Ok), id::Ok}};
        box.setEscapeButton(buttons[0].first);
    }
    // Windows numbers the default button from bit 8 up: 0x100 gives index 1, which is No in a
    // Yes/No/Cancel box. With OK alone that index is out of range and falls back to 0.
    size_t defIndex = (type & mb::DefMask) >> 8;
    if (defIndex >= buttons.size())
        defIndex = 0;
    box.setDefaultButton(static_cast<QPushButton*>(buttons[defIndex].first));
    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : buttons)
        if (button == clicked)
            return answer;
    // Reached when the box ended without one of its buttons, for example when its loop was ended
    // from outside.
    return (type & mb::ButtonMask) == mb::YesNoCancel ? id::Cancel : id::Ok;
}

bool WizardWindow::Choose(const std::string& title, ChosenFile& chosen) {
    FolderChooser chooser(isVisible() ? this : nullptr, FromBytes(title));
    chooser.setWindowModality(Qt::ApplicationModal);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    const QStringList files = chooser.selectedFiles();
    if (files.isEmpty())
        return false;
    std::string path = ToBytes(files.first());
    size_t slash = path.rfind('/');
    chosen.path = path;
    // A byte offset into the UTF-8 path, not a character count. For "/tmp/a.bin" the last slash is
    // at 4, so the offset is 5, where "a.bin" starts.
    chosen.fileOffset = slash == std::string::npos ? 0 : slash + 1;
    return true;
}

// ---- keyboard, mouse and the window's close box ----

template <class F>
void WizardWindow::Dispatch(F&& f) {
    // The second function ends the modal loop when a handler throws, so the exception waits for
    // TakeFailure instead of passing through Qt's event code.
    m_relay.Dispatch(std::forward<F>(f), [this] { done(0); });
}

void WizardWindow::Command(int id) {
    Dispatch([id](DialogEvents& events) { events.OnCommand(id); });
}

void WizardWindow::Cancel() {
    Dispatch([](DialogEvents& events) { events.OnCancel(); });
}

// The base version is not called, as it would close the dialog. End and the relay use done(0),
// which does not come through here.
void WizardWindow::reject() {
    Cancel();
}

void WizardWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the dialog stays; the cancel command decides
    Cancel();
}

void WizardWindow::PressDefault() {
    // A focused push button is the default one while it has the focus; otherwise Next is.
    auto* target = qobject_cast<QPushButton*>(focusWidget());
    // With the focus in the folder box the cast gives nullptr, so Next is chosen; a focused button
    // that is hidden or disabled gives way to Next too.
    if (target == nullptr || !target->isVisibleTo(this) || !target->isEnabled())
        target = static_cast<QPushButton*>(m_entries[IDC_NEXT_BUTTON].widget);
    // Next itself may be hidden or disabled, and then Enter does nothing. The visibility test is
    // needed because click() only refuses disabled buttons.
    if (target->isVisibleTo(this) && target->isEnabled())
        target->click();
}

bool WizardWindow::HandleKey(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier, so that one is ignored; with Shift, Ctrl
    // or Alt held the key goes on to its usual handling.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
        case Qt::Key_Escape:
            Cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PressDefault();
            // Handled even when no button was pressed; otherwise QDialog would look for a default
            // button of its own to click.
            return true;
        default:
            return false;
    }
}

void WizardWindow::keyPressEvent(QKeyEvent* event) {
    // Catches keys that reach the dialog itself, such as when no control has the focus.
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

bool WizardWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because only then is the cast valid. Returning true stops the event
    // before the control sees it.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace ui::qtview
