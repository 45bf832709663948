// Keeps the engine object library non-empty while the core is being laid down.
#include "Runtime/Utilities/BuildInfo.h"
