// Physics2DSettings: defaults, clamps, the stored form with its old names, the solver values
// pushed into the layer's tunables, gravity, the layer collision matrix, and the class callbacks
// that create and destroy the 2D world.
#include "Modules/Physics2D/Physics2DSettings.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace
{
    // Keeps the 2D physics project settings and copies them into the simulation's global tunables
    // and its world. Values arrive through Reset, Transfer or a setter. CheckConsistency and the
    // setters clamp them, and ApplySolverSettings and ApplyGravity then push them out. Transfer
    // stores what it read without clamping, so CheckConsistency has to run before OnLoaded pushes
    // the loaded values. The layer matrix holds one 32-bit row per layer, where a set bit means
    // the two layers collide. The class callbacks bound at static initialization create and
    // destroy the world that these methods act on.
    const float kDegreesToRadians = 0.017453292f;

    Object* ProducePhysics2DSettings(MemLabel label, ObjectCreationMode)
    {
        // The object is built by placement new in 16-byte aligned memory taken from the given
        // label, so a plain delete does not match this allocation.
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Physics2DSettings), 16);
        return new (memory) Physics2DSettings(label);
    }

    // The bool exists only so that its initializer runs during static initialization, which ties
    // the producer, the object size and the two class callbacks to the type record.
    const bool s_Physics2DSettingsFunctions = SetEngineClassFunctions(kTypeRecordPhysics2DSettings, ProducePhysics2DSettings,
        sizeof(Physics2DSettings), Physics2DSettings::InitializeClass, nullptr, Physics2DSettings::CleanupClass);

    // Shared by the solver values in CheckConsistency and by the macro setters, so loaded and
    // scripted values obey the same range. The lower bound keeps zero and negative numbers out of
    // the solver: -1 becomes 0.0001.
    float ClampSolverValue(float value) { return ClampPhysics2DValue(value, 0.0001f, 1000000.0f); }
    // Zero and negative counts become 1; there is no upper limit.
    int32_t AtLeastOneIteration(int32_t value) { return value <= 0 ? 1 : value; }
    // A layer serves both as a row index and as a shift count on a 32-bit value, so anything
    // outside 0 to 31 would read out of bounds or shift by an undefined amount.
    bool IsValidLayer(int layer) { return layer >= 0 && layer <= kPhysics2DMaxLayer; }

    // Stored matrices of another length become exactly 32 rows, so every operation stays in
    // bounds: missing rows collide with everything, extra rows are dropped.
    void NormalizeMatrix(dynamic_array<uint32_t>& matrix)
    {
        if (matrix.size() == size_t(kPhysics2DLayerCount))
            return;
        // With 3 stored rows, kept is 3 and rows 3 to 31 are filled with ones below. With 40
        // stored rows, kept is 32 and the loop does not run.
        const size_t kept = std::min(matrix.size(), size_t(kPhysics2DLayerCount));
        matrix.resize_initialized(kPhysics2DLayerCount, 0xFFFFFFFFu);
        for (size_t i = kept; i < size_t(kPhysics2DLayerCount); ++i)
            matrix[i] = 0xFFFFFFFFu;
    }
}

const TypeRecord* Physics2DSettings::GetTypeRecord() { return &kTypeRecordPhysics2DSettings; }

// The stored values take their defaults from the member initializers of the base struct, but the
// matrix stays empty until Reset, a read or a layer setter sizes it. The getters therefore check
// its length.
Physics2DSettings::Physics2DSettings(MemLabel label) : GlobalGameManager(label), m_LayerCollisionMatrix(label)
{
    ResetDebugDrawing();
}

// The debug fields have no initializers in the class, so the constructor must call this or they
// would hold indeterminate values.
void Physics2DSettings::ResetDebugDrawing()
{
    alwaysShowColliders = false;
    showColliderSleep = true;
    showColliderContacts = false;
    showColliderAABB = false;
    contactArrowScale = 0.2f;
    colliderAwakeColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    // Awake and asleep colliders share one green and differ only in alpha, 192 against 92.
    colliderAsleepColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    colliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 175.0f / 255.0f);
    colliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 64.0f / 255.0f);
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    // Assigning through the base struct restores every stored value at once and leaves the matrix
    // and the debug fields to the steps below.
    static_cast<Physics2DSettingsValues&>(*this) = Physics2DSettingsValues();
    ResetDebugDrawing();
    // The loop after the resize also overwrites rows that were already present, so earlier ignores
    // do not survive a reset.
    m_LayerCollisionMatrix.resize_initialized(kPhysics2DLayerCount, 0xFFFFFFFFu);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = 0xFFFFFFFFu;
    // The tunables are globals, so resetting any instance changes what the solver uses, not just
    // that object.
    ApplySolverSettings();
}

