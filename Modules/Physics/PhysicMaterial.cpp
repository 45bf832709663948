// PhysicMaterial: its kit material, the value checks of the setters and colliders' own copies.
#include "Modules/Physics/PhysicMaterial.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <new>

namespace
{
// Keeps a material's stored values and mirrors them into one PxMaterial. The stored fields lead: a
// setter writes its field first and then the kit object if there is one, so values set before
// OnLoaded reach the kit when OnLoaded creates it. Combine modes are held in the kit's numbering
// and converted at the scripting boundary. A collider's copy is built by CreateInstance, which
// fills the fields and then goes through the same OnLoaded path. CleanupBeforeDestroy must run
// before destruction, since it releases the kit object.
Object* ProducePhysicMaterial(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(PhysicMaterial), 16);
    return memory != nullptr ? new (memory) PhysicMaterial(label) : nullptr;
}

// Set during static initialisation, which gives the type record its factory, object size and
// InitializeClass.
const bool s_PhysicMaterialFunctions =
    SetEngineClassFunctions(kTypeRecordPhysicMaterial, ProducePhysicMaterial, sizeof(PhysicMaterial), PhysicMaterial::InitializeClass);

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Asks for at most one pointer from index 0, so the result stays null when the kit is missing or
// holds no material.
PxMaterial* FirstKitMaterial()
{
    PxPhysics* physics = GetPxPhysics();
    PxMaterial* first = nullptr;
    if (physics != nullptr)
        physics->getMaterials(&first, 1, 0);
    return first;
}
}

// Minimum and multiply trade places between the two numberings: scripting 2 (minimum) becomes the
// kit's 1, and scripting 1 (multiply) becomes the kit's 2. Unknown values become average.
int CombineModeFromScripting(int scriptingValue)
{
    switch (scriptingValue)
    {
        case 1: return PxCombineMode::eMULTIPLY;
        case 2: return PxCombineMode::eMIN;
        case 3: return PxCombineMode::eMAX;
        default: return PxCombineMode::eAVERAGE;
    }
}

