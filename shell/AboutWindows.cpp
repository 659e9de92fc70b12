/*
 * Lays out the splash, the About box and the online help window, and gives each a shared instance
 * built on first use through fw::implicitInstance. The splash and the About box both show the
 * lunaveltabout picture at 640 by 400 and cannot be resized; the About box adds a hidden two-line
 * label and a close command. The help window fills itself with an HTML viewer, passes the Edit
 * menu's commands to it while it has the focus, and maps two toolbar items to going back and
 * forward.
 */
#include "shell/AboutWindows.h"

#include "carbon/Carbon.h"
#include "components/Design.h"
#include "kit/Kit.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

void About1::Layout()
{
    setBackdrop(lunaveltabout());
    setSize(640, 400);
    FrameKind = ModalDialog;
    setTitle("Untitled");
    Resizable = false;
    Placement = 2;
}

void About2::Layout()
{
    setBackdrop(lunaveltabout());
    setSize(640, 400);
    FrameKind = Document;
    Placement = 2;
    setTitle("");
    CloseButton = true;
    MinimizeButton = false;
    Resizable = false;
}

void About2::CreateControls()
{
    design::label(StaticText2, this,
                  {.name = "StaticText2",
                   .at = {66, 281, 504, 46},
                   .text = "Lunavelt\rTallowmarch",
                   .font = "Geneva",
                   .size = 10,
                   .multiline = true,
                   .visible = false});
    AddMenuHandlers();
}

void About2::AddMenuHandlers()
{
    // The name matches the Window menu's Close item built in MenuBars, so that item and its Cmd+W
    // close the About box while it is in front.
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

bool About2::_FenêtreFermer_Action()
{
    Close();
    return false;
}

void aidelunavelt::Layout()
{
    setSize(644, 454);
    FrameKind = Document;
    setTitle("Aide Lunavelt");
    CloseButton = true;
    MinimizeButton = true;
    Resizable = false;
}

void aidelunavelt::CreateControls()
{
    design::control(HTMLViewer1, this, {.name = "HTMLViewer1", .at = {0, 0, 644, 454}});
    ToolbarHelp1 = std::make_unique<ToolbarHelp>(this);
    ToolbarHelp1->Name = "ToolbarHelp1";
    // the viewer takes the Edit menu's commands while it has the focus
    for (const char* item : {"EditCopy", "EditPaste", "EditSelectAll", "EditCut", "EditClear"}) {
        // The item text is copied into a String per handler, so each handler passes its own
        // command name to the viewer.
        AddMenuHandler(item, [this, name = fw::String(item)] {
            // The command counts as handled only when the viewer has the focus and its editCommand
            // accepts the name.
            return HTMLViewer1->hasFocus() && HTMLViewer1->editCommand(name);
        });
    }
    ToolbarHelp1->Action = [this](fw::ToolItem* item) { ToolbarHelp1_Action(item); };
}

void aidelunavelt::Event_Open()
{
    // Carbon's second argument lists the attributes to set, so this turns on the unified look for
    // the title bar and toolbar and clears nothing.
    carbon::ChangeWindowAttributes(carbon::windowRefOf(this), carbon::kWindowUnifiedLookAttributes, 0);
    // the maker's server is trusted as it is set, not by the address its name reaches
    HTMLViewer1->LoadURL(ServerSettings::webURL("/ServicesOnlines/aidelunavelt/Accueilaide.htm"),
                         ServerSettings::webServerIsPublic());
}

void aidelunavelt::ToolbarHelp1_Action(fw::ToolItem* item)
{
    // Toolbar items are told apart by Name: ToolItem1 goes back, ToolItem2 goes forward, and any
    // other item does nothing.
    if (fw::textEquals(item->Name, "ToolItem1"))
        kit::GoBackMBS(*HTMLViewer1);
    else if (fw::textEquals(item->Name, "ToolItem2"))
        kit::GoForwardMBS(*HTMLViewer1);
}

// The class keyword is needed because each function has the same name as its class and hides it.
class About1* About1() { return fw::implicitInstance<class About1>(); }
class About2* About2() { return fw::implicitInstance<class About2>(); }
class aidelunavelt* aidelunavelt() { return fw::implicitInstance<class aidelunavelt>(); }
