#pragma once

#include "framework/Picture.h"
#include "framework/Text.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace fw {

class Window;
class PagePanel;
class StaticText;

// Base of every control: placed in window coordinates, possibly on a page of a page panel.
class Control {
public:
    explicit Control(Window* owner);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    String Name;
    // Window edges the control keeps its distance to when the window is resized.
    bool LockLeft = true, LockTop = true, LockRight = false, LockBottom = false;
    String HelpTag() const { return m_helpTag; }
    void setHelpTag(const String& tag);

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void setBounds(int left, int top, int width, int height);
    void setLeft(int v) { setBounds(v, m_top, m_width, m_height); }
    void setTop(int v) { setBounds(m_left, v, m_width, m_height); }
    void setWidth(int v) { setBounds(m_left, m_top, v, m_height); }
    void setHeight(int v) { setBounds(m_left, m_top, m_width, v); }

    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Placed on a page: shown only while that page is current.
    void setPage(PagePanel* panel, int page);
    // Shown only while the parent control is shown.
    void setParentControl(Control* parent);
    bool isShown() const;
    void Refresh();
    void SetFocus();
    bool hasFocus() const;

    Window* window() const { return m_window; }
    // Null once the window's widgets are gone.
    QWidget* widget() const { return m_widgetAlive ? m_widget : nullptr; }

    // The name assistive tools read: this one when set, else the control's label's text, else
    // its help tag.
    void setAccessibleName(const String& name);
    // The static text that names this control (the window pairs them when it opens).
    void setLabel(StaticText* label);
    StaticText* label() const { return m_label; }
    // A tab stop: the control takes the keyboard focus when Tab reaches it.
    bool isTabStop() const;
    // false: neither Tab nor a click gives the control the keyboard focus (a control that only
    // shows something).
    void setTabStop(bool on);
    // Whenever this control is shown, the other one's page is too (or it is on no page).
    bool shownWith(const Control* other) const;

    std::function<void()> Open;
    virtual void raiseOpen();
    virtual void updateShown();

protected:
    void attach(QWidget* widget);
    QObject* context() const { return m_context.get(); }
    virtual void enabledChanged() { }

private:
    friend class PagePanel;
    friend class StaticText;
    void applyAccessibleName();
    Window* m_window;
    StaticText* m_label = nullptr;
    String m_accessibleName;
    QWidget* m_widget = nullptr;
    // the window's widgets may go before the control object does
    QPointer<QObject> m_widgetAlive;
    // the widget's signals reach the control through it, so they stop when the control goes
    std::unique_ptr<QObject> m_context;
    PagePanel* m_panel = nullptr;
    int m_page = 0;
    Control* m_parentControl = nullptr;
    std::vector<Control*> m_childControls;
    String m_helpTag;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    bool m_visible = true;
    bool m_enabled = true;
};

// Font and colour of a control's text; TextSize is in pixels, 0 = default size.
struct TextStyle {
    String TextFont = "System";
    double TextSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    Color TextColor;
    int TextAlign = 0; // 0 default, 1 left, 2 centre, 3 right
};

class StaticText : public Control {
public:
    explicit StaticText(Window* owner);
    ~StaticText() override;
    String Text() const { return m_text; }
    void setText(const String& text); // CR separates lines
    bool Multiline = false;
    // The lines stand in the middle of the box's height rather than from its top.
    bool CentredVertically = false;
    TextStyle style;
    void applyStyle();
    std::function<bool(int, int)> MouseDown;
    // A label that works as a button (the tab of a list): Tab and a click give it the focus,
    // which it shows, Space or Return press it as a click at its origin would, and assistive
    // tools see it with the given role.
    enum class PressRole { Button, PageTab };
    void setPressable(PressRole role);
    // The text does not fit its box: it shows shortened, whole in its tooltip.
    bool isCut() const;

private:
    friend class Control;
    String m_text;
    std::vector<Control*> m_labelled;
};

