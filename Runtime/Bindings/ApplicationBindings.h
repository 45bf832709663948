// The internal calls of KavriEngine.Application: the player's run state as scripts see it.
#pragma once

// The registrar of the core table's Application group (installed by static registration).
void RegisterApplicationBindings();

// Application.Quit: asks the main loop to quit at the end of this frame (both quit flags set);
// the quit sequence's OnApplicationQuit may still cancel it.
void Application_Quit();
// Application.CancelQuit: clears both quit flags.
void Application_CancelQuit();
