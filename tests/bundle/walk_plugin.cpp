// q3walk: a Qt plugin (a generic input plugin, which Qt loads into any Qt program when asked to)
// that walks the wizard of the program it is loaded into through a whole install: Next on the
// introduction, accept and Next on the licence, Next on the folder screen (the folder the wizard
// proposes), then it waits for the outcome and presses Done. It lets the bundle test drive the
// shipped `setup` and its own Qt view, from its own Qt libraries, with nothing of the test linked
// in. A tool of the tests, never shipped.
//
//   QT_PLUGIN_PATH=<folder holding generic/libq3_walk_plugin.so> QT_QPA_GENERIC_PLUGINS=q3walk
//
// It prints each screen it leaves and the outcome text on standard output; a message box ends the
// program at once with code 3 (the walk expects none).
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class Walker : public QObject {
  public:
    Walker() {
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(50);
    }

  private:
    static QWidget* Wizard() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QPushButton*>("m_nextButton") != nullptr)
                return w;
        return nullptr;
    }

    // Clicked after this round: a click that opens a box runs the box's loop, and Qt fires no
    // timer while its handler still runs.
    void Click(QAbstractButton* b, const char* screen) {
        std::printf("q3walk: %s\n", screen);
        std::fflush(stdout);
        m_wait = 4;
        QMetaObject::invokeMethod(
            b, [b] { b->click(); }, Qt::QueuedConnection);
    }

    void Tick() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("q3walk: unexpected box: %s: %s\n", qPrintable(box->windowTitle()),
                        qPrintable(box->text()));
            std::fflush(stdout);
            std::_Exit(3);
        }
        if (m_wait > 0) {
            --m_wait;
            return;
        }
        QWidget* wizard = Wizard();
        if (wizard == nullptr)
            return;
        auto* next = wizard->findChild<QPushButton*>("m_nextButton");
        auto* accept = wizard->findChild<QAbstractButton*>("m_acceptRadio");
        auto* folder = wizard->findChild<QLineEdit*>("m_folderEdit");
        auto* progress = wizard->findChild<QWidget*>("m_itemProgress");
        auto* message = wizard->findChild<QLabel*>("m_messageLabel");
        if (next == nullptr || accept == nullptr || folder == nullptr || progress == nullptr ||
            message == nullptr) {
            std::printf("q3walk: the wizard lacks a control\n");
            std::_Exit(3);
        }
        if (progress->isVisible())
            return;
        if (accept->isVisible() && !accept->isChecked()) {
            m_wait = 2;
            accept->click();
            return;
        }
        if (!next->isEnabled())
            return;
        if (accept->isVisible()) {
            Click(next, "licence accepted");
        } else if (folder->isVisible()) {
            std::printf("q3walk: folder %s\n", qPrintable(folder->text()));
            Click(next, "folder accepted");
        } else if (next->text() == QStringLiteral("Done")) {
            std::printf("q3walk: outcome %s\n", qPrintable(message->text()));
            m_timer.stop();
            Click(next, "done");
        } else {
            Click(next, "introduction");
        }
    }

    QTimer m_timer;
    int m_wait = 0;
};

}  // namespace

class WalkPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "walk_plugin.json")

  public:
    QObject* create(const QString&, const QString&) override { return new Walker; }
};

#include "walk_plugin.moc"
