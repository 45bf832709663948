// The audio playables, their output and the renderer have no managed classes yet: their
// registration functions exist so that the module's registration order stays fixed.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"

void RegisterAudioClipPlayableBindings()
{
}

void RegisterAudioMixerPlayableBindings()
{
}

void RegisterAudioPlayableGraphExtensionsBindings()
{
}

void RegisterAudioPlayableOutputBindings()
{
}

void RegisterAudioRendererBindings()
{
}
