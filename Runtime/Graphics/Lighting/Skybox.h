// Skybox (class "Skybox"): a camera's game object overrides the scene's sky material with its own.
// The camera only looks it up; joining or leaving the managers does nothing.
#pragma once

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Skybox : public Behaviour
{
public:
    explicit Skybox(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The material the reference names (found, else loaded); null for none or one that does not
    // resolve to a material.
    Object* GetMaterial() const;
    // A material or null.
    void SetMaterial(Object* material);
    int32_t GetMaterialID() const { return m_CustomSkybox; }

private:
    int32_t m_CustomSkybox;
};

// The camera's choice: the enabled Skybox of its game object when it has a material, else the
// scene's sky material (null for neither).
Object* FindCameraSkyboxMaterial(const GameObject* cameraObject);
