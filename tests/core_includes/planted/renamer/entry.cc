// The Windows entry: no part of the core, so it may include the platform.
#include "platform/win32_windows.h"
#include <windows.h>
