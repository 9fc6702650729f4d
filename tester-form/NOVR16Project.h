#pragma once
// NOVR16's project data: its title and its version record.

#include "Forms.h"

inline constexpr forms::Project NOVR16Project = {
    .Title = "NOVR16",
    .Version =
        {
            .FileVersion = "1.00",
            .ProductVersion = "1.00",
            .FileVersionNumber = {1, 0, 0, 0},
            .ProductVersionNumber = {1, 0, 0, 0},
            .InternalName = "NOVR16",
            .OriginalFilename = "NOVR16.exe",
        },
};
