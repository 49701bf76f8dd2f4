/*
 * Shows the wizard as terminal screens and turns keys into wizard events. Calls from the wizard
 * reach the UI thread through loop.Call and change plain fields of Impl, which the next Turn draws
 * afresh. Keys go the other way, from Turn through OnKey to the prompt, the box or the dialog, and
 * from there through the relay to WizardEvents. Boxes and the folder prompt are modal by running
 * Turn in a nested loop until they are answered. RunWizard ties this together: it takes the
 * terminal, prepares, turns until the wizard ends and gives the terminal back.
 */
#include "ui/terminal/terminal_view.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cwctype>
#include <exception>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/pause_gate.h"
#include "res/dialog_template.h"
#include "ui/controls.h"
#include "ui/event_relay.h"
#include "ui/terminal/drawing.h"
#include "ui/terminal/folder_chooser.h"
#include "ui/terminal/line_editor.h"
#include "ui/terminal/terminal_loop.h"
#include "ui/terminal/terminal_text.h"

namespace ui {

using terminal::ControlLook;
using terminal::Key;
using terminal::Narrow;
using terminal::Widen;

namespace {

bool IsButton(res::Kind k) {
    return k == res::Kind::PushButton || k == res::Kind::DefPushButton;
}

// BoxKey also takes the first letter of these names as a shortcut, so the buttons of one box need
// names that start differently.
const wchar_t* ButtonName(int answer) {
    switch (answer) {
        case id::Yes:
            return L"Yes";
        case id::No:
            return L"No";
        case id::Cancel:
            return L"Cancel";
        default:
            return L"OK";
    }
}

// The controls every screen shows: the side strip, the icon, Next and Exit.
bool OnEveryScreen(int id) {
    return id == IDC_SIDE_PICTURE || id == IDC_ICON || id == IDC_NEXT_BUTTON ||
           id == IDC_EXIT_BUTTON;
}

constexpr const wchar_t* kDetailsHint = L"Press D to see what failed.";

}  // namespace

// The view's whole state. Apart from the loop and interruptAsked, the fields have no lock: they
// belong to the UI thread, and the public methods reach them from other threads by way of
// loop.Call.
struct TerminalView::Impl {
    explicit Impl(std::function<void()> onInterrupt) : interrupted(std::move(onInterrupt)) {}

    terminal::TerminalLoop loop;
    std::function<void()> interrupted;
    // Atomic because Interrupt sets it without going through loop.Call; Turn looks at it after
    // each pump.
    std::atomic<bool> interruptAsked{false};
    EventRelay<WizardEvents> relay;
    // Set by the callback handed to the relay. It ends RunWizard's loop, and OnKey gives the
    // dialog no more keys, while an open box or prompt still gets its own.
    bool ending = false;

    // ---- the wizard's screens, UI thread only ----
    enum class Screen { None = 0, Intro = 1, Licence = 2, Folder = 3, Progress = 4, Outcome = 5 };
    // None lasts until a radio button is pressed, and keeps Next disabled on the licence screen.
    enum class Choice { None, Accept, Reject };
    // One caption with its bar. SetPos keeps pos between 0 and upper.
    struct LineState {
        std::string caption;
        int upper = 1;
        int pos = 0;
    };

    std::string title;
    bool shown = false;  // the screens are drawn (the boxes of the preparation come alone)
    Screen screen = Screen::None;
    std::string intro;
    std::string licence;  // its lines, each ended with CR LF
    LicenceScreen licenceTexts;
    Choice choice = Choice::None;
    FolderScreen folderScreen;
    terminal::LineEditor folder;
    Downloads downloads;
    ProgressScreen progress;
    LineState item;
    LineState overall;
    Outcome outcome;
    int focus = 0;
    int firstLine = 0;  // the licence's first line shown

