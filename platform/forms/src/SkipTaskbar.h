#pragma once

class QWidget;

namespace forms::detail {

// Asks the window manager to keep window out of the taskbar, creating its native
// window. Call before the first show: the state is only read at mapping. Only the
// xcb platform has a taskbar to keep out of; elsewhere this does nothing.
void SkipTaskbar(QWidget& window);

}  // namespace forms::detail