class EditField : public Control {
public:
    EditField(Window* owner, bool multiline = false);
    // Every write raises TextChange, equal text included.
    String Text() const;
    void setText(const String& text);
    bool ReadOnly() const;
    void setReadOnly(bool ro);
    void setPassword(bool on);
    // The most characters the field takes, typed, pasted or set; what goes past is cut off.
    // A line field takes Qt's 32767 unless told otherwise, as the search field does.
    void setMaxLength(int chars);
    TextStyle style;
    void applyStyle();
    std::function<void()> TextChange;

private:
    bool m_multiline;
    int m_maxLength = -1; // no bound
    String m_text;
};

class PushButton : public Control {
public:
    explicit PushButton(Window* owner);
    String Caption() const { return m_caption; }
    void setCaption(const String& caption);
    // The window's Return presses a shown, enabled default button.
    void setDefault(bool on);
    bool isDefault() const;
    TextStyle style;
    void applyStyle();
    std::function<void()> Action;
    void Push(); // as a click

private:
    String m_caption;
};

class CheckBox : public Control {
public:
    explicit CheckBox(Window* owner);
    bool Value() const { return m_value; }
    // Raises Action like a click does.
    void setValue(bool value);
    String Caption() const { return m_caption; }
    void setCaption(const String& caption);
    std::function<void()> Action;

private:
    bool m_value = false;
    String m_caption;
};

class Slider : public Control {
public:
    explicit Slider(Window* owner);
    int Value() const { return m_value; }
    void setValue(int value); // raises ValueChanged when it changes
    int Minimum = 0;
    int Maximum = 100;
    std::function<void()> ValueChanged;

private:
    int m_value = 0;
};

// Indeterminate while Maximum is 0.
class ProgressBar : public Control {
public:
    explicit ProgressBar(Window* owner);
    int Value() const { return m_value; }
    void setValue(int v);
    int Maximum() const { return m_maximum; }
    void setMaximum(int m);

private:
    int m_value = 0;
    int m_maximum = 100;
};

class ProgressWheel : public Control {
public:
    explicit ProgressWheel(Window* owner);
};

class Separator : public Control {
public:
    explicit Separator(Window* owner);
};

// A raised panel behind other controls.
class Placard : public Control {
public:
    explicit Placard(Window* owner);
};

class PagePanel : public Control {
public:
    PagePanel(Window* owner, int pageCount);
    int Value() const { return m_value; }
    void setValue(int page); // raises Change
    int PanelCount() const { return m_pageCount; }
    std::function<void()> Change;
    // A panel on a page of another panel shows or hides its own pages with it.
    void updateShown() override;

private:
    friend class Control;
    void attachControl(Control* c);
    void focusOnPage();
    std::vector<Control*> m_members;
    int m_value = 0;
    int m_pageCount;
};

class PopupMenu : public Control {
public:
    explicit PopupMenu(Window* owner);
    void AddRow(const String& text);
    void DeleteAllRows();
    int ListCount() const;
    String List(int index) const;
    int ListIndex() const { return m_index; }
    void setListIndex(int index); // raises Change
    String Text() const;
    TextStyle style;
    void applyStyle();
    std::function<void()> Change;

private:
    int m_index = -1;
    bool m_filling = false;
};

// A surface the program paints; shows its Backdrop picture (mask applied) under the Paint event.
class Canvas : public Control {
public:
    explicit Canvas(Window* owner);
    ~Canvas() override;
    PicturePtr Backdrop() const { return m_backdrop; }
    void setBackdrop(const PicturePtr& pic);
    // A canvas that works as a control takes the focus from Tab and a click, and shows it.
    bool AcceptFocus() const { return m_acceptFocus; }
    void setAcceptFocus(bool on);
    std::function<void(Graphics&)> Paint;
    std::function<bool(int, int)> MouseDown;
    std::function<void(int, int)> MouseUp;
    std::function<void(int, int)> MouseDrag;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    // true = handled; otherwise the key goes on to the window.
    std::function<bool(const String&)> KeyDown;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;

    // The canvas's handlers of its events; by default each raises the event of its name.
    // A subclass that handles an event itself overrides its handler.
    virtual void Event_Paint(Graphics& g);
    // true = this canvas receives the drag and the release of the same press.
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual bool Event_KeyDown(const String& key);
    virtual void Event_GotFocus();
    virtual void Event_LostFocus();

private:
    PicturePtr m_backdrop;
    bool m_acceptFocus = false;
};

} // namespace fw
