// Controller assets through their own Transfer; the compiled constant is built by the runtime's
// builders and copied into the controller's blocks as one blob.
#include "Tools/DataWriter/ControllerAssetData.h"

#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Modules/Animation/controllers/ControllerConstantTestData.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Tools/DataWriter/TransferObjectData.h"

namespace
{
    // Looks for a type entry with the record's persistent type id and returns its index, so two
    // controllers added to one model share a single entry. Only the id is compared; the name is
    // used when a new entry is made.
    template<class T>
    int32_t AddTypeOnce(SerializedFileModel& model, const TypeRecord& record, const char* name)
    {
        for (size_t i = 0; i < model.types.size(); ++i)
            if (model.types[i].persistentTypeID == record.persistentTypeID)
                return int32_t(i);
        // A newly constructed object stands in for the type when its entry is made, so the entry
        // does not depend on the contents of whichever filled object is added first.
        T prototype(kMemBaseObject);
        return AddTransferredType(model, record.persistentTypeID, prototype, name);
    }
}

void AttachSampleControllerConstant(AnimatorController& controller)
{
    // The scratch allocator is local, so the constant built in it must not be kept past this
    // function. Copying it through the controller's own allocator is what lets the controller hold
    // on to it.
    BlobAllocator scratch(kMemTempAlloc);
    ControllerConstant* built = ControllerConstantTestData::MakeController(scratch);
    uint32_t size = 0;
    // The copy also reports the blob's size, which has to be stored together with the pointer
    // below.
    ControllerConstant* copy = CopyConstantBlob(*built, controller.GetBlobAllocator(), &size);
    controller.SetControllerConstant(copy, size);
}

// Clips, indices and behaviours are appended without clearing the lists first, so a second call on
// the same controller would add them again.
void FillSampleAnimatorController(AnimatorController& controller, const std::vector<int32_t>& clips)
{
    controller.SetName("locomotion");
    AttachSampleControllerConstant(controller);
    ControllerStringTable& strings = controller.GetStringTable();
    strings.Insert(12, "Run");
    strings.Insert(1, "Base Layer");
    strings.Insert(10, "Idle");
    strings.Insert(11, "Walk");
    strings.Insert(2, "Speed");
    for (int32_t clip : clips)
        controller.GetAnimationClipList().push_back(PPtr<AnimationClip>(clip));
    // A range selects a run of the index list, and each index there selects an entry of the
    // behaviour list. The first range covers positions 0 and 1, which hold 0 and 2, so it reaches
    // behaviours 71 and 73; the second covers position 2, which holds 1, so it reaches 72.
    StateMachineBehaviourVectorDescription& description = controller.GetBehaviourDescription();
    StateRange& idle = description.m_StateMachineBehaviourRanges[StateKey{10, 0}];
    idle.m_StartIndex = 0;
    idle.m_Count = 2;
    StateRange& run = description.m_StateMachineBehaviourRanges[StateKey{20, 1}];
    run.m_StartIndex = 2;
    run.m_Count = 1;
    // The order 0, 2, 1 matters: sorting it would change which behaviours the two ranges above
    // reach.
    for (uint32_t index : {0u, 2u, 1u})
        description.m_StateMachineBehaviourIndices.push_back(index);
    for (int32_t behaviour : {71, 72, 73})
        controller.GetStateMachineBehaviourList().push_back(PPtr<MonoBehaviour>(behaviour));
    controller.SetMultiThreadedStateMachine(false);
}

// Entries are appended in the given order, and duplicates are kept.
void FillSampleOverrideController(AnimatorOverrideController& controller, int32_t controllerID, const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    controller.SetName("override");
    controller.SetController(controllerID);
    for (const std::pair<int32_t, int32_t>& entry : entries)
        controller.GetClipList().push_back(AnimationClipOverride{PPtr<AnimationClip>(entry.first), PPtr<AnimationClip>(entry.second)});
}

void FillSampleAvatarMask(AvatarMask& mask)
{
    mask.SetName("upper body");
    // Only these four parts are touched; the others keep the state the mask came with.
    for (uint32_t part : {3u, 4u, 9u, 10u})
        mask.SetBodyPartActive(part, false);
    // The count is set before the loop fills transforms by index. It must agree with the loop
    // bound and with the length of both arrays, which are read in parallel: index 3 pairs
    // "Hips/Spine/Chest" with 0.5.
    mask.SetTransformCount(4);
    const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/Spine/Chest"};
    const float weights[] = {1.0f, 0.0f, 1.0f, 0.5f};
    for (int32_t i = 0; i < 4; ++i)
    {
        mask.SetTransformPath(i, paths[i]);
        mask.SetTransformWeight(i, weights[i]);
    }
}

std::vector<uint8_t> AnimatorControllerBytes(AnimatorController& controller, bool bigEndian, uint32_t flags)
{
    return TransferToBytes(controller, bigEndian, flags);
}

std::vector<uint8_t> AnimatorOverrideControllerBytes(AnimatorOverrideController& controller, bool bigEndian, uint32_t flags)
{
    return TransferToBytes(controller, bigEndian, flags);
}

std::vector<uint8_t> AvatarMaskBytes(AvatarMask& mask, bool bigEndian, uint32_t flags)
{
    return TransferToBytes(mask, bigEndian, flags);
}

// The type index is worked out as an argument, so the type entry is in the model before the object
// that refers to it is added. The local id is passed on without a check for duplicates here.
void AddAnimatorController(SerializedFileModel& model, int64_t localID, AnimatorController& controller)
{
    AddTransferredObject(model, localID, AddTypeOnce<AnimatorController>(model, kTypeRecordAnimatorController, "AnimatorController"), controller);
}

void AddAnimatorOverrideController(SerializedFileModel& model, int64_t localID, AnimatorOverrideController& controller)
{
    AddTransferredObject(model, localID, AddTypeOnce<AnimatorOverrideController>(model, kTypeRecordAnimatorOverrideController, "AnimatorOverrideController"), controller);
}

void AddAvatarMask(SerializedFileModel& model, int64_t localID, AvatarMask& mask)
{
    AddTransferredObject(model, localID, AddTypeOnce<AvatarMask>(model, kTypeRecordAvatarMask, "AvatarMask"), mask);
}
