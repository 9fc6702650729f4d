#pragma once
// The controls of a dialog template as widgets: which widget a class and its style
// bits make, and how the dialog manager's keyboard sees each kind.

#include "Mfc.h"

#include <QWidget>

#include <string>

namespace mfc {

// Builds the control of item as a child of dialog, at rect (pixels); nullptr with
// error set when its class or style is one the framework does not build.
QWidget* CreateControl(const rc::DialogItem& item, const RECT& rect, QWidget* dialog, std::string& error);

// Gives every static with a mnemonic the next control that takes the Tab key after it,
// as the dialog manager moves the focus there when the mnemonic is pressed.
void ConnectMnemonics(QWidget* dialog);

bool IsPushButton(const QWidget* widget);
bool IsEdit(const QWidget* widget);
bool TakesTabStop(const QWidget* widget);
// Whether the control's style starts a group of controls (WS_GROUP): a group runs from
// one such control up to the next, the first control of the template starting one too.
bool StartsGroup(const QWidget* widget);
// Whether the control takes the arrow keys for itself (an edit moves its caret) rather
// than leaving them to the dialog manager.
bool TakesArrowKeys(const QWidget* widget);
void SelectAllText(QWidget* edit);

}  // namespace mfc
