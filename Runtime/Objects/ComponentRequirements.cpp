// The built-in component requirement pairs and the per-class requirement sets built from them
// once runtime type indices exist.
#include "Runtime/Objects/ComponentRequirements.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>

// Component classes of other builds that this program never registers: their pairs are skipped.
static TypeRecord s_UnregisteredComponents[6];

static const ComponentRequirement kBuiltinComponentRequirements[] = {
    {&kTypeRecordSpriteRenderer, &kTypeRecordTransform},
    {&kTypeRecordLight, &kTypeRecordTransform},
    {&kTypeRecordGUIElement, &kTypeRecordTransform},
    {&kTypeRecordGUITexture, &kTypeRecordTransform},
    {&kTypeRecordCamera, &kTypeRecordTransform},
    {&kTypeRecordBillboardRenderer, &kTypeRecordTransform},
    {&kTypeRecordSkinnedMeshRenderer, &kTypeRecordTransform},
    {&kTypeRecordRenderer, &kTypeRecordTransform},
    {&kTypeRecordTrailRenderer, &kTypeRecordTransform},
    {&kTypeRecordLineRenderer, &kTypeRecordTransform},
    {&kTypeRecordSortingGroup, &kTypeRecordTransform},
    {&kTypeRecordMeshFilter, &kTypeRecordTransform},
    {&kTypeRecordHalo, &kTypeRecordTransform},
    {&kTypeRecordMeshRenderer, &kTypeRecordTransform},
    {&kTypeRecordParticleSystem, &kTypeRecordTransform},
    {&kTypeRecordParticleSystemRenderer, &kTypeRecordTransform},
    {&kTypeRecordRigidbody, &kTypeRecordTransform},
    {&kTypeRecordCollider, &kTypeRecordTransform},
    {&kTypeRecordBoxCollider, &kTypeRecordTransform},
    {&kTypeRecordSphereCollider, &kTypeRecordTransform},
    {&kTypeRecordMeshCollider, &kTypeRecordTransform},
    {&kTypeRecordCapsuleCollider, &kTypeRecordTransform},
    {&kTypeRecordCharacterController, &kTypeRecordTransform},
    {&kTypeRecordWheelCollider, &kTypeRecordTransform},
    {&kTypeRecordCloth, &kTypeRecordTransform},
    {&kTypeRecordTextMesh, &kTypeRecordTransform},
    {&kTypeRecordTerrainCollider, &kTypeRecordTransform},
    {&kTypeRecordAudioListener, &kTypeRecordTransform},
    {&kTypeRecordAudioSource, &kTypeRecordTransform},
    {&kTypeRecordAudioReverbZone, &kTypeRecordTransform},
    {&kTypeRecordGrid, &kTypeRecordTransform},
    {&kTypeRecordGridLayout, &kTypeRecordTransform},
    {&kTypeRecordEllipsoidParticleEmitter, &kTypeRecordTransform},
    {&kTypeRecordParticleAnimator, &kTypeRecordTransform},
    {&kTypeRecordParticleRenderer, &kTypeRecordTransform},
    {&kTypeRecordWorldParticleCollider, &kTypeRecordTransform},
    {&kTypeRecordRigidbody2D, &kTypeRecordTransform},
    {&kTypeRecordCollider2D, &kTypeRecordTransform},
    {&kTypeRecordEdgeCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCompositeCollider2D, &kTypeRecordTransform},
    {&kTypeRecordPolygonCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCircleCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCapsuleCollider2D, &kTypeRecordTransform},
    {&kTypeRecordBoxCollider2D, &kTypeRecordTransform},
    {&kTypeRecordJoint2D, &kTypeRecordTransform},
    {&kTypeRecordAnchoredJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSpringJoint2D, &kTypeRecordTransform},
    {&kTypeRecordDistanceJoint2D, &kTypeRecordTransform},
    {&kTypeRecordFrictionJoint2D, &kTypeRecordTransform},
    {&kTypeRecordHingeJoint2D, &kTypeRecordTransform},
    {&kTypeRecordRelativeJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSliderJoint2D, &kTypeRecordTransform},
    {&kTypeRecordTargetJoint2D, &kTypeRecordTransform},
    {&kTypeRecordFixedJoint2D, &kTypeRecordTransform},
    {&kTypeRecordWheelJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSpriteMask, &kTypeRecordTransform},
    {&kTypeRecordTilemap, &kTypeRecordTransform},
    {&kTypeRecordTilemapRenderer, &kTypeRecordTransform},
    {&kTypeRecordTilemapCollider2D, &kTypeRecordTransform},
    {&kTypeRecordVideoPlayer, &kTypeRecordTransform},
    {&kTypeRecordFlareLayer, &kTypeRecordCamera},
    {&kTypeRecordGUILayer, &kTypeRecordCamera},
    {&kTypeRecordJoint, &kTypeRecordRigidbody},
    {&kTypeRecordConstantForce, &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[0], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[1], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[2], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[3], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[4], &kTypeRecordRigidbody},
    {&kTypeRecordCloth, &kTypeRecordSkinnedMeshRenderer},
    {&kTypeRecordTextMesh, &kTypeRecordMeshRenderer},
    {&kTypeRecordCanvas, &kTypeRecordRectTransform},
    {&kTypeRecordAudioLowPassFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioHighPassFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioDistortionFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioEchoFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioChorusFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioReverbFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordCompositeCollider2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordAnchoredJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordSpringJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordDistanceJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordFrictionJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordHingeJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordRelativeJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordSliderJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordTargetJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordFixedJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordWheelJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordConstantForce2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordTilemapRenderer, &kTypeRecordTilemap},
    {&kTypeRecordTilemapCollider2D, &kTypeRecordTilemap},
    {&s_UnregisteredComponents[5], &kTypeRecordTransform},
};

