#include "downloads/CheckForUpdateStartup.h"

namespace {

// Smaller than its page panel, which sits up and to the left so only its middle shows.
const UpdateCheckWindow::Design kStartupDesign = {
    429,
    124,
    fw::Window::Floating,
    false,
    false,
    1000,
    true,
    /* PagePanel1 */ {-25, -40, 483, 170},
    /* ProgressWheel3 */ {199, 13, 35, 33},
    /* StaticText3 */ {70, 58, 292, 20},
    /* ST_Install_Etat */ {27, 23, 373, 20},
    /* ProgressBar1 */ {27, 47, 373, 20},
    /* PushButton6 */ {320, 79, 80, 20},
    /* Canvas2 */ {9, 7, 45, 42},
    /* StaticText4 */ {62, 14, 312, 28},
    /* StaticText5 */ {62, 54, 351, 26},
    /* PushButton2 */ {331, 82, 80, 20},
    /* Canvas3 */ {7, 4, 45, 42},
    /* StaticText6 */ {60, 11, 312, 28},
    /* StaticText7 */ {60, 51, 351, 26},
    /* PushButton3 */ {329, 79, 80, 20},
};

} // namespace

CheckForUpdateStartup::CheckForUpdateStartup()
    : UpdateCheckWindow(kStartupDesign)
{ }

class CheckForUpdateStartup* CheckForUpdateStartup() { return fw::implicitInstance<class CheckForUpdateStartup>(); }
