// Support for tests and benchmarks of the UI components (no test framework): the classes
// initialised as the engine does (their change systems, message handlers and the UI manager),
// user-interface game objects with rect transforms, and quad meshes.
#pragma once

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

inline void EnsureUIClasses()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    EnsureTransformClasses();
    if (GetGameObjectLists() == nullptr)
        GameObject::InitializeClass();
    if (RectTransform::GetPositionChangeSystem() == -1)
        RectTransform::InitializeClass();
    CanvasRenderer::InitializeClass();
    CanvasGroup::InitializeClass();
    Canvas::InitializeClass();
    GetMessageHandlers()->BuildMessageHandlerTable();
}

// Whether the engine's table routes the message to objects of the class.
inline bool HasMessageHandler(const TypeRecord& type, const MessageIdentifier& message)
{
    const MessageHandlers::ClassEntry* entry = GetMessageHandlers()->GetClassEntry(type.runtimeTypeIndex);
    return entry != nullptr && entry->HasHandler(message.messageID);
}

// The UI classes' message handlers, registered again when a fixture rebuilt the engine's table.
inline void EnsureUIMessageHandlers()
{
    if (HasMessageHandler(kTypeRecordCanvasRenderer, kCanvasGroupChanged))
        return;
    MessageHandlers* table = GetMessageHandlers();
    Canvas::RegisterMessageHandlers(*table);
    CanvasRenderer::RegisterMessageHandlers(*table);
    CanvasGroup::RegisterMessageHandlers(*table);
    table->BuildMessageHandlerTable();
}

// A game object with a rect transform under the parent (a root when null), active unless asked
// otherwise; the caller destroys it (a root with everything below it).
inline GameObject* MakeUIGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
{
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gameObject);
    gameObject->Reset();
    gameObject->SetName(name);
    RectTransform* rect = KAVRI_NEW(RectTransform, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(rect);
    rect->Reset();
    gameObject->AddComponentInternal(rect);
    if (parent != nullptr)
        Transform::SetParent(rect, parent->GetTransform(), Transform::kLocalPositionStays);
    if (active)
        gameObject->Activate();
    return gameObject;
}

// A quad from (x, y) to (x + w, y + h) at z in its own space: 4 vertices, 6 indices per submesh.
inline Mesh* MakeUIQuadMesh(float x, float y, float w, float h, float z = 0.0f, uint32_t subMeshes = 1)
{
    Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(mesh);
    mesh->Reset();
    const Vector3f vertices[4] = {Vector3f(x, y, z), Vector3f(x + w, y, z), Vector3f(x + w, y + h, z), Vector3f(x, y + h, z)};
    mesh->SetVertices(vertices, 4);
    const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetSubMeshCount(subMeshes, false);
    for (uint32_t s = 0; s < subMeshes; ++s)
        mesh->SetIndices(triangles, 6, s, kPrimitiveTriangles, true, 0);
    mesh->RecalculateBounds();
    return mesh;
}

// The object's own type tree under a root of the type name; a version of 0 or more replaces the
// root's (to read data as an older layout would be read).
inline TypeTree StoredTreeOf(Object& object, const char* typeName, int32_t version = -1)
{
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", typeName, nullptr, 0);
        object.VirtualTransfer(build);
        build.EndNode();
    }
    if (version >= 0)
        const_cast<TypeTreeNode*>(TypeTreeNodeAt(tree.Root()))->m_Version = int16_t(version);
    return tree;
}
