// <windows.h> for this program's Win32 code. Its GetCurrentDirectory and SetCurrentDirectory
// macros would rename the file seam's methods of the same names, so they are taken back; the
// code calls the "W" functions by their full names anyway.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef GetCurrentDirectory
#undef SetCurrentDirectory
