#pragma once
// The platform's symbolic constants that a script may use without defining them:
// window, dialog and control styles, version fields, language ids, command ids.

#include "WindowStyles.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace rc::compiler {

// The style bits, among them those the compiler itself adds to what a script writes.
using namespace window_styles;

// The value of a predefined name, or nothing when the platform does not define it.
// Names are case-sensitive, as in the platform's headers.
std::optional<std::int64_t> LookUpName(std::string_view name);

}  // namespace rc::compiler
