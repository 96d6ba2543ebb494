#include "BriskletCapture/BriskletCaptureApp.h"

int main(int argc, char** argv) {
    // A nonzero status here means the application could not start (no display, no hand-off).
    return capture::app::BriskletCaptureApp::main(argc, argv);
}
