#pragma once
// The forms run time: forms designed in twips with labels, text boxes, frames,
// command buttons and timers; message boxes; "&H" literals; run-time errors; and
// library entries declared by name. The one header a program includes.

#include "Controls.h"
#include "Declare.h"
#include "Design.h"
#include "Form.h"
#include "HexLiteral.h"
#include "Program.h"
#include "RunTimeError.h"
