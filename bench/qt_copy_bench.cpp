// Copy benchmark through the real Qt view: G_CopyFile of a 256 MiB file on a worker thread, as
// the install worker runs it, its two progress lines bound to the dialog's bars and labels while
// the UI thread runs the dialog's event loop and paints; pacing 0. Compared in one run with `cp`
// of the same file; rounds alternate, the file system is synced before every timed copy, and the
// best round counts. After each round the bars must show what the copy's last updates set.
//
// Qt's offscreen platform unless QT_QPA_PLATFORM or DISPLAY names another.
// Usage: qt_copy_bench [--quick] [MiB] [rounds]   (defaults 256 and 5; --quick: 4 MiB, one round,
// the goal not judged). Goal: within 1.2x of cp.
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "common/progress_line.h"
#include "files/copy_remove.h"
#include "platform/host.h"
#include "ui/controls.h"
#include "ui/dialog/template_dialog.h"
#include "ui/qt/qt_view.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// The progress screen, as the wizard shows it.
void ShowProgressScreen(ui::QtView& view) {
    using namespace ui;
    for (int id : {IDC_MESSAGE_GROUP, IDC_MESSAGE_LABEL})
        view.SetVisible(id, false);
    for (int id : {IDC_BANNER_PICTURE, IDC_OVERALL_PROGRESS, IDC_OVERALL_LABEL, IDC_ITEM_PROGRESS,
                   IDC_ITEM_LABEL, IDC_CREDIT_LABEL})
        view.SetVisible(id, true);
    view.SetEnabled(IDC_NEXT_BUTTON, false);
    view.Window()->show();
}

struct Round {
    double seconds = -1;
    bool barsRight = false;
};

// One copy on a worker thread while this (the UI) thread runs the event loop.
Round TimeQtCopy(ui::QtView& view, const std::string& folder, const std::string& name) {
    Round round;
    QEventLoop loop;
    bool ok = false;
    std::thread worker([&] {
        ui::TemplateDialog dialog(view);
        ProgressLine item(&dialog, ui::Line::Item), overall(&dialog, ui::Line::Overall);
        overall.Setup("Copying files...", 65535, 0);
        const Clock::time_point start = Clock::now();
        ok = G_CopyFile(folder, name, &item, &overall);
        const Clock::time_point end = Clock::now();
        round.seconds = bench::Seconds(end - start);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (!ok)
        round.seconds = -1;
    // The item line ends full (range 1, position 1); the overall line at its last position,
    // 65536 blocks of 4096 bytes held to the range's end.
    const int overallEnd =
        std::min<long long>(65535, static_cast<long long>(fs::file_size(name)) / 4096);
    round.barsRight = view.GetPos(ui::IDC_ITEM_PROGRESS) == 1 &&
                      view.GetPos(ui::IDC_OVERALL_PROGRESS) == overallEnd &&
                      view.GetText(ui::IDC_ITEM_LABEL) == "Copying " + name &&
                      view.GetText(ui::IDC_OVERALL_LABEL) == "Copying files...";
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::TakeQuick(argc, argv);
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : quick ? 4 : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : quick ? 1 : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    plat::SetPacing(0);

    const std::string dir = bench::MakeScratch("q3bench-qt");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const std::string source = "source.pk3";
    const std::string game = dir + "/game/";
    const std::string copied = game + source;
    const std::string cpCopy = dir + "/cp-copy.pk3";
    int status = 0;

    ui::QtView view;
    ShowProgressScreen(view);

    std::printf("copy of %zu MiB through the Qt view (%s), %d rounds each, best round counts\n",
                mib, QApplication::platformName().toUtf8().constData(), rounds);
    if (!bench::WriteSource(source, mib << 20)) {
        std::fprintf(stderr, "cannot write the source\n");
        status = 1;
    }
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds && status == 0; ++r) {
        fs::remove(cpCopy);
        fs::remove(copied);
        ::sync();
        const double t = bench::TimeCp(source, cpCopy);
        ::sync();
        const Round o = TimeQtCopy(view, game, source);
        if (t < 0 || o.seconds < 0) {
            std::fprintf(stderr, "a copy failed\n");
            status = 1;
            break;
        }
        if (!o.barsRight) {
            std::fprintf(stderr, "the bars do not show the copy's last updates\n");
            status = 1;
        }
        theirs.push_back(t);
        ours.push_back(o.seconds);
        std::printf("  round %d: G_CopyFile through the Qt view %.3f s, cp %.3f s\n", r + 1,
                    o.seconds, t);
    }
    if (status == 0 &&
        !(bench::SameContents(source, copied) && bench::SameContents(source, cpCopy))) {
        std::fprintf(stderr, "the copies differ from the source\n");
        status = 1;
    }
    if (status == 0) {
        const double o = bench::Best(ours), t = bench::Best(theirs);
        const double ratio = o / t;
        std::printf("best of %d    Qt view %.3f s (%.0f MiB/s), cp %.3f s (%.0f MiB/s)\n", rounds,
                    o, static_cast<double>(mib) / o, t, static_cast<double>(mib) / t);
        std::printf("median       Qt view %.3f s, cp %.3f s\n", bench::Median(ours),
                    bench::Median(theirs));
        std::printf("ratio:       %.2fx of cp (goal: within 1.20x) %s\n", ratio,
                    bench::Verdict(quick, ratio <= 1.2));
    }

    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
