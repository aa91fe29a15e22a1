// The logic of the rename program, which includes its Windows entry.
#include "renamer/logic.h"
#include "renamer/entry.h"
