#pragma once

// The Carbon calls the program makes, over the stand-in.
#include "carbon/CarbonChrome.h"
#include "carbon/CarbonCore.h"
#include "carbon/CarbonMenus.h"
#include "carbon/CarbonToolbox.h"
#include "carbon/CarbonTypes.h"
#include "carbon/CarbonWindow.h"
#include "carbon/CarbonWindowCommands.h"
