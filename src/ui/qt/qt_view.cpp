#include "ui/qt/qt_view.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "res/dialog_template.h"
#include "ui/control_rules.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/wizard_window.h"
#include "ui/ui_thread_call.h"

namespace ui {

struct QtView::Impl {
    std::unique_ptr<qtview::WizardWindow> window = std::make_unique<qtview::WizardWindow>();

    // Progress bars. A copy or a download moves its bars after every block of 4096 bytes;
    // waiting for the UI thread each time would make a large file slow. So a position change
    // from another thread is not waited for: the view notes the bar's new position here and the
    // UI thread shows the latest one. A change that leaves the position as it is goes nowhere.
    // The first change after a quiet spell is applied at once (one queued flush); changes that
    // follow within kBarInterval are gathered and applied together when it has passed, so the
    // bars move at most that often while a file streams in. Every other call from another
    // thread (captions, states, reads) still waits for the UI thread, and applies the positions
    // noted before it first: the user sees the bars and texts change in the order they were
    // set, and each bar ends at the position last set.
    static constexpr int kBarInterval = 10;  // milliseconds
    struct Bar {
        int lower = 0;
        int upper = 0;
        int pos = 0;  // the position the bar shows once the noted one is applied
        bool pending = false;
    };
    std::mutex barMutex;
    std::map<int, Bar> bars;
    bool flushing = false;  // a flush is queued or the interval is running
    QTimer barTimer;

    Impl() {
        for (const res::ControlDef& def : res::Controls())
            if (def.kind == res::Kind::Progress)
                bars[def.id] = {};
        for (auto& [id, bar] : bars)
            Refresh(id);
        barTimer.setSingleShot(true);
        barTimer.setInterval(kBarInterval);
        QObject::connect(&barTimer, &QTimer::timeout, [this] {
            if (FlushBars(true))
                barTimer.start();
        });
    }

    bool OnUiThread() const { return QThread::currentThread() == window->thread(); }
    bool IsBar(int id) const { return bars.count(id) != 0; }

    qtview::BlockProgress* BarWidget(int id) {
        return static_cast<qtview::BlockProgress*>(window->Find(id)->widget);
    }

    // UI thread: the bar's record follows its widget (unless a newer position waits).
    void Refresh(int id) {
        qtview::BlockProgress* w = BarWidget(id);
        std::lock_guard<std::mutex> lock(barMutex);
        Bar& b = bars[id];
        b.lower = w->Lower();
        b.upper = w->Upper();
        if (!b.pending)
            b.pos = w->Pos();
    }

    // UI thread: shows the positions noted and not yet shown; true when there were any. At the
    // end of the interval (endOfInterval) with nothing noted, the next change is applied at once.
    bool FlushBars(bool endOfInterval = false) {
        std::vector<std::pair<int, int>> updates;
        {
            std::lock_guard<std::mutex> lock(barMutex);
            for (auto& [id, bar] : bars) {
                if (bar.pending) {
                    updates.emplace_back(id, bar.pos);
                    bar.pending = false;
                }
            }
            if (endOfInterval && updates.empty())
                flushing = false;
        }
        for (const auto& [id, pos] : updates)
            BarWidget(id)->SetPos(pos);
        return !updates.empty();
    }

    // Another thread: a bar's new position, relative to the one it will show or absolute.
    void NotePos(int id, bool relative, int value) {
        std::lock_guard<std::mutex> lock(barMutex);
        Bar& b = bars[id];
        const int target = relative ? b.pos + value : value;
        const int clamped = ClampPos(target, b.lower, b.upper);
        if (clamped == b.pos)
            return;
        b.pos = clamped;
        b.pending = true;
        if (!flushing) {
            flushing = true;
            QMetaObject::invokeMethod(
                window.get(),
                [this] {
                    FlushBars();
                    barTimer.start();
                },
                Qt::QueuedConnection);
        }
    }

    // Runs f on the UI thread and returns its result. From another thread the call is queued to
    // the UI thread and waited for; the UI thread runs it from whichever loop it is in, a message
    // box's included, after the bar positions noted before it.
    template <class F>
    auto OnUi(F&& f) -> std::invoke_result_t<F> {
        return CallOnUiThread(
            OnUiThread(),
            [this](auto& call) {
                QMetaObject::invokeMethod(
                    window.get(),
                    [this, &call] {
                        FlushBars();
                        call();
                    },
                    Qt::BlockingQueuedConnection);
            },
            f);
    }

    // Runs f(entry) on the UI thread for a control of the template; an id the template does not
    // have does nothing and gives a default value.
    template <class F>
    auto OnControl(int id, F&& f) {
        using R = std::invoke_result_t<F, qtview::WizardWindow::Entry&>;
        return OnUi([&]() -> R {
            qtview::WizardWindow::Entry* e = window->Find(id);
            if (e == nullptr)
                return R();
            return f(*e);
        });
    }