    // One question being asked. It lives on the stack of ShowBox, selected is an index into
    // buttons and not a button id, and answer starts as Cancel so that a loop stopped before any
    // reply counts as Cancel.
    struct Box {
        std::wstring text;
        std::string caption;
        terminal::Mark mark = terminal::Mark::None;
        std::vector<int> buttons;
        size_t selected = 0;
        bool done = false;
        int answer = id::Cancel;
    };
    // The innermost open box, null when there is none. ShowBox puts the former value back before
    // its own Box goes away.
    Box* box = nullptr;

    // Escape sets done alone, Enter sets done and chosen; Browse tells giving up from choosing by
    // that difference.
    struct Prompt {
        std::string title;
        terminal::LineEditor text;
        std::string error;
        bool done = false;
        bool chosen = false;
    };
    Prompt* prompt = nullptr;

    // ---- the loop ----
    // One turn: draws, waits and handles what came; an interruption asked meanwhile ends the
    // program here.
    void Turn() {
        loop.Pump([this] { Draw(); }, [this](const Key& key) { OnKey(key); });
        if (interruptAsked)
            EndInterrupted();
    }

    void EndInterrupted() {
        // A worker waiting inside loop.Call is blocked until the UI thread runs its call, so
        // RunCalls has to go on here. One of those calls may itself leave the progress screen,
        // which the first function tests.
        if (screen == Screen::Progress) {
            // Hold the worker at its next pause point, never inside a write; its calls to the
            // view keep being handled meanwhile.
            plat::PauseGate::Instance().Hold([this] { return screen != Screen::Progress; },
                                             [this] { loop.RunCalls(); });
        }
        interrupted();
    }

    void OnKey(const Key& key) {
        // Comes before the prompt and the box, so Ctrl+C works whatever is open. It only raises
        // the flag; Turn acts on it once the pump has returned.
        if (key.IsCtrlC()) {
            interruptAsked = true;
            return;
        }
        // The order is the reverse of the one Draw paints in: the prompt is on top, then the box,
        // then the dialog.
        if (prompt != nullptr)
            PromptKey(key);
        else if (box != nullptr)
            BoxKey(key);
        else if (shown && !ending)
            DialogKey(key);
    }

