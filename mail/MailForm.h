#pragma once

#include "mail/MailSettingsBlock.h"

#include "framework/Window.h"

// What a mail form gives its base: its block, its frame and what it says when a send it left
// behind fails.
struct MailFormDesign {
    MailBlockDesign block;
    int sheetHeight = 0; // the height of the sheet it shows as
    const char* notSentFR = "";
    const char* notSentEN = "";
};

// A mail form over a window class: makes the calls every form needs at their moment, so a form
// gives only what differs. The form's controls are made in two steps around its settings block
// (the block's place in the creation order is the form's), its handlers are bound after the
// block's, it takes the main window's language when it opens, and a send under way goes on after
// it closes. A failed send is forgotten before the form hears of it.
template <class WindowBase> class MailForm : public WindowBase, public MailSettingsBlock {
public:
    void Event_Open() final
    {
        opening();
        followMainwinLanguage();
        opened();
    }
    void Event_Close() final { keepSendingAfterClose(english() ? m_form.notSentEN : m_form.notSentFR); }

protected:
    explicit MailForm(const MailFormDesign& form)
        : m_form(form)
    { }

    // The form's own controls, made before and after its settings block.
    virtual void createControlsBeforeBlock() = 0;
    virtual void createControlsAfterBlock() = 0;
    // The form's own handlers, bound once the block's are.
    virtual void bindFormHandlers() = 0;
    // When the form opens: before and after it takes the main window's language.
    virtual void opening() { }
    virtual void opened() { }

    // A sheet by default; a form with a frame of its own overrides it.
    void Layout() override { layoutMailSheet(*this, m_form.sheetHeight); }

    void CreateControls() final
    {
        createControlsBeforeBlock();
        createMailSettingsBlock(this, m_form.block);
        createControlsAfterBlock();
        // a form that placed no language field of its own gets one
        if (!LangLunavelt)
            createLanguageField(this, m_form.block);
        bindMailSettingsBlock();
        bindFormHandlers();
    }

private:
    MailFormDesign m_form;
};
