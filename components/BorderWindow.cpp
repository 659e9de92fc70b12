#include "components/BorderWindow.h"

#include <QCursor>
#include <QMainWindow>
#include <QWindow>

void BorderWindow::SetBorder(int32_t top, int32_t bottom)
{
    m_top = top;
    m_bottom = bottom;
    Refresh();
}

bool BorderWindow::Event_MouseDown(int x, int y)
{
    (void)x;
    if (y < m_top || y > Height() - m_bottom) {
        // the border strips move the window, as its title bar does
        if (QWindow* handle = frameWidget()->windowHandle())
            handle->startSystemMove();
        return false;
    }
    return MouseDown(x, y);
}
