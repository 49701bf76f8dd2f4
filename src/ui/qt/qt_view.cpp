#include "ui/qt/qt_view.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>

#include "ui/qt/wizard_window.h"

namespace ui {

struct QtView::Impl {
    std::unique_ptr<qtview::WizardWindow> window = std::make_unique<qtview::WizardWindow>();

    // Runs f on the UI thread and returns its result. From another thread the call is queued to
    // the UI thread and waited for; the UI thread runs it from whichever loop it is in, a message
    // box's included.
    template <class F>
    auto OnUi(F&& f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (QThread::currentThread() == window->thread())
            return f();
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(window.get(), std::forward<F>(f),
                                      Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                window.get(), [&result, &f] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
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
    m_impl->OnControl(id, [&](auto& e) { e.widget->setEnabled(enabled); });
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
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->SetRange(e, lower, upper); });
}

void QtView::SetPos(int id, int pos) {
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->SetPos(e, pos); });
}

void QtView::OffsetPos(int id, int delta) {
    m_impl->OnControl(id, [&](auto& e) { m_impl->window->OffsetPos(e, delta); });
}

int QtView::GetPos(int id) {
    return m_impl->OnControl(id, [&](auto& e) { return m_impl->window->GetPos(e); });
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
