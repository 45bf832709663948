// Console printing (PrintConsole and friends) lives with the log stream in LogOutput.h.
#pragma once

#include "Runtime/Logging/LogOutput.h"
