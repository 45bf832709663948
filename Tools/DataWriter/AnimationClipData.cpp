// AnimationClip objects through the clip's own Transfer.
#include "Tools/DataWriter/AnimationClipData.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cmath>

namespace
{
    // Builds the muscle constant in the clip's own blob allocator and hands it to the clip. The
    // pointer is returned so that the caller can set further fields, as FillSampleAnimationClip
    // does with m_LoopTime.
    ClipMuscleConstant* AttachMuscleClip(AnimationClip& clip, float start, float stop)
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        ClipMuscleConstant* constant = CreateClipMuscleConstant(CreateClip(blob), blob);
        constant->m_StartTime = start;
        constant->m_StopTime = stop;
        // The size is that of the constant's own struct, without the clip data made for it in the
        // same allocator.
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        return constant;
    }

    AnimationEvent NamedEvent(float time, const char* name)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName.Assign(name);
        return event;
    }
}

// Puts one curve of each of four kinds, two events and a binding into the clip, small enough to
// check by hand.
void FillSampleAnimationClip(AnimationClip& clip)
{
    clip.SetName("walk");
    clip.SetSampleRate(24.0f);
    clip.SetWrapMode(2);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0.25f, 0.125f)));
    QuaternionCurve& rotation = clip.GetRotationCurves().emplace_back();
    rotation.path.Assign("Hips/Spine");
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // A unit quaternion: 0.6 squared plus 0.8 squared is 1.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0, 0.6f, 0, 0.8f)));
    Vector3Curve& position = clip.GetPositionCurves().emplace_back();
    position.path.Assign("Hips");
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
    FloatCurve& weight = clip.GetFloatCurves().emplace_back();
    weight.attribute.Assign("m_Weight");
    weight.curve.AddKey(Keyframe(0.0f, 0.0f));
    weight.curve.AddKey(Keyframe(0.75f, 1.5f));
    PPtrCurve& sprite = clip.GetPPtrCurves().emplace_back();
    sprite.attribute.Assign("m_Sprite");
    // Object 42 is named again in pptrCurveMapping below; keep the two the same.
    sprite.curve.push_back(PPtrKeyframe{0.5f, PPtr<Object>(42)});
    // The later event is added first, so the clip is not handed its events in time order.
    clip.AddEvent(NamedEvent(0.5f, "Step"));
    clip.AddEvent(NamedEvent(0.25f, "Land"));
    clip.GetBindingConstant().genericBindings.push_back(GenericBinding{11, 2, 0, 4, 0, 0, 0});
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(42));
    // The stop time equals the time of the last key above, 0.75 in the weight curve.
    ClipMuscleConstant* constant = AttachMuscleClip(clip, 0.0f, 0.75f);
    constant->m_LoopTime = true;
    constant->m_IndexArray[20] = 3;
}

// Adds curveCount curves of each of three kinds with keyCount keys in each, so 10 curves of 100
// keys make 3000 keys. The values are computed from the indices alone, so equal arguments give
// equal content.
void FillLargeAnimationClip(AnimationClip& clip, int curveCount, int keyCount, bool compressed)
{
    clip.SetName("large");
    clip.SetCompressed(compressed);
    for (int c = 0; c < curveCount; ++c)
    {
        // The references are taken afresh on each pass, since adding to a list may move the curves
        // already in it.
        QuaternionCurve& rotation = clip.GetRotationCurves().emplace_back();
        Vector3Curve& position = clip.GetPositionCurves().emplace_back();
        FloatCurve& value = clip.GetFloatCurves().emplace_back();
        rotation.path.Assign("Root/Bone");
        position.path.Assign("Root/Bone");
        value.attribute.Assign("m_Value");
        for (int k = 0; k < keyCount; ++k)
        {
            const float t = float(k) / 30.0f;
            // Shifting by c makes neighbouring curves differ: key 2 of curve 3 has the angle 0.05.
            // Sine and cosine of one angle keep the quaternion at unit length.
            const float angle = 0.01f * float(k + c);
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0, std::sin(angle), 0, std::cos(angle))));
            position.curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(t, float(c), 0)));
            value.curve.AddKey(Keyframe(t, float(k)));
        }
    }
    // Ends one step after the last key: with 60 keys that key is at 59/30 and the stop time is 2.
    AttachMuscleClip(clip, 0.0f, float(keyCount) / 30.0f);
}

std::vector<uint8_t> AnimationClipBytes(AnimationClip& clip, bool bigEndian, uint32_t flags)
{
    return TransferToBytes(clip, bigEndian, flags);
}

// Returns the index of the model's AnimationClip type, adding the type only if no entry has its ID
// yet, so repeated calls do not pile up duplicates.
int32_t AddAnimationClipType(SerializedFileModel& model)
{
    for (size_t i = 0; i < model.types.size(); ++i)
        if (model.types[i].persistentTypeID == kTypeRecordAnimationClip.persistentTypeID)
            return int32_t(i);
    // An empty clip, needed only while the type is added.
    AnimationClip prototype(kMemBaseObject);
    return AddTransferredType(model, kTypeRecordAnimationClip.persistentTypeID, prototype, "AnimationClip");
}

void AddAnimationClip(SerializedFileModel& model, int64_t localID, AnimationClip& clip)
{
    // The type has to be in the model first, because the object is added with its index; a second
    // clip finds and shares the same entry.
    const int32_t type = AddAnimationClipType(model);
    AddTransferredObject(model, localID, type, clip);
}
