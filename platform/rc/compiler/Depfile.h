#pragma once
// The depfile the build reads to know what a compiled script depends on.

#include <optional>
#include <string>
#include <vector>

namespace rc::compiler {

// "target: dependency ..." in the syntax of make, which the build tools read alike:
// a blank, '#' and '$' escaped so that each name is read back as it is. A name that
// no escape brings back through every reader (a control character such as a line
// break, a ':' or a '\') cannot be written: then nothing, and `refused` is that name.
std::optional<std::string> DepfileRule(const std::string& target, const std::vector<std::string>& dependencies,
                                       std::string& refused);

}  // namespace rc::compiler
