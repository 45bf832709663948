// Primitive game objects: a built-in mesh in a mesh filter, a matching collider and a mesh renderer
// with the default material, for the six shapes that scripts can ask for.
#pragma once

#include <cstdint>

class Component;
class EngineString;
class GameObject;
class Object;
struct TypeRecord;

enum PrimitiveType : uint32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
    kPrimitiveTypeCount = 6,
};

struct PrimitiveDescription
{
    const char* name;
    const char* meshFilterClass;
    const char* colliderClass;
    const char* rendererClass;
    const char* builtinMesh;
};

// Null for a type above 5.
const PrimitiveDescription* GetPrimitiveDescription(uint32_t type);

// What primitive creation asks of the mesh, physics and rendering modules. Each installs its own
// members into a copy of the current provider (`GetPrimitiveProvider`), so the order of their
// installs does not matter. Any member may be null: that step is then skipped.
struct PrimitiveProvider
{
    // MeshFilter::SetSharedMesh; 0 for no mesh.
    void (*setSharedMesh)(Component& meshFilter, int32_t meshInstanceID);
    // The physics module's capsule-height operation.
    void (*setCapsuleHeight)(Component& capsuleCollider, float height);
    // The render pipeline's default material, or the one made once per process on "Standard";
    // 0 when none could be had.
    int32_t (*getDefaultMaterialForPrimitives)();
    // Renderer::SetMaterial.
    void (*setMaterial)(Component& renderer, int32_t index, int32_t materialInstanceID);
};
// Copied; null restores none.
void SetPrimitiveProvider(const PrimitiveProvider* services);
const PrimitiveProvider& GetPrimitiveProvider();

// The loaded built-in resource of that name and class (or derived), else null with an error. The
// asset loader installs its table's lookup (Runtime/Assets/BuiltinResources.cpp); before that no
// built-in mesh is found.
typedef Object* (*BuiltinResourceProvider)(const TypeRecord* type, const EngineString& name);
void SetBuiltinResourceProvider(BuiltinResourceProvider provider);
BuiltinResourceProvider GetBuiltinResourceProvider();

GameObject* CreatePrimitive(uint32_t type);
GameObject* CreatePrimitiveNamed(const EngineString& name, uint32_t type);
