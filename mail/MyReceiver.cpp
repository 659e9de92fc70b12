/*
 * Handles a drop on the submission window. Each item that has a file reference resolving to a file
 * is logged and its absolute path written to the mail body, and then the confirmation page and
 * backdrop are shown. An exception reports the drop as not taken.
 */
#include "mail/MyReceiver.h"

#include "framework/System.h"
#include "mail/sendDemoWindow.h"
#include "shell/Pictures.h"

bool MyReceiver::Event_Received(kit::DragItemMBS* drag)
{
    bool result = false;
    try {
        for (int32_t i = 1; i <= drag->ItemCount(); ++i) {
            const int32_t ref = drag->ItemID(i);
            if (!drag->FlavorFileReferenceAvailable(ref))
                continue;
            const kit::DragFolderItemPtr f = drag->FlavorFileReference(ref);
            // a reference to nothing on this machine has no path to send
            if (!f || !f->File())
                continue;
            const fw::String path = f->File()->AbsolutePath();
            fw::System::DebugLog(path);
            // Each usable item overwrites the body, so with several items the last usable path is
            // the one kept.
            w->bodyFld->setText(path);
            result = true;
            w->PagePanel1->setValue(1);
            w->setBackdrop(draganddrop2());
        }
    } catch (...) {
        return false;
    }
    return result;
}
