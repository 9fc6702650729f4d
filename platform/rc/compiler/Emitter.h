#pragma once
// Writes a compiled script as C++: constant data of the types in ResourceData.h and
// one function that hands it out.

#include "Script.h"

#include <string>
#include <string_view>

namespace rc::compiler {

// True for a name that can be the generated function: a plain C++ identifier.
bool IsValidFunctionName(std::string_view name);

// The source file that defines `const rc::ResourceModule& <functionName>()`.
// `scriptName` only goes into the banner.
std::string EmitSource(const Script& script, std::string_view functionName, std::string_view scriptName);

// The header that declares it.
std::string EmitHeader(std::string_view functionName, std::string_view scriptName);

}  // namespace rc::compiler
