// The reference of the launch benchmark: a bare Qt dialog of the wizard's size with one line of
// text, nothing else (no install script, no artwork, no internet library). What Qt itself costs
// from start to first paint on this machine.
#include <QApplication>
#include <QDialog>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setFixedSize(394, 350);
    QLabel label(QStringLiteral("A bare dialog"), &dialog);
    label.move(40, 40);
    dialog.show();
    return application.exec();
}
