// The blend shape weight binding and its registration with the animation module.
#include "Runtime/Meshes/BlendShapeWeightBinding.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Owned here: registration creates the one instance and unregistration destroys it. Null means
// nothing is registered, and both functions test for that.
BlendShapeWeightBinding* s_Binding = nullptr;
constexpr size_t kBindingAlignment = 16;

// Gives null for a null target as well as for an object of another type, so callers need a single
// check. The type test has to come before the static_cast, which verifies nothing itself.
SkinnedMeshRenderer* BoundRenderer(Object* target)
{
    return target != nullptr && target->GetType()->IsDerivedFrom(&kTypeRecordSkinnedMeshRenderer) ? static_cast<SkinnedMeshRenderer*>(target) : nullptr;
}
}

// The channel index comes from the curve's targetAddress, where GetBoundType put it. That field
// holds a plain number here and must not be dereferenced. A target that is not a skinned mesh
// renderer reads as 0.
float BlendShapeWeightBinding::GetFloatValue(const BoundCurve& curve) const
{
    const SkinnedMeshRenderer* renderer = BoundRenderer(curve.targetObject);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(uint32_t(GetChannelIndex(curve))) : 0.0f;
}

void BlendShapeWeightBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    if (SkinnedMeshRenderer* renderer = BoundRenderer(curve.targetObject))
        renderer->SetBlendShapeWeight(uint32_t(GetChannelIndex(curve)), value);
}

// Looks only at the text: true means the prefix matched, not that a mesh has the channel.
// GetBoundType settles that later by comparing hashes.
bool BlendShapeWeightBinding::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const
{
    const size_t prefixLength = std::strlen(kBlendShapeAttributePrefix);
    if (isPPtrCurve || propertyPath.size() < prefixLength || std::strncmp(propertyPath.c_str(), kBlendShapeAttributePrefix, prefixLength) != 0)
        return false;
    // Only the part after the prefix is hashed, so "blendShape.Smile" stores the CRC-32 of
    // "Smile", to be matched against each channel's nameHash.
    binding.attribute = ComputeCRC32(propertyPath.c_str() + prefixLength, propertyPath.size() - prefixLength);
    return true;
}

const TypeRecord* BlendShapeWeightBinding::GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const
{
    SkinnedMeshRenderer* renderer = BoundRenderer(target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return nullptr;
    const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
    // The first channel with the hash wins if several share it.
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (channels[i].nameHash != binding.attribute)
            continue;
        // Channel 0 is stored as a null address, so a null targetAddress is a valid binding; the
        // returned type is what signals success.
        curve.targetAddress = reinterpret_cast<void*>(intptr_t(i));
        return &kTypeRecordFloat;
    }
    return nullptr;
}

EngineString BlendShapeWeightBinding::SerializedPathToAttribute(Object* target, const char* propertyPath) const
{
    EngineString attribute(kMemString);
    const size_t prefixLength = std::strlen(kBlendShapeWeightsPathPrefix);
    if (propertyPath == nullptr || std::strncmp(propertyPath, kBlendShapeWeightsPathPrefix, prefixLength) != 0)
        return attribute;
    // Parsing stops at the closing bracket: "m_BlendShapeWeights.Array.data[12]" gives 12.
    const long index = std::strtol(propertyPath + prefixLength, nullptr, 10);
    SkinnedMeshRenderer* renderer = BoundRenderer(target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || index < 0 || size_t(index) >= mesh->GetBlendShapeData().channels.size())
        return attribute;
    attribute.Assign(kBlendShapeAttributePrefix);
    attribute.Append(mesh->GetBlendShapeData().channels[size_t(index)].name.c_str());
    return attribute;
}

EngineString BlendShapeWeightBinding::AttributeToSerializedPath(const BoundCurve& curve) const
{
    // The prefix already ends in the opening bracket, so index 3 gives
    // "m_BlendShapeWeights.Array.data[3]". Neither target nor mesh is consulted.
    return Format("%s%d]", kBlendShapeWeightsPathPrefix, int(GetChannelIndex(curve)));
}

// Repeated calls do nothing once a binding exists. Without a module or memory s_Binding stays
// null, so a later call can try again.
void RegisterBlendShapeWeightBinding()
{
    IAnimationModule* animation = GetAnimationModule();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(BlendShapeWeightBinding), kMemAnimation, kBindingAlignment, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_Binding = new (memory) BlendShapeWeightBinding();
    animation->RegisterCustomBinding(&kTypeRecordSkinnedMeshRenderer, kBlendShapeWeightBindingType, s_Binding);
}

void UnregisterBlendShapeWeightBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module must not call a binding that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordSkinnedMeshRenderer, kBlendShapeWeightBindingType, nullptr);
    // Placement new built the object in raw memory, so the destructor is run by hand before the
    // block is freed under its allocation label.
    s_Binding->~BlendShapeWeightBinding();
    KavriFree(s_Binding, kMemAnimation);
    // Clearing the pointer lets registration run again.
    s_Binding = nullptr;
}

BlendShapeWeightBinding* GetBlendShapeWeightBinding() { return s_Binding; }
