#pragma once
// Edit controls as the programs' platform has them, where Qt's behave otherwise.
// - A single-line edit takes text pasted or dropped into it up to the text's first
//   line break; one that does not scroll sideways takes no more of what is typed or
//   pasted than its width shows. Text the program sets is kept whole either way.
// - An edit paints its selection only while it has the keyboard focus, and so not
//   while its window is inactive; the selection itself stays.

class QLineEdit;
class QString;
class QWidget;

namespace host {

enum class Overflow {
    Scrolls,       // the text scrolls sideways as it grows
    StopsAtWidth,  // typing and pasting stop once the text fills the edit's width
};

// Makes edit a single-line edit of the platform's kind.
void KeepToOneLine(QLineEdit& edit, Overflow overflow);

// Whether text, as a whole, fits the width edit shows text in.
bool FitsWidth(const QLineEdit& edit, const QString& text);

// Paints edit's selection (a QLineEdit or QPlainTextEdit) only while it has the focus.
void HideSelectionWithoutFocus(QWidget& edit);

}  // namespace host
