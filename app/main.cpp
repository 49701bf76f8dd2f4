// The Linux program `setup`: the wizard on the Qt dialog when a display is there, in the terminal
// when there is none, or unattended when asked to (app/linux/run_setup.h).
#include "app/linux/run_setup.h"

int main(int argc, char** argv) {
    return q3app::RunSetup(argc, argv);
}