ComponentRequirementTable GetBuiltinComponentRequirements()
{
    return ComponentRequirementTable{kBuiltinComponentRequirements, sizeof(kBuiltinComponentRequirements) / sizeof(kBuiltinComponentRequirements[0])};
}

ComponentRequirementSets::ComponentRequirementSets() : m_Sets(kMemBaseObject)
{
}

void ComponentRequirementSets::Build(const TypeRegistry& registry, ComponentRequirementTable table)
{
    m_Sets.clear();
    m_Sets.resize_initialized(registry.GetRuntimeTypeCount(), dynamic_array<const TypeRecord*>(kMemBaseObject));
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    for (size_t i = 0; i < table.count; ++i)
    {
        const ComponentRequirement& entry = table.entries[i];
        if (!entry.component->HasValidRuntimeTypeIndex() || !entry.required->HasValidRuntimeTypeIndex())
            continue;
        derived.clear();
        registry.FindAllDerivedTypes(entry.component, derived, false);
        for (const TypeRecord* type : derived)
        {
            dynamic_array<const TypeRecord*>& set = m_Sets[type->runtimeTypeIndex];
            auto position = std::lower_bound(set.begin(), set.end(), entry.required,
                [](const TypeRecord* a, const TypeRecord* b) { return a->runtimeTypeIndex < b->runtimeTypeIndex; });
            if (position == set.end() || *position != entry.required)
                set.insert(position, entry.required);
        }
    }
}

const dynamic_array<const TypeRecord*>* ComponentRequirementSets::GetRequirements(const TypeRecord* type) const
{
    if (type == nullptr || !type->HasValidRuntimeTypeIndex() || type->runtimeTypeIndex >= m_Sets.size())
        return nullptr;
    return &m_Sets[type->runtimeTypeIndex];
}

bool ComponentRequirementSets::Requires(const TypeRecord* type, const TypeRecord* required) const
{
    const dynamic_array<const TypeRecord*>* set = GetRequirements(type);
    return set != nullptr && std::find(set->begin(), set->end(), required) != set->end();
}

static ComponentRequirementSets* s_ProcessSets = nullptr;

static ComponentRequirementSets& ProcessSets()
{
    // Created on first use: the sets hold engine allocations, which static initialisers must not make.
    if (s_ProcessSets == nullptr)
        s_ProcessSets = KAVRI_NEW(ComponentRequirementSets, kMemBaseObject)();
    return *s_ProcessSets;
}

const ComponentRequirementSets& GetComponentRequirementSets()
{
    return ProcessSets();
}

void BuildComponentRequirementTables()
{
    if (TypeRegistry* registry = GetTypeRegistry())
        ProcessSets().Build(*registry, GetBuiltinComponentRequirements());
}

static void FreeComponentRequirementTables(void*)
{
    KAVRI_DELETE(s_ProcessSets, kMemBaseObject);
    s_ProcessSets = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_ComponentRequirementCleanup(nullptr, FreeComponentRequirementTables, 0);