    // ---- what shows ----
    bool Visible(int id) const {
        if (screen == Screen::None)
            return false;
        if (OnEveryScreen(id))
            return true;
        // The number of the enumerator selects the controls here, so the values of Screen have to
        // agree with res::ScreenControls.
        const auto ids = res::ScreenControls(static_cast<int>(screen));
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // On the licence screen either radio button enables Next, Reject as well as Accept;
    // LicenceAccepted tells the two apart afterwards.
    bool NextEnabled() const {
        switch (screen) {
            case Screen::Licence:
                return choice != Choice::None;
            case Screen::Progress:
            case Screen::None:
                return false;
            default:
                return true;
        }
    }

    // Used for three things at once: how a control is drawn, whether it can take the focus and
    // whether Press obeys it.
    bool Enabled(int id) const {
        switch (id) {
            case IDC_NEXT_BUTTON:
                return NextEnabled();
            case IDC_EXIT_BUTTON:
                return screen != Screen::Outcome;
            case IDC_DOWNLOAD_CHECK:
                return DownloadBoxEnabled(folderScreen);
            case IDC_FTP_CHECK:
                return FtpBoxEnabled(folderScreen, downloads);
            case IDC_HTTP_CHECK:
                return HttpBoxEnabled(folderScreen, downloads);
            case IDC_CREDIT_LABEL:
            case IDC_ICON:
                return false;
            default:
                return true;
        }
    }

    std::string NextCaption() const {
        switch (screen) {
            case Screen::Folder:
            case Screen::Progress:
                return caption::kFinish;
            case Screen::Outcome:
                return caption::kDone;
            default:
                return caption::kNext;
        }
    }

    // Built anew from the state at each draw, so changing a field is all it takes to change the
    // screen. No control looks focused while a box or prompt is open, since the keys go there.
    ControlLook Look(const res::ControlDef& def) const {
        ControlLook look;
        look.def = &def;
        look.enabled = Enabled(def.id);
        look.focused = def.id == focus && box == nullptr && prompt == nullptr;
        std::string text;
        switch (def.id) {
            case IDC_NEXT_BUTTON:
                text = NextCaption();
                break;
            case IDC_EXIT_BUTTON:
                text = caption::kExit;
                break;
            case IDC_MESSAGE_LABEL:
                text = screen == Screen::Outcome ? outcome.text : intro;
                break;
            case IDC_ACCEPT_RADIO:
                text = licenceTexts.acceptText;
                look.checked = choice == Choice::Accept;
                break;
            case IDC_REJECT_RADIO:
                text = licenceTexts.rejectText;
                look.checked = choice == Choice::Reject;
                break;
            case IDC_FOLDER_INTRO_LABEL:
                text = folderScreen.intro;
                break;
            case IDC_DOWNLOAD_CHECK:
                text = folderScreen.downloadText;
                look.checked = downloads.download;
                break;
            case IDC_FTP_CHECK:
                text = folderScreen.ftpText;
                look.checked = downloads.ftp;
                break;
            case IDC_HTTP_CHECK:
                text = folderScreen.httpText;
                look.checked = downloads.http;
                break;
            case IDC_BROWSE_BUTTON:
                text = caption::kBrowse;
                break;
            case IDC_CREDIT_LABEL:
                text = progress.credit;
                break;
            case IDC_ITEM_LABEL:
                // Only the drawn text goes through DisplayPath; the stored caption stays as it was
                // set, and Caption returns it that way.
                text = plat::DisplayPath(item.caption);
                break;
            case IDC_OVERALL_LABEL:
                text = plat::DisplayPath(overall.caption);
                break;
            case IDC_ITEM_PROGRESS:
                look.upper = item.upper;
                look.pos = item.pos;
                break;
            case IDC_OVERALL_PROGRESS:
                look.upper = overall.upper;
                look.pos = overall.pos;
                break;
            default:
                break;
        }
        look.text = Widen(text);
        return look;
    }

    // ---- focus ----
    bool Focusable(const res::ControlDef& d) const {
        // Buttons can take the focus even when their style has no TabStop; other kinds need it.
        return Visible(d.id) && Enabled(d.id) &&
               ((d.style & res::style::TabStop) != 0 || IsButton(d.kind));
    }

    // A focus on a control that is hidden or disabled now goes to the first control in tab
    // order that can take it: Next, on every screen where it is enabled.
    void FixFocus() {
        const res::ControlDef* def = res::FindControl(focus);
        if (def != nullptr && Focusable(*def))
            return;
        // Stays 0, meaning no focus, when no control can take it.
        focus = 0;
        for (const res::ControlDef& d : res::Controls()) {
            if (Focusable(d)) {
                SetFocus(d.id);
                return;
            }
        }
    }

    // Tries the controls one by one from the focused one, in the direction of step and around the
    // ends. A focus that is not in the list counts as index 0.
    void MoveFocus(int step) {
        const auto controls = res::Controls();
        const int n = static_cast<int>(controls.size());
        int at = 0;
        for (int i = 0; i < n; ++i)
            if (controls[static_cast<size_t>(i)].id == focus)
                at = i;
        // k goes up to n, so the search ends on the starting control, which keeps the focus if it
        // is the only candidate. The double remainder keeps the index from going negative: with n
        // = 10, at = 0 and step = -1, the first try is (-1 % 10 + 10) % 10 = 9.
        for (int k = 1; k <= n; ++k) {
            const res::ControlDef& d = controls[static_cast<size_t>(((at + step * k) % n + n) % n)];
            if (Focusable(d)) {
                SetFocus(d.id);
                return;
            }
        }
        focus = 0;
    }

    void SetFocus(int id) {
        focus = id;
        if (id == IDC_FOLDER_EDIT)
            folder.SetText(folder.Text());  // the caret goes to the end
    }

    // ---- drawing ----
    std::vector<std::wstring> LicenceLines(int width) const {
        // Wrapped again at each call, since both the width and the text can change. Scroll and
        // DrawOne must pass the same width, or the scroll limit would not fit the lines drawn.
        return terminal::Wrap(Widen(licence), width);
    }

    // The licence scrolled by delta lines (or to its end), kept within its lines.
    void Scroll(int delta, bool toEnd = false) {
        const terminal::Rect r = terminal::Place(*res::FindControl(IDC_TEXTFILE_EDIT));
        // With r.h = 20 there are 18 inner rows, so 100 wrapped lines give a last firstLine of 82;
        // scrolling to the end starts from 100 and is clamped to that. A text shorter than the box
        // stays at 0.
        const int inner = std::max(1, r.h - 2);
        const int count = static_cast<int>(LicenceLines(std::max(1, r.w - 3)).size());
        firstLine = toEnd ? count : firstLine + delta;
        firstLine = std::clamp(firstLine, 0, std::max(0, count - inner));
    }

    void Draw() {
        terminal::BeginFrame();
        // Nothing else is drawn in this case, but the state is kept, so the screen comes back once
        // the terminal is large enough.
        if (terminal::TooSmall()) {
            terminal::DrawTooSmall();
            terminal::EndFrame(-1, -1);
            return;
        }
        int cursorY = -1, cursorX = -1;
        if (shown) {
            // A carried call or a key may have changed the screen or disabled a control since the
            // last draw, so the focus is put right before a control is drawn with it.
            FixFocus();
            terminal::DrawTitle(Widen(title));
            // Frames and pictures first: what stands inside them is drawn over them.
            for (bool background : {true, false})
                for (const res::ControlDef& d : res::Controls())
                    if (Visible(d.id) && (d.kind == res::Kind::GroupBox ||
                                          d.kind == res::Kind::Picture) == background)
                        DrawOne(d, cursorY, cursorX);
            // The same condition under which DialogKey takes D. The hint goes on the last row of
            // the message's place, after the controls, so that they do not cover it.
            if (screen == Screen::Outcome && !outcome.reasons.empty()) {
                const terminal::Rect r = terminal::Place(*res::FindControl(IDC_MESSAGE_LABEL));
                terminal::DrawLine(r.y + r.h - 1, r.x, kDetailsHint, r.w, terminal::kDim);
            }
        }
        if (box != nullptr) {
            // Kept in the order of the buttons, so that selected points at the same one in both
            // lists.
            std::vector<std::wstring> names;
            for (int button : box->buttons)
                names.emplace_back(ButtonName(button));
            terminal::DrawMessageBox(box->text, box->caption, box->mark, names, box->selected);
        }
        if (prompt != nullptr)
            terminal::DrawPrompt(prompt->title, prompt->text.Text(), prompt->text.Caret(),
                                 prompt->error, cursorY, cursorX);
        // The cursor row is passed on only while text can be typed: in the prompt, or in the
        // folder box when no message box lies over it.
        const bool editing =
            prompt != nullptr || (box == nullptr && focus == IDC_FOLDER_EDIT && shown);
        terminal::EndFrame(editing ? cursorY : -1, cursorX);
    }

    void DrawOne(const res::ControlDef& d, int& cursorY, int& cursorX) {
        // Edits are drawn here because they need the scroll position or the caret, which
        // ControlLook is not given by Look. An Edit other than the licence text is taken for the
        // folder box.
        if (d.kind != res::Kind::Edit) {
            terminal::DrawControl(Look(d), Widen(title));
            return;
        }
        const terminal::Rect r = terminal::Place(d);
        const bool focused = d.id == focus && box == nullptr && prompt == nullptr;
        if (d.id == IDC_TEXTFILE_EDIT) {
            // Moves nothing, but clamps firstLine again: after a resize the text may wrap into
            // fewer lines than before.
            Scroll(0);
            terminal::DrawTextBox(r, LicenceLines(std::max(1, r.w - 3)), firstLine, focused);
            return;
        }
        const int x =
            terminal::DrawEditLine(r.y, r.x, r.w, folder.Text(), focused ? folder.Caret() : 0);
        if (focused) {
            cursorY = r.y;
            cursorX = x;
        }
    }

    // ---- the person's keys ----
    void Dispatch(void (WizardEvents::*event)()) {
        // Each wizard event goes through the relay. A failure it holds is rethrown by RunWizard,
        // after the terminal has been given back.
        relay.Dispatch([event](WizardEvents& e) { (e.*event)(); }, [this] { ending = true; });
    }

    // A press of a control as the dialog takes it: a hidden or disabled one gets none.
    void Press(int id) {
        if (!Visible(id) || !Enabled(id))
            return;
        switch (id) {
            case IDC_NEXT_BUTTON:
                Dispatch(&WizardEvents::OnNext);
                break;
            case IDC_EXIT_BUTTON:
                Dispatch(&WizardEvents::OnExit);
                break;
            case IDC_BROWSE_BUTTON:
                Browse();
                break;
            case IDC_ACCEPT_RADIO:
                choice = Choice::Accept;
                break;
            case IDC_REJECT_RADIO:
                choice = Choice::Reject;
                break;
            case IDC_DOWNLOAD_CHECK:
                downloads = WithDownload(folderScreen, !downloads.download);
                break;
            case IDC_FTP_CHECK:
                // Flipped first, because AfterProtocolChange is given the new state and its result
                // replaces the whole of downloads.
                downloads.ftp = !downloads.ftp;
                downloads = AfterProtocolChange(folderScreen, downloads);
                break;
            case IDC_HTTP_CHECK:
                downloads.http = !downloads.http;
                downloads = AfterProtocolChange(folderScreen, downloads);
                break;
            default:
                break;
        }
    }

    // The order decides who gets a key. Escape, Tab and Enter act on the dialog even from the
    // folder box; after them the folder box comes first, so a space typed there is text and not a
    // press.
    void DialogKey(const Key& key) {
        if (key.IsEscape()) {
            Dispatch(&WizardEvents::OnExit);
            return;
        }
        if (key.Is(L'\t')) {
            MoveFocus(1);
            return;
        }
        if (key.special == Key::BackTab) {
            MoveFocus(-1);
            return;
        }
        const res::ControlDef* focused = res::FindControl(focus);
        if (key.IsEnter()) {
            // Enter presses the focused button, and Next from anywhere else, as a dialog's default
            // button. With no choice made on the licence screen, Next is disabled and Press drops
            // it.
            Press(focused != nullptr && IsButton(focused->kind) ? focus : IDC_NEXT_BUTTON);
            return;
        }
        if (focus == IDC_FOLDER_EDIT && folder.Apply(key))
            return;
        if (screen == Screen::Licence && ScrollKey(key))
            return;
        if (screen == Screen::Outcome && !outcome.reasons.empty() &&
            (key.Is(L'd') || key.Is(L'D'))) {
            ShowDetails();
            return;
        }
        // A radio button or check box is pressed with the space bar only, since Enter on one of
        // them means Next.
        if (key.Is(L' ') && focused != nullptr &&
            (IsButton(focused->kind) || focused->kind == res::Kind::CheckBox ||
             focused->kind == res::Kind::RadioButton))
            Press(focus);
    }

    // True means the key was used up, even if the text was already at its limit and did not move.
    bool ScrollKey(const Key& key) {
        const terminal::Rect r = terminal::Place(*res::FindControl(IDC_TEXTFILE_EDIT));
        // One less than the rows Scroll counts as visible, so a line of the old page stays in
        // view: with r.h = 20, 18 rows show and a page moves 17.
        const int page = std::max(1, r.h - 3);
        switch (key.special) {
            case Key::Up:
                Scroll(-1);
                return true;
            case Key::Down:
                Scroll(1);
                return true;
            case Key::PageUp:
                Scroll(-page);
                return true;
            case Key::PageDown:
                Scroll(page);
                return true;
            case Key::Home:
                // Far enough to reach the top from any line, with room left for adding firstLine;
                // the clamp then makes it 0.
                Scroll(-INT_MAX / 2);
                return true;
            case Key::End:
                Scroll(0, true);
                return true;
            default:
                return false;
        }
    }

    // ---- boxes ----
    void BoxKey(const Key& key) {
        Box& b = *box;
        const size_t n = b.buttons.size();
        // Adding n before subtracting keeps the unsigned index from passing below zero: with three
        // buttons, going left from 0 gives (0 + 3 - 1) % 3 = 2. There must be at least one button,
        // as n is the divisor.
        if (key.special == Key::Left || key.special == Key::BackTab || key.Is(2)) {
            b.selected = (b.selected + n - 1) % n;
        } else if (key.special == Key::Right || key.Is(L'\t') || key.Is(6)) {
            b.selected = (b.selected + 1) % n;
        } else if (key.IsEnter() || key.Is(L' ')) {
            Answer(b.buttons[b.selected]);
        } else if (key.IsEscape()) {
            // Escape answers Cancel where there is one, else OK, as Windows' boxes do.
            const bool hasCancel =
                std::find(b.buttons.begin(), b.buttons.end(), id::Cancel) != b.buttons.end();
            Answer(hasCancel ? id::Cancel : id::Ok);
        } else if (key.special == Key::None) {
            // The first letter of a button's name answers at once in either case, so y or Y means
            // Yes where that button exists. Other characters leave the box open.
            for (int button : b.buttons)
                if (std::towlower(static_cast<wint_t>(key.ch)) ==
                    std::towlower(static_cast<wint_t>(ButtonName(button)[0])))
                    Answer(button);
        }
    }

    // Only records the reply. ShowBox sees done when the turn that delivered the key has returned.
    void Answer(int answer) {
        box->answer = answer;
        box->done = true;
    }

    int ShowBox(const std::string& text, const std::string& boxCaption, terminal::Mark mark,
                std::vector<int> buttons, size_t selected) {
        if (!loop.Start())
            return id::Cancel;  // no terminal to ask in: the wizard goes on as after Cancel
        Box b;
        b.text = Widen(text);
        b.caption = boxCaption;
        b.mark = mark;
        b.buttons = std::move(buttons);
        b.selected = selected;
        // A box may open during a turn of another one. The outer box is remembered and gets the
        // keys again when this one is answered.
        Box* outer = std::exchange(box, &b);
        while (!b.done && loop.Active())
            Turn();
        box = outer;
        return b.answer;
    }

    // Called from a key handler, so that key's turn does not finish until the box is closed; the
    // nested loop in ShowBox does the drawing and reading meanwhile.
    void ShowDetails() {
        std::string text;
        for (const FailureReason& reason : outcome.reasons)
            text += ReasonLine(reason) + "\n";
        ShowBox(text, "What failed", terminal::Mark::None, {id::Ok}, 0);
    }

    // ---- the file chooser ----
    void PromptKey(const Key& key) {
        Prompt& p = *prompt;
        if (key.IsEscape()) {
            p.done = true;
            return;
        }
        if (key.IsEnter()) {
            p.done = true;
            p.chosen = true;
            return;
        }
        // The message about the last try goes away as soon as the editor accepts a key, and stays
        // for keys it has no use for.
        if (p.text.Apply(key))
            p.error.clear();
    }

    // The prompt for a folder, or a file inside one; the folder box takes the folder chosen.
    void Browse() {
        // Starts from the text in the folder box, which changes only when ChosenFolder accepts the
        // entry; Escape leaves it as it was.
        Prompt p;
        p.title = caption::kChooserTitle;
        p.text.SetText(folder.Text());
        Prompt* outer = std::exchange(prompt, &p);
        while (loop.Active()) {
            Turn();
            if (!p.done)
                continue;
            if (!p.chosen)
                break;
            if (const auto chosen = terminal::ChosenFolder(Narrow(p.text.Text()))) {
                folder.SetText(Widen(plat::DisplayPath(*chosen)));
                break;
            }
            // The prompt is opened again with the rejected text still in it, so the person can
            // correct it.
            p.done = false;
            p.chosen = false;
            p.error = "No such folder: type a folder that exists.";
        }
        prompt = outer;
    }

    // ---- the progress lines ----
    LineState& StateOf(Line line) { return line == Line::Item ? item : overall; }
    // Takes 64 bits so that a sum is clamped before it is narrowed to int. An upper of zero or
    // less leaves only position 0.
    void SetPos(Line line, int64_t pos) {
        LineState& s = StateOf(line);
        s.pos = static_cast<int>(std::clamp<int64_t>(pos, 0, std::max(0, s.upper)));
    }
};

TerminalView::TerminalView(std::function<void()> interrupted)
    : m_impl(std::make_unique<Impl>(std::move(interrupted))) {}

// Defined here, where Impl is a complete type, as deleting it requires.
TerminalView::~TerminalView() = default;

void TerminalView::RunWizard(WizardEvents& events) {
    Impl& v = *m_impl;
    v.loop.Start();
    v.relay.Attach(&events);
    // Runs before shown is set, so a box raised by the preparation appears without a screen behind
    // it. The relay is attached first, so that events have a receiver from the start.
    events.OnPrepare();
    v.shown = true;
    v.focus = 0;
    v.FixFocus();
    while (!v.ending && v.loop.Active())
        v.Turn();
    v.relay.Attach(nullptr);
    // The terminal is given back before a failure is rethrown, so the caller has an ordinary
    // terminal to report it on.
    v.loop.Stop();
    if (std::exception_ptr failure = v.relay.TakeFailure())
        std::rethrow_exception(failure);
}

// The flag is set before the wake-up, so the turn that ends because of it finds the flag. The
// interruption itself is handled in Turn, on the UI thread.
void TerminalView::Interrupt() {
    m_impl->interruptAsked = true;
    m_impl->loop.Wake();
}

// Active turns false, which is the condition the loops of RunWizard, ShowBox and Browse test
// before another turn.
void TerminalView::Shutdown() {
    m_impl->loop.Stop();
}

void TerminalView::SetTitle(const std::string& title) {
    // Call returns only when the function has run, so capturing the arguments by reference is
    // enough, here and in the methods below.
    m_impl->loop.Call([&] { m_impl->title = title; });
}

void TerminalView::AddLicenceLine(const std::string& line) {
    m_impl->loop.Call([&] { m_impl->licence += line + "\r\n"; });
}

void TerminalView::ShowIntro(const IntroScreen& screen) {
    m_impl->loop.Call([&] {
        m_impl->intro = screen.text;
        m_impl->screen = Impl::Screen::Intro;
    });
}

// Scrolls back to the first line but leaves choice alone, so an earlier Accept or Reject is still
// marked when the screen is shown again.
void TerminalView::ShowLicence(const LicenceScreen& screen) {
    m_impl->loop.Call([&] {
        m_impl->licenceTexts = screen;
        m_impl->firstLine = 0;
        m_impl->screen = Impl::Screen::Licence;
    });
}

void TerminalView::ProposeFolder(const std::string& folder) {
    m_impl->loop.Call([&] { m_impl->folder.SetText(Widen(plat::DisplayPath(folder))); });
}

// The check boxes start over from InitialDownloads at each showing, while the text in the folder
// box is kept.
void TerminalView::ShowFolder(const FolderScreen& screen) {
    m_impl->loop.Call([&] {
        m_impl->folderScreen = screen;
        m_impl->downloads = InitialDownloads(screen);
        m_impl->screen = Impl::Screen::Folder;
    });
}

// Both lines start with the same caption. The ranges and positions of the bars are not touched
// here.
void TerminalView::ShowProgress(const ProgressScreen& screen) {
    m_impl->loop.Call([&] {
        m_impl->progress = screen;
        m_impl->item.caption = screen.startCaption;
        m_impl->overall.caption = screen.startCaption;
        m_impl->screen = Impl::Screen::Progress;
    });
}

// Leaving the progress screen also fulfils the condition that EndInterrupted passes to Hold.
void TerminalView::ShowOutcome(const Outcome& outcome) {
    m_impl->loop.Call([&] {
        m_impl->outcome = outcome;
        m_impl->screen = Impl::Screen::Outcome;
    });
}

// False for Reject and also while nothing is chosen.
bool TerminalView::LicenceAccepted() {
    return m_impl->loop.Call([this] { return m_impl->choice == Impl::Choice::Accept; });
}

std::string TerminalView::Folder() {
    return m_impl->loop.Call([this] { return Narrow(m_impl->folder.Text()); });
}

Downloads TerminalView::DownloadChoice() {
    return m_impl->loop.Call([this] { return m_impl->downloads; });
}

void TerminalView::Notify(Notice notice, const std::string& text,
                          const std::vector<FailureReason>&) {
    // The calling thread waits until the box is answered; on the UI thread the nested loop keeps
    // drawing and running carried calls.
    m_impl->loop.Call([&] {
        m_impl->ShowBox(text, NoticeCaption(notice),
                        NoticeIsError(notice) ? terminal::Mark::Error : terminal::Mark::Warning,
                        {id::Ok}, 0);
    });
}

// Cancel, at index 2, is selected at first, so pressing Enter straight away goes on with the
// wizard.
ExitAnswer TerminalView::AskExit(const std::string& text) {
    const int answer = m_impl->loop.Call([&] {
        return m_impl->ShowBox(text, kExitQuestionCaption, terminal::Mark::Warning,
                               {id::Yes, id::No, id::Cancel}, 2);
    });
    // Yes and No both leave. Going on is the result of Cancel, and so also of Escape, of a loop
    // stopped before a reply and of having no terminal.
    return answer == id::Yes || answer == id::No ? ExitAnswer::Leave : ExitAnswer::GoOn;
}

void TerminalView::SetCaption(Line line, const std::string& text) {
    m_impl->loop.Call([&] { m_impl->StateOf(line).caption = text; });
}

std::string TerminalView::Caption(Line line) {
    return m_impl->loop.Call([&] { return m_impl->StateOf(line).caption; });
}

void TerminalView::SetBarRange(Line line, int upper) {
    m_impl->loop.Call([&] {
        // The range is set first, because SetPos clamps the old position to it: a position of 80
        // becomes 50 when upper drops to 50.
        m_impl->StateOf(line).upper = upper;
        m_impl->SetPos(line, m_impl->StateOf(line).pos);
    });
}

void TerminalView::SetBarPos(Line line, int pos) {
    m_impl->loop.Call([&] { m_impl->SetPos(line, pos); });
}

void TerminalView::StepBar(Line line, int delta) {
    // Added in 64 bits, so a large delta cannot overflow: with upper 100, position 90 and delta
    // 20, the sum 110 is clamped to 100, and a negative delta stops at 0.
    m_impl->loop.Call([&] { m_impl->SetPos(line, int64_t{m_impl->StateOf(line).pos} + delta); });
}

}  // namespace ui
