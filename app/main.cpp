// The Linux program: the wizard on the Qt 6 view.
//
// The command line is recorded before Qt takes its own options out of it, so the script is
// always the program's path with ".ini" appended. The wizard ends the process itself; main only
// returns when InitInstance does (its result is FALSE, as the Windows program's start-up gives
// back to the class library), which is exit code 0.
#include <QApplication>

#include "platform/host.h"
#include "ui/qt/qt_view.h"
#include "wizard/installer_app.h"

int main(int argc, char** argv) {
    plat::SetCommandLine(argc, argv);
    QApplication application(argc, argv);
    ui::QtView view;
    CInstallerApp installer;
    installer.InitInstance(view);
    return 0;
}
