// The internal calls of "KavriEngine.Playables.PlayableDirector", registered in one table.
#pragma once

void RegisterPlayableDirectorBindings();

typedef struct _MonoClass MonoClass;

// The managed class "KavriEngine.Playables.PlayableDirector", looked up on first use and again after
// every assembly load; null (with the lookup's error) when the module's assembly lacks it.
MonoClass* GetPlayableDirectorManagedClass();
