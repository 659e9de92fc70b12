#include "components/WindowMenu.h"

#include "framework/Application.h"
#include "framework/Window.h"

MacWindowActionMenuItem::MacWindowActionMenuItem()
{
    AutoEnable = false;
    Text = GetCommandID();
}

bool MacWindowActionMenuItem::Action()
{
    GetCommandID();
    return true;
}

namespace {
// Acts on the front window of the application.
class FrontWindowItem : public MacWindowActionMenuItem {
public:
    enum Kind { Minimize, Zoom, BringAllToFront };
    FrontWindowItem(Kind kind, const char* text, const char* key)
        : m_kind(kind)
    {
        Text = text;
        KeyboardShortcut = key;
        AutoEnable = true;
    }
    bool Action() override
    {
        fw::Application* app = fw::Application::instance();
        if (!app)
            return true;
        if (m_kind == BringAllToFront) {
            for (fw::Window* w : app->windows()) {
                if (w->Visible())
                    w->Show();
            }
            return true;
        }
        fw::Window* front = app->frontWindow();
        if (!front)
            return true;
        if (m_kind == Minimize)
            front->Minimize();
        else if (front->isMinimized())
            front->Restore();
        return true;
    }

private:
    Kind m_kind;
};

fw::MenuItem* separator()
{
    auto* s = new fw::MenuItem("-");
    return s;
}
} // namespace

WindowMenu::WindowMenu()
{
    Insert(0, new FrontWindowItem(FrontWindowItem::Minimize, "Minimize", "Cmd+M"));
    Insert(1, new FrontWindowItem(FrontWindowItem::Zoom, "Zoom", ""));
    Insert(2, separator());
    Append(new FrontWindowItem(FrontWindowItem::BringAllToFront, "Bring All to Front", ""));
    Append(separator());
}
