#include "components/BorderWindow.h"

#include "carbon/Carbon.h"

void BorderWindow::SetBorder(int32_t top, int32_t bottom)
{
    m_top = top;
    m_bottom = bottom;
    Refresh();
}

bool BorderWindow::Event_MouseDown(int x, int y)
{
    if (y < m_top || y > Height() - m_bottom) {
        // the border strips move the window, as its title bar does
        carbon::DragWindow(carbon::windowRefOf(this));
        return false;
    }
    return MouseDown(x, y);
}
