#pragma once

#include "framework/Text.h"
#include "framework/Toolbar.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fw {
class Window;
}

// The search field of a window's toolbar.
class SearchFieldToolbarItem {
public:
    SearchFieldToolbarItem();
    ~SearchFieldToolbarItem();

    void Append(fw::Window* window);

    int32_t MaxWidth = 100;
    int32_t MinWidth = 100;
    void setCaption(const fw::String& caption);
    fw::String Caption() const { return m_caption; }
    fw::String Text() const;
    void setText(const fw::String& text);
    void setCancelButton(bool on);
    void setDescriptiveText(const fw::String& text);
    void setEnabled(bool on);
    bool OverflowMenuItemEnabled = true;
    void setHelpTag(const fw::String& tag);
    void setSearchIcon(bool on);

    std::function<void()> TextChanged;
    std::function<void()> Cancel;

    fw::ToolbarSearchField& field() { return *m_field; }

private:
    std::unique_ptr<fw::ToolbarSearchField> m_field;
    fw::String m_caption;
};
