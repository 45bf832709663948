// Writing an object's audio entries: its AudioSource (naming one of the description's clips) and
// its AudioListener, stored through the engine's own transfers.
#pragma once

#include "Tools/DataBuilder/AudioDescription.h"
#include "Tools/DataBuilder/DataBuilderPhysics.h"

#include <string>
#include <vector>

class Component;
class GameObject;

// Appends the source, then the listener, to the game object; false with error for a clip the
// description does not hold or when the engine cannot make the components.
bool AddAudioComponents(const AudioObjectDescription& description, GameObject& gameObject, const BuilderObjectMaker& make,
    std::vector<Component*>& added, std::string& error);
