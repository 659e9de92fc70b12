#pragma once

#include "framework/Controls.h"
#include "framework/Picture.h"

#include <functional>
#include <memory>
#include <vector>

class QToolBar;
class QWidget;
class QAction;

namespace fw {

class Toolbar;

// A toolbar item; Name is the key by which handlers tell items apart.
class ToolItem {
public:
    virtual ~ToolItem();
    String Name;
    String Caption() const { return m_caption; }
    void setCaption(const String& caption);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    String HelpTag() const { return m_helpTag; }
    void setHelpTag(const String& tag);

    // Stand-in internals.
    QAction* action() const { return m_action; }
    void bind(Toolbar* bar, QAction* action);
    virtual void sync();

protected:
    Toolbar* m_bar = nullptr;
    QAction* m_action = nullptr;
    String m_caption;
    String m_helpTag;
    bool m_enabled = true;
};

class ToolButton : public ToolItem {
public:
    // 0 push button, 1 separator, 2 toggle, 6 flexible space (the framework's numbers)
    enum { ButtonPush = 0, ButtonSeparator = 1, ButtonToggle = 2, ButtonSpace = 6 };
    int Style = ButtonPush;
    bool Pushed() const { return m_pushed; }
    void setPushed(bool pushed);
    PicturePtr Icon() const { return m_icon; }
    void setIcon(const PicturePtr& icon);
    void sync() override;

private:
    bool m_pushed = false;
    PicturePtr m_icon;
    // what the action shows: a caption change keeps its icon, whose every new pixmap the
    // icon engine would cache again
    PicturePtr m_shownIcon;
    const QAction* m_iconAction = nullptr;
};

// The window's toolbar. Items are owned by the toolbar.
class Toolbar : public Control {
public:
    explicit Toolbar(Window* owner);
    ~Toolbar() override;
    void Append(ToolItem* item);
    int Count() const { return static_cast<int>(m_items.size()); }
    ToolItem* Item(int index) const;
    ToolItem* Child(const String& name) const;
    std::function<void(ToolItem*)> Action;
    // Simulates a click on an item (as the user's).
    void click(ToolItem* item);

    // Stand-in internals: the native bar, for items that bring their own widget (the OS
    // toolbar items of the Carbon layer); the bar owns those widgets.
    QToolBar* nativeBar() const { return m_bar; }

private:
    QToolBar* m_bar;
    std::vector<std::unique_ptr<ToolItem>> m_items;
};

} // namespace fw
