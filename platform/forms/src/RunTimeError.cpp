/*
 * Carries a failure as an error code with a detail text and words it in two ways: what() on one
 * line for logs, Message() for a message box.
 */
#include "RunTimeError.h"

namespace forms {

std::string_view ErrorDescription(ErrorCode code)
{
    switch (code) {
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::LibraryNotFound: return "Library not found";
    case ErrorCode::EntryPointNotFound: return "Entry point not found";
    }
    return "Run-time error";
}

// The colon appears only when there is a detail.
RunTimeError::RunTimeError(ErrorCode code, std::string_view detail)
    : std::runtime_error(std::string(ErrorDescription(code)) + (detail.empty() ? "" : ": ") + std::string(detail)),
      code(code),
      detail(detail)
{
}

std::string_view RunTimeError::Description() const { return ErrorDescription(code); }

std::string RunTimeError::Message() const
{
    std::string message(Description());
    if (!detail.empty())
        message += "\n\n" + detail;
    return message;
}

// maxBytes limits the text, without quotes and dots. Cutting "aéb" at 2 would split the two-byte
// é, so cut drops to 1 and the result is "a...".
std::string QuoteForMessage(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return "\"" + std::string(text) + "\"";
    std::size_t cut = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the start of their sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

}  // namespace forms