// Repairs the values in place with the same limits as the setters, but pushes nothing; the
// tunables change only when ApplySolverSettings runs.
void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_VelocityIterations = AtLeastOneIteration(m_VelocityIterations);
    m_PositionIterations = AtLeastOneIteration(m_PositionIterations);
    // A new float that uses the general solver range must be added to this list, or loaded data
    // will bypass the clamp its setter applies. The contact offset and the arrow scale have
    // narrower ranges and are handled separately.
    float* clamped[] = {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed, &m_MaxRotationSpeed,
        &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance, &m_AngularSleepTolerance};
    for (float* value : clamped)
        *value = ClampSolverValue(*value);
    m_DefaultContactOffset = ClampPhysics2DValue(m_DefaultContactOffset, 0.0001f, 1.0f);
    contactArrowScale = ClampPhysics2DValue(contactArrowScale, 0.1f, 1.0f);
}

void Physics2DSettings::OnLoaded()
{
    GlobalGameManager::OnLoaded();
    // Loading only fills the fields, so the world and the tunables need both pushes before they
    // reflect the loaded data.
    ApplyGravity();
    ApplySolverSettings();
    if (m_AutoSimulation && GetPhysicsManager2D() != nullptr)
        GetPhysicsManager2D()->ResetContactsOutsidePlayMode();
}

