#pragma once
// Whether the window can be shown at all, asked before Qt is, which would end the
// program with several lines and an abort where one line says what to do.

#include <QString>

// Why no window can be shown, or empty when one can.
QString noDisplayReason();
