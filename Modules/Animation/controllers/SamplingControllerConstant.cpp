// The single-state sampling controller and its release.
#include "Modules/Animation/controllers/SamplingControllerConstant.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
    // Assembles the controller from the leaf up, because each builder links parts that already
    // exist. Every part is its own allocation, so the result is valid only as long as the
    // allocator's blocks are.
    ControllerConstant* BuildParts(const AnimationClip* clip, const ControllerConstant* controller, AnimationAllocator& allocator)
    {
        const char* name = clip->GetName();
        const uint32_t id = ComputeCRC32(name, std::strlen(name));

        // The tree plays clip index 0 whatever clip is passed; the clip itself gives only its
        // name.
        BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
        StateSettings settings;
        // One id fills all three fields, so FindStateIndexByHash finds the state by any of them.
        settings.nameID = settings.pathID = settings.fullPathID = id;
        settings.loop = true;
        StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, settings, allocator);
        StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
        if (layer != nullptr)
        {
            // Every body part: the 83 bits of the human pose.
            layer->m_BodyMask.word0 = 0xFFFFFFFFu;
            layer->m_BodyMask.word1 = 0xFFFFFFFFu;
            // The low 19 bits of the last word complete the mask: 32 + 32 + 19 = 83.
            layer->m_BodyMask.word2 = 0x0007FFFFu;
        }
        ValueArrayConstant* values = nullptr;
        ValueArray* defaults = nullptr;
        // Without a value description both pointers stay null and are passed on as null.
        if (const ValueArrayConstant* source = controller->m_Values.Get())
        {
            values = CopyValueArrayConstant(*source, source->m_ValueCount, allocator);
            if (values != nullptr)
                defaults = AllocateValueArray(*values, allocator);
            // The defaults are laid out from the copied description, so the source's defaults fit
            // them; a controller without defaults skips the copy.
            if (defaults != nullptr && !controller->m_DefaultValues.IsNull())
                ValueArrayCopy(*controller->m_DefaultValues, *defaults);
        }
        return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    }
}

ControllerConstant* BuildSamplingControllerConstant(const AnimationClip* clip, const ControllerConstant* controller, AnimationAllocator& allocator)
{
    if (clip == nullptr || controller == nullptr)
        return nullptr;
    // Built in scratch blocks, then copied into one block of the caller's allocator: offset
    // pointers between separate heap pieces may not reach on the 64-bit host.
    BlobAllocator scratch(kMemTempAlloc);
    ControllerConstant* built = BuildParts(clip, controller, scratch);
    // The copy is finished before scratch goes out of scope and takes the parts with it.
    return built != nullptr ? CopyConstantBlob(*built, allocator) : nullptr;
}

void DestroySamplingControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator)
{
    // One release is enough because the build returned a single block; it must go to the allocator
    // that was given to the build.
    allocator.Deallocate(constant);
}
