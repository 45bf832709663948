// Reports a log message only once per distinct {text, mode, object} until the history is cleared.
#pragma once

class EngineString;

void LogOnce(const EngineString& message, unsigned mode, int instanceID);
// Forgets every reported message, so each is reported once more (after every scene load).
void ClearLogOnceHistory();

// The history's lifetime, driven by the runtime initialise/cleanup list.
void CreateLogOnceHistory();
void DestroyLogOnceHistory();
