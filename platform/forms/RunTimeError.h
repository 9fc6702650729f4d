#pragma once
// The errors the forms run time raises. One that the program does not handle ends it:
// the run time shows it in a message box and the process exits with status 1.

#include <stdexcept>
#include <string>
#include <string_view>

namespace forms {

enum class ErrorCode {
    TypeMismatch,        // a text that is not a number of the kind asked for
    Overflow,            // a number outside the range of its type
    LibraryNotFound,     // a declared library that cannot be loaded
    EntryPointNotFound,  // a declared entry that the library does not export
};

class RunTimeError : public std::runtime_error {
public:
    // detail says what exactly went wrong, in a sentence; it may be empty.
    RunTimeError(ErrorCode code, std::string_view detail);

    ErrorCode Code() const { return code; }
    // The error's name: "Type mismatch", "Overflow", ...
    std::string_view Description() const;
    const std::string& Detail() const { return detail; }
    // The name, then the detail on a paragraph of its own: the text of a message box.
    std::string Message() const;

private:
    ErrorCode code;
    std::string detail;
};

// The name of an error code as a message shows it.
std::string_view ErrorDescription(ErrorCode code);

// text in double quotes, cut to at most maxBytes bytes and "..." when it is longer,
// never inside a UTF-8 sequence: for quoting what a user typed in an error message.
std::string QuoteForMessage(std::string_view text, std::size_t maxBytes = 40);

}  // namespace forms
