#pragma once
// NOVRForm as it was designed: its caption, size and controls.

#include "Forms.h"

extern const forms::FormDesign NOVRFormDesign;
