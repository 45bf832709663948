// The GUI's scripting calls (Event, GUI, GUILayoutUtility, GUIStyleState, GUIStyle, GUIUtility,
// GUIClip, GUISettings, ObjectGUIState), registered when the scripting domain starts; it also
// points the GUI state's managed hooks at the module's managed classes.
#pragma once

void RegisterIMGUIBindings();
// The registered names in registration order (tests compare them).
const char* const* GetIMGUIInternalCallNames(int& count);
