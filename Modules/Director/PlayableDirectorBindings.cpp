// The director's scene bindings: one entry per key object, and the rule that gives every output of
// the graph the scene object bound to its reference object, by the output's kind.
#include "Modules/Director/PlayableDirector.h"

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/PlayableFrameInfo.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Playables/PlayableOutputTargets.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Id 0 is an empty reference and gives null without a lookup.
Object* Resolve(int32_t instanceID)
{
    return instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
}

// The counterpart of Resolve: null becomes id 0, which clears a target or stores an empty value.
int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The Animator the value stands for: itself, or the Animator component of a game object.
Object* AnimatorOf(Object* value)
{
    if (value == nullptr)
        return nullptr;
    if (value->IsDerivedFrom(&kTypeRecordAnimator))
        return value;
    // A binding may name the game object instead of its Animator. One without an Animator gives
    // whatever the component search returns for a missing component.
    if (value->IsDerivedFrom(&kTypeRecordGameObject))
        return static_cast<GameObject*>(value)->GetComponentOfType(&kTypeRecordAnimator);
    return nullptr;
}

// Checks the type only and does not search components: a game object bound to an audio output
// gives null, unlike in AnimatorOf.
Object* OfType(Object* value, const TypeRecord* type)
{
    return value != nullptr && value->IsDerivedFrom(type) ? value : nullptr;
}
}

int32_t PlayableDirector::FindBinding(int32_t keyInstanceID) const
{
    // Entries are compared by instance id, so keys need not be loaded. The first match wins.
    for (size_t i = 0; i < m_SceneBindings.size(); ++i)
        if (m_SceneBindings[i].key.GetInstanceID() == keyInstanceID)
            return int32_t(i);
    return -1;
}

Object* PlayableDirector::LookUpBinding(int32_t keyInstanceID, bool& found) const
{
    const int32_t index = FindBinding(keyInstanceID);
    // Keeps a key bound to null apart from a key without an entry: both return null, but only the
    // first sets found.
    found = index >= 0;
    return found ? Resolve(m_SceneBindings[size_t(index)].value.GetInstanceID()) : nullptr;
}

void PlayableDirector::SetGenericBinding(Object* key, Object* value)
{
    if (key == nullptr)
        return;
    const int32_t index = FindBinding(key->GetInstanceID());
    if (index >= 0)
    {
        // Replacing in place keeps one entry per key. A null value stores id 0 and the entry
        // stays, so HasGenericBinding is still true.
        m_SceneBindings[size_t(index)].value = PPtr<Object>(InstanceIDOf(value));
        return;
    }
    m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>(key->GetInstanceID()), PPtr<Object>(InstanceIDOf(value))});
}

Object* PlayableDirector::GetGenericBinding(Object* key) const
{
    if (key == nullptr)
        return nullptr;
    bool found = false;
    return LookUpBinding(key->GetInstanceID(), found);
}

bool PlayableDirector::HasGenericBinding(Object* key) const
{
    return key != nullptr && FindBinding(key->GetInstanceID()) >= 0;
}

void PlayableDirector::ApplyBindings()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    // Links are made anew on each pass; without this, every SetGenericBinding from a script would
    // add to the old ones.
    m_BoundAnimators.Clear();
    graph->ForEachOutput([this](PlayableOutput& output) {
        Object* reference = Resolve(output.GetReferenceObjectInstanceID());
        // An output without a live reference object has no key to look up and keeps the target it
        // has.
        if (reference == nullptr)
            return;
        bool found = false;
        Object* value = LookUpBinding(reference->GetInstanceID(), found);
        switch (output.GetOutputKind())
        {
        case kPlayableOutputAnimation:
        {
            // An unbound key or a value without an Animator gives id 0, which removes an earlier
            // target.
            const int32_t animator = InstanceIDOf(found ? AnimatorOf(value) : nullptr);
            SetPlayableOutputTarget(output, animator);
            // The Animator's list and the director's are linked as a pair; without a list for this
            // target there is nothing to link.
            if (BackReferenceList* directors = GetPlayableOutputTargetDirectors(kPlayableOutputAnimation, animator))
                BackReferenceList::LinkMutual(*directors, m_BoundAnimators);
            break;
        }
        case kPlayableOutputAudio:
            // A value that is no AudioSource, or no value at all, sets target 0.
            SetPlayableOutputTarget(output, InstanceIDOf(OfType(value, &kTypeRecordAudioSource)));
            break;
        case kPlayableOutputTexture:
            SetPlayableOutputTarget(output, InstanceIDOf(OfType(value, &kTypeRecordRenderTexture)));
            break;
        case kPlayableOutputScript:
            // Script outputs receive the managed wrapper as user data instead of a target. With a
            // null value the user data is not touched.
            if (MonoObject* wrapper = value != nullptr ? GetOrCreateScriptingWrapper(value) : nullptr)
                output.SetUserData(wrapper);
            break;
        default:
            break;
        }
    });
}
