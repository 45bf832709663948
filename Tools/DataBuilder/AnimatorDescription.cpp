// Reading an object's "animator" entry and making its clips, controller and Animator.
#include "Tools/DataBuilder/AnimatorDescription.h"

#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"
#include "Modules/Animation/clips/MuscleClipBuilder.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <algorithm>
#include <deque>

namespace
{
using namespace DescriptionReading;

// Reads the "animator" entry of an object into descriptions whose names have been resolved to
// indices, then compiles them into engine constants. ReadAnimatorObject goes down through
// controller, parameters, clips, layers, states and transitions; that order matters because later
// parts look up names in earlier ones. AddAnimatorComponents makes the objects, CompileClip builds
// the curves of one clip, and CompileController builds the state machines. Both compilers work in
// a scratch allocator and copy the result into the blocks of the object that keeps it. Indices
// into the clip, parameter and state lists link the two halves, so the lists must keep their
// order.
constexpr size_t kMostParameters = 64;
constexpr size_t kMostClips = 64;
constexpr size_t kMostLayers = 8;
constexpr size_t kMostStates = 64;
constexpr size_t kMostTransitions = 16;
constexpr size_t kMostConditions = 8;
constexpr size_t kMostEvents = 256;
constexpr size_t kMostCurves = 256;

// One row of a table for ReadChoice. The order of rows matters, since the first is the default for
// an absent key.
struct NamedValue
{
    const char* name;
    int32_t value;
};

// The key's text as one of the names (the first when absent).
template<size_t N>
bool ReadChoice(const JsonValue& object, const char* key, const NamedValue (&choices)[N], int32_t& out, const char* expected, const std::string& where,
    std::string& error)
{
    // Starting from the first row's name lets an absent key go through the same search as a
    // written one. An unknown text fails and leaves out unchanged.
    std::string name = choices[0].name;
    if (!ReadText(object, key, name, where, error))
        return false;
    for (const NamedValue& choice : choices)
        if (name == choice.name)
        {
            out = choice.value;
            return true;
        }
    return Fail(error, where + "." + key, expected);
}

// Checks the shape and size and reads no entries. An absent optional array is a success, so
// callers test HasMember again before indexing, as rapidjson asserts on a missing member. With
// required set, a caller may index straight away.
bool ReadArray(const JsonValue& object, const char* key, size_t most, const std::string& where, std::string& error, bool required = false)
{
    if (!object.HasMember(key))
        return required ? Fail(error, where + "." + key, "expected an array") : true;
    if (!object[key].IsArray() || object[key].Size() > most)
    {
        error = where + "." + key + ": expected an array of at most " + std::to_string(most) + " entries";
        return false;
    }
    return true;
}

// Refusing an empty name also refuses an absent one, as long as out comes in empty. Names serve as
// lookup keys and as hashed ids further on, so they have to exist.
bool ReadName(const JsonValue& object, std::string& out, const std::string& where, std::string& error)
{
    if (!ReadText(object, "name", out, where, error))
        return false;
    if (out.empty())
        return Fail(error, where + ".name", "expected a name");
    return true;
}

// Linear search that returns the first match, or -1. It both resolves references and finds
// duplicates; for the latter it must run before the new entry is appended, or the entry would find
// itself.
template<class T>
int32_t IndexByName(const std::vector<T>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

// The type is read first because it decides which field "default" goes to and what form it must
// have. A trigger takes a bool default, as a bool parameter does.
bool ReadParameter(const JsonValue& value, AnimatorParameterDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    static const NamedValue kTypes[] = {
        {"float", kValueTypeFloat}, {"int", kValueTypeInt}, {"bool", kValueTypeBool}, {"trigger", kValueTypeTrigger}};
    int32_t type = kValueTypeFloat;
    if (!ReadName(value, out.name, at, error) || !ReadChoice(value, "type", kTypes, type, "expected \"float\", \"int\", \"bool\" or \"trigger\"", at, error))
        return false;
    out.type = uint32_t(type);
    if (out.type == kValueTypeFloat)
        return ReadFloat(value, "default", out.defaultFloat, -1e9, 1e9, at, error);
    if (out.type == kValueTypeInt)
        return ReadInteger(value, "default", out.defaultInt, -1000000000, 1000000000, at, error);
    return ReadBool(value, "default", out.defaultBool, at, error);
}

// The shapes of "curves" and "events" are checked up front, so the loops below can index them
// directly. Both may be absent, which gives a clip without curves or events.
bool ReadClip(const JsonValue& value, AnimatorClipDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    if (!ReadName(value, out.name, at, error) || !ReadBool(value, "loop", out.loop, at, error) || !ReadArray(value, "curves", kMostCurves, at, error)
        || !ReadArray(value, "events", kMostEvents, at, error))
        return false;
    if (value.HasMember("curves"))
        for (rapidjson::SizeType i = 0; i < value["curves"].Size(); ++i)
        {
            // The curve is appended first and read in place; on failure a half-read curve stays in
            // out, which the caller gives up along with the rest.
            out.curves.emplace_back();
            if (!ReadAnimationCurve(value["curves"][i], out.curves.back(), at + ".curves[" + std::to_string(i) + "]", error))
                return false;
        }
    if (value.HasMember("events"))
        for (rapidjson::SizeType i = 0; i < value["events"].Size(); ++i)
        {
            const JsonValue& entry = value["events"][i];
            const std::string eventAt = at + ".events[" + std::to_string(i) + "]";
            if (!entry.IsObject())
                return Fail(error, eventAt, "expected an object");
            AnimatorEventDescription event;
            if (!ReadFloat(entry, "time", event.time, 0.0, 1e6, eventAt, error) || !ReadText(entry, "function", event.function, eventAt, error)
                || !ReadText(entry, "string", event.text, eventAt, error) || !ReadFloat(entry, "float", event.floatParameter, -1e9, 1e9, eventAt, error)
                || !ReadInteger(entry, "int", event.intParameter, -1000000000, 1000000000, eventAt, error))
                return false;
            if (event.function.empty())
                return Fail(error, eventAt + ".function", "expected the name of the method to call");
            out.events.push_back(std::move(event));
        }
    return true;
}

// Conditions are resolved to parameter indices here, since the controller's parameters have been
// read by now. The target stays a name: it may be a state further down the layer, so ReadLayer
// fills in destination later.
bool ReadTransition(const JsonValue& value, const AnimatorControllerDescription& controller, AnimatorTransitionDescription& out, const std::string& at,
    std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    if (!ReadText(value, "to", out.to, at, error) || !ReadBool(value, "hasExitTime", out.hasExitTime, at, error)
        || !ReadFloat(value, "exitTime", out.exitTime, 0.0, 1e6, at, error) || !ReadFloat(value, "duration", out.duration, 0.0, 1e6, at, error)
        || !ReadFloat(value, "offset", out.offset, 0.0, 1.0, at, error) || !ReadBool(value, "fixedDuration", out.fixedDuration, at, error)
        || !ReadArray(value, "conditions", kMostConditions, at, error))
        return false;
    if (out.to.empty())
        return Fail(error, at + ".to", "expected the name of a state of the layer");
    if (value.HasMember("conditions"))
        for (rapidjson::SizeType i = 0; i < value["conditions"].Size(); ++i)
        {
            const JsonValue& entry = value["conditions"][i];
            const std::string conditionAt = at + ".conditions[" + std::to_string(i) + "]";
            if (!entry.IsObject())
                return Fail(error, conditionAt, "expected an object");
            std::string parameter;
            static const NamedValue kModes[] = {{"if", kConditionModeIf}, {"ifNot", kConditionModeIfNot}, {"greater", kConditionModeGreater},
                {"less", kConditionModeLess}, {"equals", kConditionModeEquals}, {"notEqual", kConditionModeNotEqual}};
            int32_t mode = kConditionModeIf;
            AnimatorConditionDescription condition;
            if (!ReadText(entry, "parameter", parameter, conditionAt, error)
                || !ReadChoice(entry, "mode", kModes, mode, "expected \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"", conditionAt, error)
                || !ReadFloat(entry, "threshold", condition.threshold, -1e9, 1e9, conditionAt, error))
                return false;
            // The index, not the name, is stored; CompileController uses it to pick the
            // parameter's hash. With parameters "speed" and "jump", a condition on "jump" stores
            // 1.
            const int32_t index = IndexByName(controller.parameters, parameter);
            if (index < 0)
                return Fail(error, conditionAt + ".parameter", "names no parameter of the controller");
            condition.parameter = uint32_t(index);
            condition.mode = uint32_t(mode);
            out.conditions.push_back(condition);
        }
    // With neither an exit time nor a condition there would be nothing to decide when the
    // transition is taken, so the entry is refused.
    if (!out.hasExitTime && out.conditions.empty())
        return Fail(error, at, "a transition without an exit time needs a condition");
    return true;
}

// Works in two passes: the first reads the states with their transitions, the second turns target
// names into indices once the whole list is known. It uses the controller's parameters and clips,
// which must be complete before the call.
bool ReadLayer(const JsonValue& value, const AnimatorControllerDescription& controller, AnimatorLayerDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    std::string defaultState;
    if (!ReadName(value, out.name, at, error) || !ReadFloat(value, "weight", out.weight, 0.0, 1.0, at, error)
        || !ReadText(value, "defaultState", defaultState, at, error) || !ReadArray(value, "states", kMostStates, at, error, true))
        return false;
    const JsonValue& states = value["states"];
    if (states.Size() == 0)
        return Fail(error, at + ".states", "expected at least one state");
    for (rapidjson::SizeType i = 0; i < states.Size(); ++i)
    {
        const std::string stateAt = at + ".states[" + std::to_string(i) + "]";
        if (!states[i].IsObject())
            return Fail(error, stateAt, "expected an object");
        AnimatorStateDescription state;
        std::string clip;
        if (!ReadName(states[i], state.name, stateAt, error) || !ReadText(states[i], "clip", clip, stateAt, error)
            || !ReadFloat(states[i], "speed", state.speed, -100.0, 100.0, stateAt, error) || !ReadArray(states[i], "transitions", kMostTransitions, stateAt, error))
            return false;
        // Targets and the default state are looked up by name, so a repeated name would make the
        // second state unreachable by lookup. The state itself has not been appended yet and
        // cannot match.
        if (IndexByName(out.states, state.name) >= 0)
            return Fail(error, stateAt + ".name", "names a state of the layer twice");
        // A state may go without a clip. Its index is then left as initialised, and
        // CompileController gives a state with a negative index no blend tree.
        if (!clip.empty())
        {
            state.clip = IndexByName(controller.clips, clip);
            if (state.clip < 0)
                return Fail(error, stateAt + ".clip", "names no clip of the controller");
        }
        if (states[i].HasMember("transitions"))
            for (rapidjson::SizeType t = 0; t < states[i]["transitions"].Size(); ++t)
            {
                state.transitions.emplace_back();
                if (!ReadTransition(states[i]["transitions"][t], controller, state.transitions.back(), stateAt + ".transitions[" + std::to_string(t) + "]", error))
                    return false;
            }
        out.states.push_back(std::move(state));
    }
    // For states "Idle" and "Run", a transition in "Idle" to "Run" gets destination 1 here,
    // although "Run" had not been read when the transition was. A state may also name itself. The
    // indices are positions in this layer's list, so the states must not be reordered afterwards.
    for (size_t s = 0; s < out.states.size(); ++s)
        for (size_t t = 0; t < out.states[s].transitions.size(); ++t)
        {
            AnimatorTransitionDescription& transition = out.states[s].transitions[t];
            const int32_t destination = IndexByName(out.states, transition.to);
            if (destination < 0)
                return Fail(error, at + ".states[" + std::to_string(s) + "].transitions[" + std::to_string(t) + "].to", "names no state of the layer");
            transition.destination = uint32_t(destination);
        }
    // Resolved after the states for the same reason as the targets; when absent, the description's
    // initial index stands.
    if (!defaultState.empty())
    {
        const int32_t index = IndexByName(out.states, defaultState);
        if (index < 0)
            return Fail(error, at + ".defaultState", "names no state of the layer");
        out.defaultState = uint32_t(index);
    }
    return true;
}

// Parameters and clips come before layers because transitions look up the former and states the
// latter. Moving the layers up would make valid names fail as unknown.
bool ReadController(const JsonValue& value, AnimatorControllerDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    if (!ReadName(value, out.name, at, error) || !ReadArray(value, "parameters", kMostParameters, at, error)
        || !ReadArray(value, "clips", kMostClips, at, error) || !ReadArray(value, "layers", kMostLayers, at, error, true))
        return false;
    if (value.HasMember("parameters"))
        for (rapidjson::SizeType i = 0; i < value["parameters"].Size(); ++i)
        {
            AnimatorParameterDescription parameter;
            const std::string parameterAt = at + ".parameters[" + std::to_string(i) + "]";
            if (!ReadParameter(value["parameters"][i], parameter, parameterAt, error))
                return false;
            // A repeated name would also give two parameters the same hashed id, and conditions
            // could not tell them apart.
            if (IndexByName(out.parameters, parameter.name) >= 0)
                return Fail(error, parameterAt + ".name", "names a parameter twice");
            out.parameters.push_back(std::move(parameter));
        }
    if (value.HasMember("clips"))
        for (rapidjson::SizeType i = 0; i < value["clips"].Size(); ++i)
        {
            AnimatorClipDescription clip;
            const std::string clipAt = at + ".clips[" + std::to_string(i) + "]";
            if (!ReadClip(value["clips"][i], clip, clipAt, error))
                return false;
            if (IndexByName(out.clips, clip.name) >= 0)
                return Fail(error, clipAt + ".name", "names a clip twice");
            out.clips.push_back(std::move(clip));
        }
    const JsonValue& layers = value["layers"];
    if (layers.Size() == 0)
        return Fail(error, at + ".layers", "expected at least one layer");
    for (rapidjson::SizeType i = 0; i < layers.Size(); ++i)
    {
        // ReadLayer gets out both as the controller to look names up in and, through back(), as
        // the place to write. That works because it reads just the parameters and clips, and the
        // layers list does not grow during the call.
        out.layers.emplace_back();
        if (!ReadLayer(layers[i], out, out.layers.back(), at + ".layers[" + std::to_string(i) + "]", error))
            return false;
    }
    return true;
}

// Uses the engine's own StringToHash, so the ids stored in the constants equal those a caller gets
// by hashing the same name at run time. The cast to unsigned keeps the bits of a negative hash.
uint32_t Hash(const std::string& name)
{
    return uint32_t(Animator::StringToHash(name.c_str()));
}

// Adds the keys in their written order, which ReadCurve has already checked to be increasing in
// time.
AnimationCurveVector3f MakeCurve(const AnimationCurveDescription& description)
{
    AnimationCurveVector3f curve;
    for (const AnimationKeyDescription& key : description.keys)
        curve.AddKey(KeyframeTpl<Vector3f>(key.time, Vector3f(key.value[0], key.value[1], key.value[2]),
            Vector3f(key.inSlope[0], key.inSlope[1], key.inSlope[2]), Vector3f(key.outSlope[0], key.outSlope[1], key.outSlope[2])));
    return curve;
}

// The clip's curves through the muscle-clip builder, its constant copied as one blob into the
// clip's own blocks.
bool CompileClip(const AnimatorClipDescription& description, AnimationClip& clip, std::string& error)
{
    // The builder keeps pointers to the curves until the clip is built.
    std::deque<AnimationCurveVector3f> curves;
    // The builder collects curves and settings first; the calls after the loops then prepare it
    // and build from it, in that order.
    MuscleClipBuilder builder;
    builder.sampleRate = clip.GetSampleRate();
    builder.forceBuild = true;
    float start = 0.0f, stop = 0.0f;
    bool any = false;
    // Finds the time range over all curves. Taking front and back is enough, and allowed, because
    // ReadCurve guarantees sorted, non-empty keys. Since start begins at 0 and times are not
    // negative, keys from 0.5 to 2 give a clip from 0 to 2, not from 0.5.
    for (const AnimationCurveDescription& curve : description.curves)
    {
        any = any || !curve.keys.empty();
        start = std::min(start, curve.keys.front().time);
        stop = std::max(stop, curve.keys.back().time);
    }
    // Keeps the length above zero. A clip without curves, or one whose keys all lie at time 0,
    // becomes one second long.
    if (!any || stop <= start)
        stop = start + 1.0f;
    builder.startTime = start;
    builder.stopTime = stop;
    // Kind by kind, in the builder's value order.
    for (const char* property : {"m_LocalPosition", "m_LocalEulerAngles", "m_LocalScale"})
        for (const AnimationCurveDescription& curve : description.curves)
        {
            if (curve.property != property)
                continue;
            // A deque does not move its elements when it grows at the end, so the builder's
            // pointers to earlier curves stay good; a vector could reallocate and leave them
            // dangling.
            curves.push_back(MakeCurve(curve));
            if (curve.property == "m_LocalPosition")
                AddPositionCurve(curves.back(), curve.path.c_str(), builder, false);
            else if (curve.property == "m_LocalEulerAngles")
                AddEulerCurve(curves.back(), curve.path.c_str(), builder, false);
            else
                AddScaleCurve(curves.back(), curve.path.c_str(), builder, false);
        }
    PrepareMuscleClip(builder);
    // Holds the built constant until it is copied; the scratch memory lasts as long as this
    // function, so nothing kept by the clip may point into it.
    BlobAllocator scratch(kMemTempAlloc);
    ClipMuscleConstant* built = BuildMuscleClip(builder, clip.GetBindingConstant(), scratch);
    if (built == nullptr)
    {
        error = "clip \"" + description.name + "\": its curves could not be compiled";
        return false;
    }
    // Set on the scratch constant before the copy, so that the copy handed to the clip carries the
    // times and the loop flag.
    built->m_StartTime = start;
    built->m_StopTime = stop;
    built->m_LoopTime = description.loop;
    uint32_t size = 0;
    // Copies into the clip's own allocator, which gives the constant the clip's lifetime, and
    // reports the size that SetMuscleClip needs along with the pointer.
    ClipMuscleConstant* copy = CopyConstantBlob(*built, clip.GetBlobAllocator(), &size);
    if (copy == nullptr)
    {
        error = "clip \"" + description.name + "\": no memory for its compiled curves";
        return false;
    }
    clip.SetMuscleClip(copy, size);
    return true;
}

// The layers' state machines, the parameters and their defaults through the controller builders,
// copied as one blob into the controller's blocks; the names behind every id in its table.
bool CompileController(const AnimatorControllerDescription& description, AnimatorController& controller, std::string& error)
{
    BlobAllocator scratch(kMemTempAlloc);
    // Two lists parallel to the description's parameters: entry i belongs to parameter i.
    // Conditions index parameterIDs with the position stored by ReadTransition.
    std::vector<uint32_t> parameterIDs, types;
    for (const AnimatorParameterDescription& parameter : description.parameters)
    {
        parameterIDs.push_back(Hash(parameter.name));
        types.push_back(parameter.type);
    }
    ValueArrayConstant* values = CreateValueArrayConstant(types.data(), uint32_t(types.size()), scratch);
    if (values == nullptr)
    {
        error = "controller \"" + description.name + "\": no memory for its parameters";
        return false;
    }
    // The builder was given just the types, so the ids are filled in afterwards, in the same
    // order.
    for (uint32_t i = 0; i < values->m_ValueCount; ++i)
        values->m_ValueArray[i].m_ID = parameterIDs[i];
    ValueArray* defaults = AllocateValueArray(*values, scratch);
    for (size_t i = 0; i < description.parameters.size(); ++i)
    {
        const AnimatorParameterDescription& parameter = description.parameters[i];
        // Defaults are stored in a separate array per type, so the slot comes from m_Index, the
        // position inside that array, and not from the parameter's own position i.
        const uint32_t index = values->m_ValueArray[uint32_t(i)].m_Index;
        if (parameter.type == kValueTypeFloat)
            defaults->m_FloatValues[index] = parameter.defaultFloat;
        else if (parameter.type == kValueTypeInt)
            defaults->m_IntValues[index] = parameter.defaultInt;
        else
            defaults->m_BoolValues[index] = parameter.defaultBool;
    }

    // Maps hashes back to names. Parameters, layers, states and state paths are inserted as their
    // hashes are used below.
    ControllerStringTable& strings = controller.GetStringTable();
    for (const AnimatorParameterDescription& parameter : description.parameters)
        strings.Insert(Hash(parameter.name), parameter.name.c_str());
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layers;
    for (size_t l = 0; l < description.layers.size(); ++l)
    {
        const AnimatorLayerDescription& layer = description.layers[l];
        strings.Insert(Hash(layer.name), layer.name.c_str());
        std::vector<StateConstant*> states;
        for (const AnimatorStateDescription& state : layer.states)
        {
            std::vector<TransitionConstant*> transitions;
            for (const AnimatorTransitionDescription& transition : state.transitions)
            {
                std::vector<ConditionConstant*> conditions;
                // Here the index of the parameter becomes the hash by which the compiled condition
                // names it.
                for (const AnimatorConditionDescription& condition : transition.conditions)
                    conditions.push_back(CreateConditionConstant(condition.mode, parameterIDs[condition.parameter], condition.threshold, scratch));
                TransitionSettings settings;
                // Spells the full path of both ends before hashing: layer "Base" with states
                // "Idle" and "Run" gives "Base.Idle -> Base.Run". The destination itself travels
                // as an index; this text just supplies the ids.
                const std::string name = layer.name + "." + state.name + " -> " + layer.name + "." + transition.to;
                settings.destination = transition.destination;
                settings.fullPathID = Hash(name);
                settings.id = settings.fullPathID;
                settings.duration = transition.duration;
                settings.offset = transition.offset;
                settings.exitTime = transition.exitTime;
                settings.hasExitTime = transition.hasExitTime;
                settings.hasFixedDuration = transition.fixedDuration;
                transitions.push_back(CreateTransitionConstant(conditions.data(), uint32_t(conditions.size()), settings, scratch));
            }
            // The number given to the tree is the clip's position in the description, which
            // AddAnimatorComponents repeats in the controller's clip list. Skipping or reordering
            // clips there would make states play the wrong ones.
            BlendTreeConstant* tree = state.clip >= 0 ? CreateSingleClipBlendTree(uint32_t(state.clip), scratch) : nullptr;
            // The state is known by its short name and by this path, "Base.Run" for instance. Two
            // layers may both have a "Run"; the layer's name keeps their paths apart.
            const std::string path = layer.name + "." + state.name;
            StateSettings settings;
            settings.speed = state.speed;
            settings.nameID = Hash(state.name);
            settings.pathID = Hash(path);
            settings.fullPathID = settings.pathID;
            // Looping is a property of the clip and is passed on to the state; the test for a
            // negative index must come first, as it guards the lookup.
            settings.loop = state.clip >= 0 && description.clips[size_t(state.clip)].loop;
            strings.Insert(settings.nameID, state.name.c_str());
            strings.Insert(settings.pathID, path.c_str());
            states.push_back(CreateStateConstant(transitions.data(), uint32_t(transitions.size()), &tree, 1, settings, scratch));
        }
        // Pushed even when null, so that machines and layers stay parallel; both are checked
        // together after the loop.
        machines.push_back(CreateStateMachineConstant(states.data(), uint32_t(states.size()), layer.defaultState, nullptr, 0, nullptr, 0, 1, scratch));
        // Layer l uses state machine l, which matches the order in which the machines are pushed.
        LayerConstant* constant = CreateLayerConstant(uint32_t(l), 0, scratch);
        if (constant != nullptr)
        {
            constant->m_Binding = Hash(layer.name);
            // The first layer gets full weight whatever was written: a weight of 0.3 becomes 1 on
            // layer 0 and stays 0.3 on layer 1.
            constant->m_DefaultWeight = l == 0 ? 1.0f : layer.weight;
        }
        layers.push_back(constant);
    }
    for (size_t i = 0; i < machines.size(); ++i)
        if (machines[i] == nullptr || layers[i] == nullptr)
        {
            error = "controller \"" + description.name + "\": no memory for its state machines";
            return false;
        }
    ControllerConstant* built =
        CreateControllerConstant(uint32_t(layers.size()), layers.data(), uint32_t(machines.size()), machines.data(), values, defaults, scratch);
    uint32_t size = 0;
    // The constant and the parts it refers to were built in scratch, which ends with this
    // function, so the controller receives a copy in its own blocks. A failed build and a failed
    // copy both end in the error below.
    ControllerConstant* copy = built != nullptr ? CopyConstantBlob(*built, controller.GetBlobAllocator(), &size) : nullptr;
    if (copy == nullptr)
    {
        error = "controller \"" + description.name + "\": no memory for its constant";
        return false;
    }
    controller.SetControllerConstant(copy, size);
    return true;
}
} // namespace

// No "animator" member is a success with present left false. Once the entry exists, its controller
// is required, while the modes fall back to the first row of their tables.
bool ReadAnimatorObject(const rapidjson::Value& object, AnimatorObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("animator"))
        return true;
    const JsonValue& value = object["animator"];
    const std::string at = where + ".animator";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    static const NamedValue kCulling[] = {{"alwaysAnimate", kCullAlwaysAnimate}, {"cullUpdateTransforms", kCullUpdateTransforms}, {"cullCompletely", kCullCompletely}};
    static const NamedValue kUpdate[] = {{"normal", kAnimatorUpdateNormal}, {"animatePhysics", kAnimatorUpdateAnimatePhysics}, {"unscaledTime", kAnimatorUpdateUnscaledTime}};
    if (!ReadChoice(value, "cullingMode", kCulling, out.cullingMode, "expected \"alwaysAnimate\", \"cullUpdateTransforms\" or \"cullCompletely\"", at, error)
        || !ReadChoice(value, "updateMode", kUpdate, out.updateMode, "expected \"normal\", \"animatePhysics\" or \"unscaledTime\"", at, error)
        || !ReadBool(value, "applyRootMotion", out.applyRootMotion, at, error) || !ReadBool(value, "enabled", out.enabled, at, error))
        return false;
    if (!value.HasMember("controller"))
        return Fail(error, at + ".controller", "expected the Animator's controller");
    return ReadController(value["controller"], out.controller, at + ".controller", error);
}

// Clips are compiled first, then the controller, then the Animator is set up and attached. A
// failure on the way returns before the game object or added is touched.
bool AddAnimatorComponents(const AnimatorObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error)
{
    if (!description.present)
        return true;
    const AnimatorControllerDescription& controllerDescription = description.controller;
    AnimatorController* controller = static_cast<AnimatorController*>(make(AnimatorController::GetTypeRecord()));
    Animator* animator = static_cast<Animator*>(make(Animator::GetTypeRecord()));
    if (controller == nullptr || animator == nullptr)
    {
        error = "the engine cannot make Animators and their controllers";
        return false;
    }
    controller->SetName(controllerDescription.name.c_str());
    for (const AnimatorClipDescription& entry : controllerDescription.clips)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(make(AnimationClip::GetTypeRecord()));
        if (clip == nullptr)
        {
            error = "the engine cannot make animation clips";
            return false;
        }
        clip->SetName(entry.name.c_str());
        // Marks the clip as one for the Animator, in contrast to those of the "animation" entry,
        // whose curves stay in the clip's own curve lists instead of being compiled.
        clip->SetLegacy(false);
        if (!CompileClip(entry, *clip, error))
            return false;
        for (const AnimatorEventDescription& eventDescription : entry.events)
        {
            AnimationEvent event;
            event.time = eventDescription.time;
            event.functionName = EngineString(eventDescription.function.c_str(), kMemAnimation);
            event.data = EngineString(eventDescription.text.c_str(), kMemAnimation);
            event.floatParameter = eventDescription.floatParameter;
            event.intParameter = eventDescription.intParameter;
            clip->AddEvent(event);
        }
        // The position in this list is the clip index that states compiled by CompileController
        // refer to, so there must be one entry per description, in the same order.
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
        assets.push_back(clip);
    }
    if (!CompileController(controllerDescription, *controller, error))
        return false;
    assets.push_back(controller);
    // Done after CompileController has succeeded, so the Animator is given a controller that
    // already has its constant.
    animator->SetRuntimeAnimatorController(controller);
    animator->SetCullingMode(description.cullingMode);
    animator->SetUpdateMode(description.updateMode);
    animator->SetApplyRootMotion(description.applyRootMotion);
    animator->SetEnabled(description.enabled);
    // Attached last, when its controller and settings are in place.
    gameObject.AppendComponentWithoutNotification(animator);
    added.push_back(animator);
    return true;
}
