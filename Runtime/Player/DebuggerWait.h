// Optional stops at start-up that show a desktop dialog so a native or managed debugger can be
// attached before the engine or the scripting domain starts.
#pragma once

// Each shows the dialog at most once per process, when the boot key or the environment asks.
void WaitForNativeDebugger();
void WaitForManagedDebugger();
// The dialog thread's body: runs the desktop dialog tool with the text and waits for it.
int ShowMessageWithTool(const char* text);

// The message tool runs through this seam so that the wait can be shown without a desktop. The
// default starts "zenity"; null restores it.
typedef int (*MessageToolFunction)(const char* text);
void SetMessageToolFunctionForTests(MessageToolFunction function);
// Clears both done flags and the cached boot decision.
void ResetDebuggerWaitForTests();
