#pragma once
// Checks that bytes named by an ICON statement are an icon file whose directory
// points inside it, so a program never gets a truncated or foreign file as its icon.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace rc::compiler {

// Nothing when the bytes are a well-formed .ico file, else why not.
std::optional<std::string> CheckIconFile(std::span<const std::uint8_t> bytes);

}  // namespace rc::compiler
