// The fifteen internal calls through which scripts drive a SpriteMask.
#pragma once

// The managed names in registration order, ended by null.
extern const char* const kSpriteMaskCallNames[];
void RegisterSpriteMaskInternalCalls();
