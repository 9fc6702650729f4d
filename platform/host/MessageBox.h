#pragma once
// The programs' one message box: a title, a text never read as markup, no icon, and
// one plain OK button.

#include <functional>
#include <string_view>

class QWidget;

namespace host {

// Shows the box modally over owner (or on its own when owner is null) until OK.
void ShowMessageBox(QWidget* owner, std::string_view title, std::string_view text);

namespace testing {

// Replaces every message box with a call of hook, which sees the title and the text;
// an empty hook restores real boxes. For tests that drive a program in process.
using MessageBoxHook = std::function<void(std::string_view title, std::string_view text)>;
void InterceptMessageBoxes(MessageBoxHook hook);

}  // namespace testing
}  // namespace host
