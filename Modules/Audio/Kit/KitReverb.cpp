// 3D reverbs: an "SFX Reverb" unit beside the master group, fed by the channels' reverb sends and
// weighed by the listener's distance from the reverb.
#include "KitInternal.h"

namespace AudioKit
{
// Copies the properties to the effect's parameters by index. The order is the effect's own: RoomLF
// and LFReference come last, after HFReference.
void ApplyReverbProperties(DSPImpl* unit, const FMOD_REVERB_PROPERTIES& p)
{
    BuiltinEffect* effect = unit->builtin;
    const auto set = [effect](int index, float value) {
        const FMOD_DSP_PARAMETERDESC& info = effect->ParameterInfo(index);
        // Out-of-range values are limited instead of refused: for a range of 0 to 100, a diffusion
        // of 120 is set as 100.
        effect->SetParameter(index, value < info.min ? info.min : (value > info.max ? info.max : value));
    };
    // The dry sound goes through the master group; the reverb adds its wet sound only.
    set(0, -10000.0f);
    set(1, float(p.Room));
    set(2, float(p.RoomHF));
    set(3, p.DecayTime);
    set(4, p.DecayHFRatio);
    set(5, float(p.Reflections));
    set(6, p.ReflectionsDelay);
    set(7, float(p.Reverb));
    set(8, p.ReverbDelay);
    set(9, p.Diffusion);
    set(10, p.Density);
    set(11, p.HFReference);
    set(12, float(p.RoomLF));
    set(13, p.LFReference);
}
}

using namespace AudioKit;

// Builds the reverb and its effect unit, places the unit between the reverb send and the root, and
// lists the reverb in the system. The caller's pointer is null until everything has succeeded.
FMOD_RESULT FMOD::System::createReverb(Reverb** reverb)
{
    SystemImpl* self = Impl(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    ReverbImpl* made = New<ReverbImpl>(FMOD_MEMORY_NORMAL);
    BuiltinEffect* effect = CreateBuiltinEffect(FMOD_DSP_TYPE_SFXREVERB, self->rate);
    DSPImpl* unit = New<DSPImpl>(FMOD_MEMORY_NORMAL, self, kUnitBuiltin);
    // The three are created before any is checked, so one test covers every mix of failures. The
    // effect is freed under its own memory type.
    if (made == nullptr || effect == nullptr || unit == nullptr)
    {
        Delete(made, FMOD_MEMORY_NORMAL);
        Delete(effect, FMOD_MEMORY_DSP_CODEC);
        Delete(unit, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    made->system = self;
    made->unit = unit;
    std::memset(&made->properties, 0, sizeof(made->properties));
    // Room and reflections start at -10000, the level that also mutes the dry sound, so a new
    // reverb adds practically nothing until setProperties is called.
    made->properties.Room = -10000;
    made->properties.DecayTime = 1.0f;
    made->properties.DecayHFRatio = 0.5f;
    made->properties.Reflections = -10000;
    made->properties.HFReference = 5000.0f;
    made->properties.LFReference = 250.0f;
    made->properties.Diffusion = 100.0f;
    made->properties.Density = 100.0f;
    // From here the effect goes with the unit; the failure path below releases the unit and does
    // not delete the effect separately.
    unit->builtin = effect;
    unit->type = FMOD_DSP_TYPE_SFXREVERB;
    unit->reverb = made;
    // The unit stays off at first; setActive switches it.
    unit->active = false;
    CopyName(unit->name, sizeof(unit->name), "SFX Reverb");
    ApplyReverbProperties(unit, made->properties);
    self->LinkUnit(unit);
    // The first argument receives and the second feeds it: the channels' sends go into the unit,
    // and the unit goes into the root beside the master group.
    if (self->Connect(unit, self->reverbSend, nullptr) != FMOD_OK || self->Connect(self->root, unit, nullptr) != FMOD_OK)
    {
        self->ReleaseUnit(unit);
        Delete(made, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    // The new reverb becomes the head of the list, and the head has no previous reverb, which
    // release relies on when it unlinks.
    made->nextReverb = self->reverbs;
    if (self->reverbs != nullptr)
        self->reverbs->previousReverb = made;
    self->reverbs = made;
    *reverb = made;
    return FMOD_OK;
}

// Takes the reverb out of the graph and the list and deletes it; the handle is invalid afterwards.
FMOD_RESULT FMOD::Reverb::release()
{
    ReverbImpl* self = Impl(this);
    SystemImpl* system = self->system;
    // The lock belongs to the system, not the reverb, so it can still be released after the reverb
    // is deleted.
    std::lock_guard<std::recursive_mutex> locked(system->lock);
    // The link back is cut first, so the unit no longer points to a reverb that is about to go.
    self->unit->reverb = nullptr;
    // Wherever the unit was moved to, it leaves the graph with the reverb.
    while (!self->unit->inputs.Empty())
        system->Disconnect(self->unit->inputs[0]);
    // Each disconnect shortens the list, so the first entry is taken until none is left.
    while (!self->unit->outputs.Empty())
        system->Disconnect(self->unit->outputs[0]);
    system->ReleaseUnit(self->unit);
    // Removing B from A, B, C makes A point to C here and C point back to A below. For the head
    // the system's own pointer moves on instead.
    if (self->previousReverb != nullptr)
        self->previousReverb->nextReverb = self->nextReverb;
    else if (system->reverbs == self)
        system->reverbs = self->nextReverb;
    if (self->nextReverb != nullptr)
        self->nextReverb->previousReverb = self->previousReverb;
    Delete(self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

// A null position keeps the current one, while both distances are always replaced.
FMOD_RESULT FMOD::Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbImpl* self = Impl(this);
    // Written as negated comparisons so that NaN is refused as well. Equal distances are allowed.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    if (position != nullptr)
        *position = self->position;
    if (mindistance != nullptr)
        *mindistance = self->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = self->maxDistance;
    return FMOD_OK;
}

// Stores the values as given and limits only what reaches the effect, so getProperties returns the
// caller's own numbers even where the effect uses a limited one.
FMOD_RESULT FMOD::Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    ReverbImpl* self = Impl(this);
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    self->properties = *properties;
    ApplyReverbProperties(self->unit, self->properties);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    ReverbImpl* self = Impl(this);
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    *properties = self->properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::setActive(bool active)
{
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    // The flag is kept in the reverb and in its unit. getActive answers from the reverb's, so a
    // change to the unit's flag alone does not show there.
    self->active = active;
    self->unit->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getActive(bool* active)
{
    ReverbImpl* self = Impl(this);
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    *active = self->active;
    return FMOD_OK;
}

// The pointer is stored for getUserData to hand back; nothing here reads through it, so the caller
// keeps ownership.
FMOD_RESULT FMOD::Reverb::setUserData(void* userdata)
{
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getUserData(void** userdata)
{
    ReverbImpl* self = Impl(this);
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->system->lock);
    *userdata = self->userData;
    return FMOD_OK;
}
