#pragma once
// Declared entries of a shared library, each bound by name at its own first call.

#include <string>
#include <string_view>

namespace forms {

namespace detail {
using EntryAddress = void (*)();
// Loads library (once for the program's life) and looks entry up in it. Raises
// LibraryNotFound or EntryPointNotFound.
EntryAddress BindEntry(std::string_view library, std::string_view entry);
}  // namespace detail

// Where a library is looked for: a name with a slash is a path and is used as it
// stands. A bare name is looked for by the dynamic loader's own search first
// (LD_LIBRARY_PATH, the loader's cache, the system directories), then in the lib
// directory beside the program's own directory (<program>/../lib), where the build
// puts the libraries that come with the program, then in the folder an installation
// puts them in (FORMS_INSTALLED_LIBRARY_DIR, when the build defines it).
//
// A library is loaded at the first call of any of its entries and stays loaded; each
// entry is looked up at its own first call, so a library that lacks one entry serves
// the others until that one is called.
template <class Signature>
class Declare;

template <class Result, class... Args>
class Declare<Result(Args...)> {
public:
    Declare(std::string_view library, std::string_view entry) : library(library), entry(entry) {}

    Result operator()(Args... args)
    {
        if (!address)
            address = reinterpret_cast<Result (*)(Args...)>(detail::BindEntry(library, entry));
        return address(args...);
    }

    // Whether the entry has been bound by a call.
    bool Bound() const { return address != nullptr; }

private:
    std::string library;
    std::string entry;
    Result (*address)(Args...) = nullptr;
};

}  // namespace forms
