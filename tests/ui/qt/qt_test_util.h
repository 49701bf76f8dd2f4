// Helpers for the Qt view tests: the application object, a recording DialogEvents, running the
// dialog with a test body inside its loop, and answering modal windows as a user would.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/qt/qt_view.h"

namespace qt_test {

// The one QApplication of the test program, made on first use (the offscreen platform unless
// the environment names another), so that listing the tests needs no display.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "q3_qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Records what the view reports, with the check state each clicked control had when its command
// arrived; optional hooks act on a command.
struct RecordingEvents : ui::DialogEvents {
    explicit RecordingEvents(ui::QtView& v) : view(v) {}
    void OnInitDialog() override {
        log.push_back("init");
        windowVisibleAtInit = view.Window()->isVisible();
        if (onInit)
            onInit();
    }
    void OnCommand(int id) override {
        log.push_back("command " + std::to_string(id));
        commands.push_back(id);
        checkAtCommand.push_back(view.GetCheck(id));
        if (onCommand)
            onCommand(id);
    }
    void OnCancel() override {
        log.push_back("cancel");
        ++cancels;
        if (onCancel)
            onCancel();
    }

    ui::QtView& view;
    std::vector<std::string> log;
    std::vector<int> commands;
    std::vector<int> checkAtCommand;
    int cancels = 0;
    bool windowVisibleAtInit = true;
    std::function<void()> onInit;
    std::function<void(int)> onCommand;
    std::function<void()> onCancel;
};

// Runs the dialog modally and performs body inside its loop, then closes it.
inline void RunWith(ui::QtView& view, ui::DialogEvents& events, const std::function<void()>& body) {
    QTimer::singleShot(0, [&view, body] {
        body();
        view.Close();
    });
    view.RunModal(events);
}

// Once a modal window of type T is active, hands it to act (once). Polls the modal stack from a
// timer, which also runs inside the modal window's own loop. Keep the result alive until the
// window is expected: dropping it stops the watch, so no watch outlives its test.
template <class T>
[[nodiscard]] std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> act) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            raw->stop();
            act(w);
        }
    });
    timer->start();
    return timer;
}

// Runs the UI thread's event loop until done() holds or the time is up; false on time-out.
// (QTest::qWaitFor sleeps 10 ms between its rounds, which would pace a worker's calls.)
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

// The folder the screenshots of the dialog go to: qt-screens/ beside the test program.
inline QString ScreensFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qt-screens");
}

}  // namespace qt_test