// The inverse of CombineModeFromScripting. A stored value outside the kit's modes reads as 0, in
// line with the average that ApplyTo uses for it.
int CombineModeToScripting(int storedValue)
{
    switch (storedValue)
    {
        case PxCombineMode::eMULTIPLY: return 1;
        case PxCombineMode::eMIN: return 2;
        case PxCombineMode::eMAX: return 3;
        default: return 0;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

const TypeRecord* PhysicMaterial::GetTypeRecord()
{
    return &kTypeRecordPhysicMaterial;
}

void PhysicMaterial::InitializeClass()
{
    // Data stored under the first spelling reads into the name that Transfer uses.
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

PhysicMaterial::PhysicMaterial(MemLabel label)
    : NamedObject(label), m_FrictionCombine(0), m_BounceCombine(0), m_DynamicFriction(0.6f), m_StaticFriction(0.6f), m_Bounciness(0.0f),
      m_PxMaterial(nullptr), m_OwnerInstanceID(0)
{
    (void)s_PhysicMaterialFunctions;
}

PhysicMaterial::~PhysicMaterial() = default;

void PhysicMaterial::Reset()
{
    // Only stored values change here; the kit material keeps its old ones until the next ApplyTo.
    Super::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    // The destructor is defaulted and does not release the kit material, so it has to go here.
    ReleasePxMaterial();
    Super::CleanupBeforeDestroy();
}

void PhysicMaterial::ReleasePxMaterial()
{
    if (m_PxMaterial != nullptr)
    {
        m_PxMaterial->release();
        m_PxMaterial = nullptr;
    }
}

void PhysicMaterial::OnLoaded()
{
    Super::OnLoaded();
    // An existing kit material is kept on a repeated load, so pointers already handed out stay
    // valid and just receive the new values.
    if (m_PxMaterial == nullptr)
    {
        if (PxPhysics* physics = GetPxPhysics())
        {
            // The kit takes static friction before dynamic, the reverse of the field order.
            // Combine modes are not part of this call, so ApplyTo has to follow.
            m_PxMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
            if (m_PxMaterial == nullptr)
                ErrorStringObject(kTooManyMaterialsMessage, GetInstanceID());
        }
    }
    if (m_PxMaterial != nullptr)
        ApplyTo(m_PxMaterial);
    CopyToDefaultIfDefault();
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorString(Format(kNegativeDynamicFrictionMessage, GetName(), value).c_str());
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorString(Format(kNegativeStaticFrictionMessage, GetName(), value).c_str());
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    // The message reports the value as given, then the nearest bound is kept: 1.4 is logged as 1.4
    // and stored as 1.
    if (value < 0.0f || value > 1.0f)
    {
        ErrorString(Format(kBouncinessRangeMessage, GetName(), value).c_str());
        value = Clamp01(value);
    }
    m_Bounciness = value;
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitution(value);
    CopyToDefaultIfDefault();
}

void PhysicMaterial::SetFrictionCombine(int scriptingValue)
{
    m_FrictionCombine = CombineModeFromScripting(scriptingValue);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(m_FrictionCombine));
    CopyToDefaultIfDefault();
}

void PhysicMaterial::SetBounceCombine(int scriptingValue)
{
    m_BounceCombine = CombineModeFromScripting(scriptingValue);
    if (m_PxMaterial != nullptr)
        m_PxMaterial->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(m_BounceCombine));
    CopyToDefaultIfDefault();
}

void PhysicMaterial::ApplyTo(PxMaterial* target)
{
    if (target == nullptr)
        target = m_PxMaterial;
    if (target == nullptr)
        return;
    target->setDynamicFriction(m_DynamicFriction);
    target->setStaticFriction(m_StaticFriction);
    // Clamped again because Transfer writes the field without passing through SetBounciness.
    target->setRestitution(Clamp01(m_Bounciness));
    // Stored values outside the kit's modes read as the average.
    target->setFrictionCombineMode(m_FrictionCombine >= 0 && m_FrictionCombine <= 3 ? static_cast<PxCombineMode::Enum>(m_FrictionCombine) : PxCombineMode::eAVERAGE);
    target->setRestitutionCombineMode(m_BounceCombine >= 0 && m_BounceCombine <= 3 ? static_cast<PxCombineMode::Enum>(m_BounceCombine) : PxCombineMode::eAVERAGE);
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    return manager != nullptr && manager->GetCachedDefaultMaterial() == this;
}

void PhysicMaterial::CopyToDefaultIfDefault()
{
    if (!IsDefaultMaterial())
        return;
    PxMaterial* first = FirstKitMaterial();
    // Without a first kit material the values go to the own one; if that is null too, ApplyTo
    // returns without effect.
    ApplyTo(first != nullptr ? first : m_PxMaterial);
}

PhysicMaterial* PhysicMaterial::CreateInstance(PhysicMaterial* source, Collider* owner)
{
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // ID 0 stands for no owner and never matches, so a call without a collider makes a new copy
    // each time.
    if (source != nullptr && source->m_OwnerInstanceID == ownerID && ownerID != 0)
        return source;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemBaseObject, sizeof(PhysicMaterial), 16);
    if (memory == nullptr)
        return nullptr;
    PhysicMaterial* material = new (memory) PhysicMaterial(kMemBaseObject);
    // Needed before OnLoaded, which names this ID when the kit refuses a material.
    Object::AssignInstanceID(material);
    material->Reset();
    if (source != nullptr)
    {
        // The suffix is added to whatever name the source has: "Ice" gives "Ice (Instance)", and a
        // copy of that copy carries it twice.
        material->SetName((EngineString(source->GetName()) + " (Instance)").c_str());
        material->m_FrictionCombine = source->m_FrictionCombine;
        material->m_BounceCombine = source->m_BounceCombine;
        material->m_DynamicFriction = source->m_DynamicFriction;
        material->m_StaticFriction = source->m_StaticFriction;
        material->m_Bounciness = source->m_Bounciness;
    }
    else
        material->SetName("Default (Instance)");
    // A later call with this copy as source and the same collider finds the ID and returns the
    // copy itself.
    material->m_OwnerInstanceID = ownerID;
    // Comes last so that the kit material is created from the copied values, not from the defaults
    // set by Reset.
    material->OnLoaded();
    return material;
}
