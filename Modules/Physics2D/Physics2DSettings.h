// The project-wide 2D physics settings (manager slot 16): gravity, solver values pushed into the
// layer's tunables, the default material, query and callback switches, debug-drawing options and
// the 32 x 32 layer collision matrix. Its class callbacks create and destroy the 2D world.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

inline constexpr int kPhysics2DLayerCount = 32;
inline constexpr int kPhysics2DMaxLayer = 31;

// The stored values, kept apart so that a read that runs out of bytes changes none of them.
struct Physics2DSettingsValues
{
    int32_t m_DefaultMaterial = 0; // PhysicsMaterial2D instance id
    Vector2f m_Gravity = Vector2f(0.0f, -9.81f);
    int32_t m_VelocityIterations = 8;
    int32_t m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_DefaultContactOffset = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    bool m_CallbacksOnDisable = true;
    bool m_AutoSyncTransforms = true;
    bool m_AutoSimulation = true;
};

class Physics2DSettings : public GlobalGameManager, public Physics2DSettingsValues
{
public:
    explicit Physics2DSettings(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ApplyGravity();
    void ApplySolverSettings() const;

    void SetGravity(const Vector2f& gravity);
    void SetVelocityIterations(int32_t value);
    void SetPositionIterations(int32_t value);
    void SetVelocityThreshold(float value);
    void SetMaxLinearCorrection(float value);
    void SetMaxAngularCorrection(float value);
    void SetMaxTranslationSpeed(float value);
    void SetMaxRotationSpeed(float value);
    void SetDefaultContactOffset(float value);
    void SetBaumgarteScale(float value);
    void SetBaumgarteTimeOfImpactScale(float value);
    void SetTimeToSleep(float value);
    void SetLinearSleepTolerance(float value);
    void SetAngularSleepTolerance(float value);
    void SetContactArrowScale(float value);

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetLayerCollisionMask(int layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int layer) const;
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Debug drawing: never stored, set by Reset and the scripting properties.
    bool alwaysShowColliders;
    bool showColliderSleep;
    bool showColliderContacts;
    bool showColliderAABB;
    float contactArrowScale;
    ColorRGBAf colliderAwakeColor;
    ColorRGBAf colliderAsleepColor;
    ColorRGBAf colliderContactColor;
    ColorRGBAf colliderAABBColor;

private:
    void ResetDebugDrawing();

    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

Physics2DSettings& GetPhysics2DSettings();
Physics2DSettings* GetPhysics2DSettingsOrNull();
// The engine event handler run after an unloaded scene's objects are gone.
void Physics2DSceneUnloadedCallback();

inline constexpr const char kIgnoreLayerCollisionLayerMessage[] = "Failed IgnoreLayerCollision : layer numbers must be between 0 and %d";
inline constexpr const char kGetIgnoreLayerCollisionLayerMessage[] = "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d";
inline constexpr const char kSetLayerCollisionMaskLayerMessage[] = "Failed SetLayerCollisionMask : layer numbers must be between 0 and %d";
inline constexpr const char kGetLayerCollisionMaskLayerMessage[] = "Failed GetLayerCollisionMask : layer numbers must be between 0 and %d";
