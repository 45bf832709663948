// Primitive game objects: the table of the six shapes and their set-up through the modules'
// installed services.
#include "Runtime/Scene/Primitives.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"

namespace
{
    // The cylinder has a capsule collider: there is no cylinder collider.
    const PrimitiveDescription kPrimitives[kPrimitiveTypeCount] = {
        {"Sphere", "MeshFilter", "SphereCollider", "MeshRenderer", "New-Sphere.fbx"},
        {"Capsule", "MeshFilter", "CapsuleCollider", "MeshRenderer", "New-Capsule.fbx"},
        {"Cylinder", "MeshFilter", "CapsuleCollider", "MeshRenderer", "New-Cylinder.fbx"},
        {"Cube", "MeshFilter", "BoxCollider", "MeshRenderer", "Cube.fbx"},
        {"Plane", "MeshFilter", "MeshCollider", "MeshRenderer", "New-Plane.fbx"},
        {"Quad", "MeshFilter", "MeshCollider", "MeshRenderer", "Quad.fbx"},
    };

    // Null until SetBuiltinResourceProvider is called; until then CreatePrimitiveNamed assigns
    // mesh 0.
    BuiltinResourceProvider s_BuiltinResourceProvider = nullptr;

    // Held by value, so the struct passed to SetPrimitiveProvider need not outlive the call.
    PrimitiveProvider s_Services = {};
}

const PrimitiveDescription* GetPrimitiveDescription(uint32_t type)
{
    // The type indexes the table directly, so the rows must stay in PrimitiveType order. Being
    // unsigned, a negative number cast to it becomes huge and also gives null.
    return type < kPrimitiveTypeCount ? &kPrimitives[type] : nullptr;
}

void SetBuiltinResourceProvider(BuiltinResourceProvider provider) { s_BuiltinResourceProvider = provider; }

BuiltinResourceProvider GetBuiltinResourceProvider() { return s_BuiltinResourceProvider; }

void SetPrimitiveProvider(const PrimitiveProvider* services) { s_Services = services != nullptr ? *services : PrimitiveProvider{}; }

const PrimitiveProvider& GetPrimitiveProvider() { return s_Services; }

GameObject* CreatePrimitive(uint32_t type)
{
    const PrimitiveDescription* description = GetPrimitiveDescription(type);
    if (description == nullptr)
        return nullptr;
    // The table name doubles as the object's name, so type 3 creates a game object called "Cube".
    return CreatePrimitiveNamed(EngineString(description->name, kMemTempAlloc), type);
}

GameObject* CreatePrimitiveNamed(const EngineString& name, uint32_t type)
{
    // The type is checked before anything is created, so a bad one leaves no half-built game
    // object behind.
    const PrimitiveDescription* description = GetPrimitiveDescription(type);
    if (description == nullptr)
        return nullptr;
    // The transform comes first: the mesh filter requires it.
    GameObject& gameObject = CreateGameObject(name, description->meshFilterClass, description->colliderClass, description->rendererClass, nullptr);

    if (Component* meshFilter = gameObject.GetComponentOfType(&kTypeRecordMeshFilter))
    {
        // The mesh is looked up by class and name, for example a Mesh called "Cube.fbx". A failed
        // lookup does not stop the creation: the setter below still runs, with instance ID 0.
        Object* mesh = s_BuiltinResourceProvider != nullptr
            ? s_BuiltinResourceProvider(&kTypeRecordMesh, EngineString(description->builtinMesh, kMemTempAlloc))
            : nullptr;
        if (s_Services.setSharedMesh != nullptr)
            s_Services.setSharedMesh(*meshFilter, mesh != nullptr ? mesh->GetInstanceID() : 0);
    }

    // Collider set-up follows the mesh because the second branch depends on it. A sphere matches
    // neither branch and keeps its collider as CreateGameObject left it.
    if (type == kPrimitiveCapsule || type == kPrimitiveCylinder)
    {
        // The cylinder takes this path too, since its table row names a CapsuleCollider; both end
        // with a height of 2.
        Component* capsule = gameObject.GetComponentOfType(&kTypeRecordCapsuleCollider);
        if (capsule != nullptr && s_Services.setCapsuleHeight != nullptr)
            s_Services.setCapsuleHeight(*capsule, 2.0f);
    }
    else if (type == kPrimitiveCube || type == kPrimitivePlane || type == kPrimitiveQuad)
    {
        // The collider fits the mesh it now sees.
        if (Component* collider = gameObject.GetComponentOfType(&kTypeRecordCollider))
            ResetAndOnLoaded(*collider);
    }

    // The lookup uses the general renderer record, which the MeshRenderer named in the table
    // satisfies.
    if (Component* renderer = gameObject.GetComponentOfType(&kTypeRecordRenderer))
    {
        // Without the material service the ID is 0, and setMaterial is still called with it for
        // entry 0.
        const int32_t material = s_Services.getDefaultMaterialForPrimitives != nullptr ? s_Services.getDefaultMaterialForPrimitives() : 0;
        if (s_Services.setMaterial != nullptr)
            s_Services.setMaterial(*renderer, 0, material);
    }
    return &gameObject;
}
