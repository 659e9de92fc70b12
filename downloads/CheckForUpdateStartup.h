#pragma once

#include "downloads/CheckForUpdate.h"

// The start-up twin of the program-update window: built hidden at launch, it runs
// its check on its own timer and shows itself only when the user accepts an update.
class CheckForUpdateStartup : public UpdateCheckWindow {
public:
    CheckForUpdateStartup();
};

CheckForUpdateStartup* CheckForUpdateStartup();
