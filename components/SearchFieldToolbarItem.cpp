#include "components/SearchFieldToolbarItem.h"

#include "framework/Window.h"

SearchFieldToolbarItem::SearchFieldToolbarItem()
    : m_field(std::make_unique<fw::ToolbarSearchField>())
{
    m_field->TextChanged = [this] {
        if (TextChanged)
            TextChanged();
    };
    m_field->Cancel = [this] {
        if (Cancel)
            Cancel();
    };
}

SearchFieldToolbarItem::~SearchFieldToolbarItem() = default;

void SearchFieldToolbarItem::Append(fw::Window* window)
{
    if (!window || !window->toolbar())
        return;
    m_field->setWidths(MinWidth, MaxWidth);
    window->toolbar()->AppendSearchField(m_field.get(), m_caption);
}

void SearchFieldToolbarItem::setCaption(const fw::String& caption)
{
    m_caption = caption;
    m_field->setCaption(caption);
}

fw::String SearchFieldToolbarItem::Text() const { return m_field->Text(); }
void SearchFieldToolbarItem::setText(const fw::String& text) { m_field->setText(text); }
void SearchFieldToolbarItem::setCancelButton(bool on) { m_field->setCancelButton(on); }
void SearchFieldToolbarItem::setDescriptiveText(const fw::String& text) { m_field->setPlaceholder(text); }
void SearchFieldToolbarItem::setEnabled(bool on) { m_field->setEnabled(on); }
void SearchFieldToolbarItem::setHelpTag(const fw::String& tag) { m_field->setHelpTag(tag); }
void SearchFieldToolbarItem::setSearchIcon(bool on) { m_field->setSearchIcon(on); }