template<typename TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(3);
    // Reading goes into local copies, and the members are replaced only after the whole read has
    // succeeded.
    Physics2DSettingsValues values = *this;
    PPtr<PhysicsMaterial2D> material(values.m_DefaultMaterial);
    dynamic_array<uint32_t> matrix(m_LayerCollisionMatrix.get_memory_label());
    // While reading, the local matrix starts empty and receives only stored rows; NormalizeMatrix
    // later brings it to 32.
    if constexpr (!TransferFunction::IsReading())
        matrix = m_LayerCollisionMatrix;
    // Remapping concerns object references only, and the default material is the only one here, so
    // this pass skips the plain values and returns.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_DefaultMaterial");
        // The remapped id is written back only when the transfer asks for references to be stored;
        // otherwise the member is left alone.
        if (StoresReferences(transfer))
            m_DefaultMaterial = material.GetInstanceID();
        return;
    }
    else
    {
        // The order of these calls is the byte layout of the plain stream, so moving, adding or
        // removing one shifts everything after it and breaks stored data.
        transfer.Transfer(values.m_Gravity, "m_Gravity", kCompactValueFlag);
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(values.m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(values.m_PositionIterations, "m_PositionIterations");
        transfer.Transfer(values.m_VelocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(values.m_MaxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(values.m_MaxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(values.m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(values.m_MaxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(values.m_BaumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(values.m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(values.m_TimeToSleep, "m_TimeToSleep");
        transfer.Transfer(values.m_LinearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(values.m_AngularSleepTolerance, "m_AngularSleepTolerance");
        transfer.Transfer(values.m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(values.m_AutoSimulation, "m_AutoSimulation");
        transfer.Transfer(values.m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(values.m_QueriesStartInColliders, "m_QueriesStartInColliders");
        transfer.Transfer(values.m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
        transfer.Transfer(values.m_CallbacksOnDisable, "m_CallbacksOnDisable");
        transfer.Transfer(values.m_AutoSyncTransforms, "m_AutoSyncTransforms");
        // The six bools end at byte 78 of the stream, and the alignment pads to 80, where the
        // matrix length begins.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix", kHideInEditorMask);
        transfer.Align();
        // A stored form that ends early is refused whole: the settings keep what they had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            values.m_DefaultMaterial = material.GetInstanceID();
            static_cast<Physics2DSettingsValues&>(*this) = values;
            // Normalizing before the assignment means a successful read always leaves exactly 32
            // rows in the member.
            NormalizeMatrix(matrix);
            m_LayerCollisionMatrix = matrix;
        }
    }
}

// The template body lives in this source file, so each transfer type used elsewhere needs an
// instantiation here or the link fails.
template void Physics2DSettings::Transfer(StreamWriteTransfer& transfer);
template void Physics2DSettings::Transfer(StreamReadTransfer& transfer);
template void Physics2DSettings::Transfer(PPtrRemapTransfer& transfer);
template void Physics2DSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void Physics2DSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

void Physics2DSettings::ApplySolverSettings() const
{
    // Angular settings are kept in degrees and the solver works in radians: 360 becomes about
    // 6.2831855.
    const float maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    b2_polygonRadius = m_DefaultContactOffset;
    b2_velocityThreshold = m_VelocityThreshold;
    b2_maxLinearCorrection = m_MaxLinearCorrection;
    b2_maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    b2_maxTranslation = m_MaxTranslationSpeed;
    // The squares are stored beside the limits and must change with them. A limit of 100 gives
    // 10000; updating only one would make the solver's comparisons disagree.
    b2_maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    b2_maxRotation = maxRotation;
    b2_maxRotationSquared = maxRotation * maxRotation;
    b2_angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
    b2_baumgarte = m_BaumgarteScale;
    b2_toiBaugarte = m_BaumgarteTimeOfImpactScale;
    b2_timeToSleep = m_TimeToSleep;
    b2_linearSleepTolerance = m_LinearSleepTolerance;
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetWorld2D();
    // Without a world the new gravity remains in m_Gravity, and a later call can still apply it.
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Zero gravity adds no force, so sleeping bodies have no reason to wake.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Sleeping bodies are not integrated and would ignore the new gravity until something touched
    // them. Static and kinematic bodies and those with a gravity scale of 0 do not respond to
    // gravity, so they stay asleep. The old value is not compared, so setting the same non-zero
    // gravity again also wakes bodies.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

// Iteration counts are not among the tunables that ApplySolverSettings writes, so these two
// setters only store the value.
void Physics2DSettings::SetVelocityIterations(int32_t value) { m_VelocityIterations = AtLeastOneIteration(value); }
void Physics2DSettings::SetPositionIterations(int32_t value) { m_PositionIterations = AtLeastOneIteration(value); }

// Each generated setter clamps in the stored unit, degrees for angles, and then pushes all
// tunables again, which keeps derived values such as the squares in step.
#define KAVRI_SOLVER_SETTER(Name, Field)             \
    void Physics2DSettings::Name(float value)        \
    {                                                \
        Field = ClampSolverValue(value);             \
        ApplySolverSettings();                       \
    }
KAVRI_SOLVER_SETTER(SetVelocityThreshold, m_VelocityThreshold)
KAVRI_SOLVER_SETTER(SetMaxLinearCorrection, m_MaxLinearCorrection)
KAVRI_SOLVER_SETTER(SetMaxAngularCorrection, m_MaxAngularCorrection)
KAVRI_SOLVER_SETTER(SetMaxTranslationSpeed, m_MaxTranslationSpeed)
KAVRI_SOLVER_SETTER(SetMaxRotationSpeed, m_MaxRotationSpeed)
KAVRI_SOLVER_SETTER(SetBaumgarteScale, m_BaumgarteScale)
KAVRI_SOLVER_SETTER(SetBaumgarteTimeOfImpactScale, m_BaumgarteTimeOfImpactScale)
KAVRI_SOLVER_SETTER(SetTimeToSleep, m_TimeToSleep)
KAVRI_SOLVER_SETTER(SetLinearSleepTolerance, m_LinearSleepTolerance)
KAVRI_SOLVER_SETTER(SetAngularSleepTolerance, m_AngularSleepTolerance)
#undef KAVRI_SOLVER_SETTER

void Physics2DSettings::SetDefaultContactOffset(float value)
{
    // The offset has its own upper limit of 1, so 5 becomes 1 and 0 becomes 0.0001, and it reaches
    // the solver as the polygon radius.
    m_DefaultContactOffset = ClampPhysics2DValue(value, 0.0001f, 1.0f);
    ApplySolverSettings();
}

void Physics2DSettings::SetContactArrowScale(float value) { contactArrowScale = ClampPhysics2DValue(value, 0.1f, 1.0f); }

// Changes the pair in both rows so that the answer does not depend on argument order, then has
// existing contacts of the two layers judged again.
void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!IsValidLayer(layer1) || !IsValidLayer(layer2))
    {
        ErrorString(Format(kIgnoreLayerCollisionLayerMessage, kPhysics2DMaxLayer).c_str());
        return;
    }
    // The matrix may still be empty on an object that was never reset or read, and the indexing
    // below needs all 32 rows.
    NormalizeMatrix(m_LayerCollisionMatrix);
    if (ignore)
    {
        // For layers 3 and 8, row 3 loses bit 8 and row 8 loses bit 3. With two equal layers both
        // lines clear the same bit, which is harmless.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // Existing contacts are judged again by the rigid body's layer; the filter itself reads the
    // colliders' layers.
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        Rigidbody2D* rigidbody = GetBodyRigidbody(body);
        GameObject* gameObject = rigidbody != nullptr ? rigidbody->GetGameObjectPtr() : nullptr;
        // Bodies with no Rigidbody2D or no game object have no layer to compare and are passed
        // over.
        if (gameObject == nullptr)
            continue;
        const int layer = int(gameObject->GetLayer());
        if (layer != layer1 && layer != layer2)
            continue;
        // Refilter marks the fixture's contacts for a new filter test and lets the broad phase
        // look for pairs again, so it serves both ignoring and allowing.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!IsValidLayer(layer1) || !IsValidLayer(layer2))
    {
        ErrorString(Format(kGetIgnoreLayerCollisionLayerMessage, kPhysics2DMaxLayer).c_str());
        return false;
    }
    // A row that does not exist counts as colliding with everything, so nothing is ignored.
    if (size_t(layer1) >= m_LayerCollisionMatrix.size())
        return false;
    // Only the row of layer1 is read. After SetLayerCollisionMask the answer can differ when the
    // arguments are swapped.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if (!IsValidLayer(layer))
    {
        ErrorString(Format(kSetLayerCollisionMaskLayerMessage, kPhysics2DMaxLayer).c_str());
        return;
    }
    NormalizeMatrix(m_LayerCollisionMatrix);
    // Replaces one row and does not mirror it, unlike IgnoreLayerCollision: a mask of 0 for layer
    // 5 leaves bit 5 set in the other rows.
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int layer) const
{
    if (!IsValidLayer(layer))
    {
        ErrorString(Format(kGetLayerCollisionMaskLayerMessage, kPhysics2DMaxLayer).c_str());
        // A bad layer gets the same all-ones answer as a missing row.
        return 0xFFFFFFFFu;
    }
    return size_t(layer) < m_LayerCollisionMatrix.size() ? m_LayerCollisionMatrix[layer] : 0xFFFFFFFFu;
}

void Physics2DSettings::InitializeClass()
{
    // Each call gives the stored name first and the current name second. They must be registered
    // before older data is read, since Transfer asks only for the current names.
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterFieldRename("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterFieldRename("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterFieldRename("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    FixedCallbackList<>& unloaded = GetEngineEventCallbacks().didUnloadSceneObjects;
    // CleanupClass does not unregister the callback, so this test prevents a second entry if the
    // class is initialized again.
    if (!unloaded.IsRegistered(Physics2DSceneUnloadedCallback))
        unloaded.Register(Physics2DSceneUnloadedCallback);
    InitializePhysics2DWorld();
}

void Physics2DSettings::CleanupClass() { DestroyPhysics2DWorld(); }

// Dereferences the slot without a test, so the manager must exist; code that may run earlier or
// later uses the variant that can return null.
Physics2DSettings& GetPhysics2DSettings() { return *static_cast<Physics2DSettings*>(GetManagerByIndex(kManagerPhysics2DSettings)); }

Physics2DSettings* GetPhysics2DSettingsOrNull()
{
    GameManager* manager = GetManagerByIndexOrNull(kManagerPhysics2DSettings);
    // The type test guards the static_cast in case the slot holds another kind of manager.
    return manager != nullptr && manager->Is<Physics2DSettings>() ? static_cast<Physics2DSettings*>(manager) : nullptr;
}

void Physics2DSceneUnloadedCallback() { RecreatePhysics2DWorldIfEmpty(); }
