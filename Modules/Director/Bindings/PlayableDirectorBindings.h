// The internal calls of "KavriEngine.Playables.PlayableDirector", registered in one table.
#pragma once

void RegisterPlayableDirectorBindings();
