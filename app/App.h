#pragma once

#include "framework/Application.h"

#include <string>
#include <vector>

// The application object.
class App : public fw::Application {
public:
    void Event_Open() override;
    bool _FichierAproposdeTallowmarchLunavelt_Action();
    bool _FichierReinstallerlabase_Action();
    bool _AiderChargerlaide_Action();
    bool _FichierPréférences_Action();
};

App* App();

// One entry of the project's file-type set.
struct FileType {
    std::string Name;
    std::string Extensions;
    std::string MacType;
    std::string MacCreator;
};

// Built once at start-up.
const std::vector<FileType>& FileTypes();

// What the program's layers must know of each other before the first window: the stand-in
// functions looked up by name, and how the windows below reach the main window.
void connectProgramLayers();

// Qt's own texts and what the framework says before the first window (a second start) speak
// the interface language kept in the settings; the system's until one was chosen.
void applySavedLanguage();

// The start-up chain, run by the framework before its event loop.
void _Startup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();
