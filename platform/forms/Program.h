#pragma once
// A forms program: its project data, its start-up form, and how it ends.

#include "Form.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace forms {

// The program's version record, the properties a file manager shows for it.
struct VersionRecord {
    std::string_view FileVersion;
    std::string_view ProductVersion;
    std::array<std::uint16_t, 4> FileVersionNumber;     // major, minor, build, revision
    std::array<std::uint16_t, 4> ProductVersionNumber;
    std::string_view InternalName;
    std::string_view OriginalFilename;
};

struct Project {
    std::string_view Title;  // names the program in its messages and message boxes
    VersionRecord Version;
};

// Exit status of a program that ended on a run-time error it did not handle.
inline constexpr int EXIT_RUN_TIME_ERROR = 1;
// Exit status of a program that found no display to show its forms on: that of every
// GUI program of the platform.
inline constexpr int EXIT_NO_DISPLAY = 2;

using FormFactory = std::function<std::unique_ptr<Form>()>;

// Runs the program: makes its start-up form with makeStartupForm, loads and shows it
// and handles events until the program ends. Returns the exit status: 0 after End or
// the close of the last form, EXIT_RUN_TIME_ERROR after an unhandled run-time error.
// Without a display it says so in one line on stderr, with how to run it instead,
// and returns EXIT_NO_DISPLAY before anything else happens.
int Run(int& argc, char** argv, const Project& project, const FormFactory& makeStartupForm);

// Ends the program at once: no further event of any form runs.
void End();

// Shows prompt in a modal box with one OK button and no icon, titled title or, when
// that is empty, with the program's title.
void MsgBox(std::string_view prompt, std::string_view title = {});

}  // namespace forms