    // Applies op(entry) to a control on the UI thread, after the bar positions noted so far; a
    // bar's record then follows its widget.
    template <class Op>
    void ApplyBarChange(int id, Op&& op) {
        OnControl(id, [&](auto& e) {
            FlushBars();
            op(e);
            if (IsBar(id))
                Refresh(id);
        });
    }

    // A control's new position, relative to the one it has or absolute. A bar's position from
    // another thread is only noted; everything else is applied and waited for.
    void MovePos(int id, bool relative, int value) {
        if (IsBar(id) && !OnUiThread()) {
            NotePos(id, relative, value);
            return;
        }
        ApplyBarChange(id, [&](auto& e) {
            if (relative)
                window->OffsetPos(e, value);
            else
                window->SetPos(e, value);
        });
    }
};

QtView::QtView() : m_impl(std::make_unique<Impl>()) {}

QtView::~QtView() = default;

void QtView::RunModal(DialogEvents& events) {
    qtview::WizardWindow& w = *m_impl->window;
    w.SetEvents(&events);
    struct Detach {
        qtview::WizardWindow& w;
        ~Detach() { w.SetEvents(nullptr); }
    } detach{w};
    events.OnInitDialog();
    w.FocusFirstTabStop();
    w.exec();
    if (std::exception_ptr failure = w.TakeFailure())
        std::rethrow_exception(failure);
}

void QtView::Close() {
    m_impl->OnUi([this] { m_impl->window->End(); });
}

void QtView::SetText(int id, const std::string& text) {
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->SetText(e, text); });
}

std::string QtView::GetText(int id) {
    return m_impl->OnControl(id, [&](auto& e) { return m_impl->window->GetText(e); });
}

void QtView::SetVisible(int id, bool visible) {
    m_impl->OnControl(id, [&](auto& e) { e.widget->setVisible(visible); });
}

bool QtView::IsVisible(int id) {
    return m_impl->OnControl(id, [](auto& e) { return !e.widget->isHidden(); });
}

void QtView::SetEnabled(int id, bool enabled) {
    m_impl->OnControl(id, [&](auto& e) {
        // A control disabled while it has the focus leaves no control focused, as on Windows:
        // Qt would pass the focus on to the next one (from Next to Exit on the progress screen,
        // where Enter would then press Exit).
        if (!enabled && m_impl->window->focusWidget() == e.widget)
            e.widget->clearFocus();
        e.widget->setEnabled(enabled);
    });
}

bool QtView::IsEnabled(int id) {
    return m_impl->OnControl(id, [](auto& e) { return !e.widget->testAttribute(Qt::WA_Disabled); });
}

void QtView::SetCheck(int id, int state) {
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->SetCheck(e, state); });
}

int QtView::GetCheck(int id) {
    return m_impl->OnControl(id, [&](auto& e) { return m_impl->window->GetCheck(e); });
}

void QtView::ReplaceSel(int id, const std::string& text) {
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->ReplaceSel(e, text); });
}

int QtView::GetLineCount(int id) {
    return m_impl->OnControl(id, [&](auto& e) { return m_impl->window->GetLineCount(e); });
}

void QtView::SetRange(int id, int lower, int upper) {
    m_impl->ApplyBarChange(id, [&](auto& e) { m_impl->window->SetRange(e, lower, upper); });
}

void QtView::SetPos(int id, int pos) {
    m_impl->MovePos(id, false, pos);
}

void QtView::OffsetPos(int id, int delta) {
    m_impl->MovePos(id, true, delta);
}

int QtView::GetPos(int id) {
    return m_impl->OnControl(id, [&](auto& e) {
        m_impl->FlushBars();
        return m_impl->window->GetPos(e);
    });
}

void QtView::Redraw() {
    m_impl->OnUi([this] { m_impl->window->repaint(); });
}

void QtView::SetTitle(const std::string& title) {
    m_impl->OnUi([&] {
        m_impl->window->setWindowTitle(
            QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    });
}

std::string QtView::GetTitle() {
    return m_impl->OnUi([this] { return m_impl->window->windowTitle().toUtf8().toStdString(); });
}

int QtView::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    return m_impl->OnUi([&] { return m_impl->window->Message(text, caption, type); });
}

bool QtView::ChooseFile(const std::string& title, ChosenFile& chosen) {
    return m_impl->OnUi([&] { return m_impl->window->Choose(title, chosen); });
}

QWidget* QtView::Window() {
    return m_impl->window.get();
}

QWidget* QtView::Widget(int id) {
    qtview::WizardWindow::Entry* e = m_impl->window->Find(id);
    return e != nullptr ? e->widget : nullptr;
}

qtview::BaseUnits QtView::Units() const {
    return m_impl->window->Units();
}

}  // namespace ui
