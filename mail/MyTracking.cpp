#include "mail/MyTracking.h"

#include "mail/sendDemoWindow.h"
#include "shell/MainwinState.h"

bool MyTracking::Event_Dragging(int32_t message, kit::DragItemMBS*)
{
    const bool entered = message == kit::kDragTrackingEnterWindow;
    if (!entered && message != kit::kDragTrackingLeaveWindow && message != kit::kDragTrackingLeaveHandler)
        return true;
    w->Canvas1->setVisible(entered);
    w->StaticText12->style.TextColor = entered ? fw::RGB(0xFF, 0xFF, 0xFF) : fw::RGB(0x7E, 0x7E, 0x7E);
    // the white hint is read on the band, whose middle is the middle of the hint's box
    w->StaticText12->CentredVertically = entered;
    w->StaticText12->applyStyle();
    w->TimerTransition->setMode(1);
    w->Refresh();
    // read at every message: the hint follows the language even while the window is open
    const bool english = isEnglish(mainwinState()->checklangage->Text());
    if (entered)
        w->StaticText12->setText(english ? "Drop the application" : "Lâchez maintenant l'application");
    else
        w->StaticText12->setText(english ? "Drag and drop application" : "Déplacez l'application ici");
    return true;
}
