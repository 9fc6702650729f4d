#pragma once
// The port driver of PLOM16: the entries of libQUELD32, linked at load time and bound
// at once, so that a library without them stops the program before it starts.

#include "LoadedPort.h"

using QueldPortDriver = driver::LoadedPort;
