#pragma once

#include "framework/Controls.h"
#include "framework/HTMLViewer.h"
#include "framework/Window.h"

#include "shell/Toolbars.h"

#include <memory>

// The splash: the About picture, from start-up until the main window has loaded the catalogue.
class About1 : public fw::Window {
protected:
    void Layout() override;
    void CreateControls() override { }
};

// The About box.
class About2 : public fw::Window {
public:
    std::unique_ptr<fw::StaticText> StaticText2;
    void AddMenuHandlers();
    bool _FenêtreFermer_Action();

protected:
    void Layout() override;
    void CreateControls() override;
};

// The online help window.
class aidelunavelt : public fw::Window {
public:
    std::unique_ptr<fw::HTMLViewer> HTMLViewer1;
    std::unique_ptr<ToolbarHelp> ToolbarHelp1;
    void ToolbarHelp1_Action(fw::ToolItem* item);
    void Event_Open() override;

protected:
    void Layout() override;
    void CreateControls() override;
};

About1* About1();
About2* About2();
aidelunavelt* aidelunavelt();
