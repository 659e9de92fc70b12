#pragma once

#include "framework/Window.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include <map>

// Counts the Show events of every top-level window while it lives: a window shown and hidden
// again within one event is never seen by polling its visibility, but is counted here.
class ShowCounter : public QObject {
public:
    ShowCounter() { qApp->installEventFilter(this); }
    int shows(const QWidget* frame) const
    {
        const auto it = m_shows.find(frame);
        return it == m_shows.end() ? 0 : it->second;
    }
    int shows(fw::Window* w) const { return shows(w->frameWidget()); }
    int total() const
    {
        int n = 0;
        for (const auto& [frame, count] : m_shows)
            n += count;
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++m_shows[watched];
        return false;
    }

private:
    std::map<const QObject*, int> m_shows;
};
