// KavriEngine.Mesh. Every call raises the null-object exception first when the managed mesh has no
// native one; the checked calls raise their argument exception last, when nothing they own is
// alive (the checks' messages are constants or held inline).
#include "Runtime/Bindings/MeshBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshScripting.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

namespace
{
Mesh* MeshOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<Mesh>())
        RaiseNullObjectException(self);
    return static_cast<Mesh*>(object);
}

template<class T>
T* ElementsOf(MonoArray* array)
{
    return array != nullptr ? static_cast<T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T)))) : nullptr;
}

template<class T>
MonoArray* NewArrayOf(MonoClass* elementClass, const T* source, uint32_t count)
{
    if (elementClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(T)), count);
    if (array != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(T))), source, size_t(count) * sizeof(T));
    return static_cast<MonoArray*>(array);
}

BlendShapeDeltaArray DeltasIn(MonoArray* array)
{
    return BlendShapeDeltaArray{ElementsOf<Vector3f>(array), GetManagedArrayLength(array)};
}

BlendShapeDeltaOutput DeltasOut(MonoArray* array)
{
    return BlendShapeDeltaOutput{ElementsOf<Vector3f>(array), GetManagedArrayLength(array)};
}

uint32_t QuerySubMeshOrRaise(MonoObject* self, int32_t subMesh, SubMeshQuery query)
{
    MeshScriptCheck check;
    const int32_t value = QuerySubMesh(*MeshOrRaise(self), subMesh, query, check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
    return uint32_t(value);
}
}

void Mesh_Internal_Create(MonoObject* self)
{
    Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(mesh);
    mesh->Reset();
    BindScriptingWrapper(self, mesh);
    mesh->OnLoaded();
}

MonoObject* Mesh_FromInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(LoadObjectByInstanceID(instanceID));
}

void Mesh_PrintErrorCantAccessChannel(MonoObject* self, int32_t channel)
{
    PrintErrorCantAccessChannel(*MeshOrRaise(self), channel);
}

bool Mesh_HasChannel(MonoObject* self, int32_t channel)
{
    return MeshHasChannel(*MeshOrRaise(self), channel);
}

int32_t Mesh_GetTopologyImpl(MonoObject* self, int32_t subMesh)
{
    return int32_t(QuerySubMeshOrRaise(self, subMesh, kSubMeshTopology));
}

uint32_t Mesh_GetIndexStartImpl(MonoObject* self, int32_t subMesh)
{
    return QuerySubMeshOrRaise(self, subMesh, kSubMeshIndexStart);
}

uint32_t Mesh_GetIndexCountImpl(MonoObject* self, int32_t subMesh)
{
    return QuerySubMeshOrRaise(self, subMesh, kSubMeshIndexCount);
}

uint32_t Mesh_GetBaseVertexImpl(MonoObject* self, int32_t subMesh)
{
    return QuerySubMeshOrRaise(self, subMesh, kSubMeshBaseVertex);
}

int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    return int32_t(MeshOrRaise(self)->GetSubMeshCount());
}

void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    SetSubMeshCountFromScript(*MeshOrRaise(self), count);
}

int32_t Mesh_get_vertexBufferCount(MonoObject* self)
{
    return GetMeshVertexBufferCount(*MeshOrRaise(self));
}

void* Mesh_GetNativeVertexBufferPtr(MonoObject* self, int32_t index)
{
    MeshScriptCheck check;
    void* pointer = GetMeshNativeVertexBufferPointer(*MeshOrRaise(self), index, check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
    return pointer;
}

void* Mesh_GetNativeIndexBufferPtr(MonoObject* self)
{
    return GetMeshNativeIndexBufferPointer(*MeshOrRaise(self));
}

int32_t Mesh_get_vertexCount(MonoObject* self)
{
    return int32_t(MeshOrRaise(self)->GetVertexCount());
}

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    Mesh* mesh = MeshOrRaise(self);
    MonoClass* vector3 = GetCoreScriptingClasses().vector3;
    if (vector3 == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(vector3), int(sizeof(Vector3f)), mesh->GetVertexCount());
    if (array != nullptr && mesh->GetVertexCount() != 0)
        mesh->GetVertices(static_cast<Vector3f*>(GetManagedArrayElementAddress(array, 0, int(sizeof(Vector3f)))));
    return static_cast<MonoArray*>(array);
}

void Mesh_set_vertices(MonoObject* self, MonoArray* vertices)
{
    MeshOrRaise(self)->SetVertices(ElementsOf<Vector3f>(vertices), GetManagedArrayLength(vertices));
}

int32_t Mesh_get_blendShapeCount(MonoObject* self)
{
    return int32_t(MeshOrRaise(self)->GetBlendShapeData().channels.size());
}

void Mesh_ClearBlendShapes(MonoObject* self)
{
    MeshOrRaise(self)->GetBlendShapeDataForWriting().Clear();
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, ScriptingStringPtr name)
{
    Mesh* mesh = MeshOrRaise(self);
    return mesh->GetBlendShapeData().GetShapeIndex(ManagedStringToString(name).c_str());
}

ScriptingStringPtr Mesh_GetBlendShapeName(MonoObject* self, int32_t shapeIndex)
{
    const BlendShapeData& data = MeshOrRaise(self)->GetBlendShapeData();
    if (const char* error = CheckBlendShapeIndex(data, shapeIndex))
        RaiseArgumentException("%s", error);
    return NewManagedString(data.GetShapeName(shapeIndex));
}

int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shapeIndex)
{
    const BlendShapeData& data = MeshOrRaise(self)->GetBlendShapeData();
    if (const char* error = CheckBlendShapeIndex(data, shapeIndex))
        RaiseArgumentException("%s", error);
    return data.channels[size_t(shapeIndex)].frameCount;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shapeIndex, int32_t frameIndex)
{
    float weight = 0.0f;
    if (const char* error = GetBlendShapeFrameWeight(MeshOrRaise(self)->GetBlendShapeData(), shapeIndex, frameIndex, weight))
        RaiseArgumentException("%s", error);
    return weight;
}

void Mesh_GetBlendShapeFrameVertices(
    MonoObject* self, int32_t shapeIndex, int32_t frameIndex, MonoArray* deltaVertices, MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh* mesh = MeshOrRaise(self);
    if (const char* error =
            mesh->GetBlendShapeFrameVertices(shapeIndex, frameIndex, DeltasOut(deltaVertices), DeltasOut(deltaNormals), DeltasOut(deltaTangents)))
        RaiseArgumentException("%s", error);
}

void Mesh_AddBlendShapeFrame(
    MonoObject* self, ScriptingStringPtr name, float frameWeight, MonoArray* deltaVertices, MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh* mesh = MeshOrRaise(self);
    const char* error = nullptr;
    {
        const EngineString text = ManagedStringToString(name);
        error = mesh->AddBlendShapeFrame(text.c_str(), frameWeight, DeltasIn(deltaVertices), DeltasIn(deltaNormals), DeltasIn(deltaTangents));
    }
    if (error != nullptr)
        RaiseArgumentException("%s", error);
}

int32_t Mesh_GetBoneWeightCount(MonoObject* self)
{
    return int32_t(GetBoneWeightCount(*MeshOrRaise(self)));
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    const auto& skin = mesh->GetSharedData().skin;
    return NewArrayOf(GetCoreScriptingClasses().boneWeight, skin.data(), uint32_t(skin.size()));
}

void Mesh_GetBoneWeightsNonAllocImpl(MonoObject* self, MonoArray* weights)
{
    MeshScriptCheck check;
    CopyBoneWeights(*MeshOrRaise(self), ElementsOf<BoneWeights4>(weights), GetManagedArrayLength(weights), check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    Mesh* mesh = MeshOrRaise(self);
    const uint32_t count = GetManagedArrayLength(weights);
    mesh->SetBoneWeights(count != 0 ? ElementsOf<BoneWeights4>(weights) : nullptr, count);
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    const auto& poses = mesh->GetSharedData().bindPoses;
    return NewArrayOf(GetCoreScriptingClasses().matrix4x4, poses.data(), uint32_t(poses.size()));
}

void Mesh_GetBindposesNonAllocImpl(MonoObject* self, MonoArray* poses)
{
    MeshScriptCheck check;
    CopyBindposes(*MeshOrRaise(self), ElementsOf<Matrix4x4f>(poses), GetManagedArrayLength(poses), check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    Mesh* mesh = MeshOrRaise(self);
    const uint32_t count = GetManagedArrayLength(poses);
    mesh->SetBindposes(count != 0 ? ElementsOf<Matrix4x4f>(poses) : nullptr, count);
}

namespace
{
#define KAVRI_MESH_CALLS(X) \
    X(Internal_Create) \
    X(FromInstanceID) \
    X(PrintErrorCantAccessChannel) \
    X(HasChannel) \
    X(GetTopologyImpl) \
    X(GetIndexStartImpl) \
    X(GetIndexCountImpl) \
    X(GetBaseVertexImpl) \
    X(get_subMeshCount) \
    X(set_subMeshCount) \
    X(get_vertexBufferCount) \
    X(GetNativeVertexBufferPtr) \
    X(GetNativeIndexBufferPtr) \
    X(get_vertexCount) \
    X(get_vertices) \
    X(set_vertices) \
    X(get_blendShapeCount) \
    X(ClearBlendShapes) \
    X(GetBlendShapeIndex) \
    X(GetBlendShapeName) \
    X(GetBlendShapeFrameCount) \
    X(GetBlendShapeFrameWeight) \
    X(GetBlendShapeFrameVertices) \
    X(AddBlendShapeFrame) \
    X(GetBoneWeightCount) \
    X(get_boneWeights) \
    X(GetBoneWeightsNonAllocImpl) \
    X(set_boneWeights) \
    X(get_bindposes) \
    X(GetBindposesNonAllocImpl) \
    X(set_bindposes)

#define KAVRI_MESH_CALL_NAME(call) "KavriEngine.Mesh::" #call,
#define KAVRI_MESH_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Mesh_##call),
const char* const kMeshNames[] = {KAVRI_MESH_CALLS(KAVRI_MESH_CALL_NAME) nullptr};
const void* const kMeshFunctions[] = {KAVRI_MESH_CALLS(KAVRI_MESH_CALL_FUNCTION)};
#undef KAVRI_MESH_CALL_NAME
#undef KAVRI_MESH_CALL_FUNCTION
#undef KAVRI_MESH_CALLS
static_assert(sizeof(kMeshNames) / sizeof(kMeshNames[0]) == sizeof(kMeshFunctions) / sizeof(kMeshFunctions[0]) + 1);

const bool s_MeshBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsMeshRenderer, RegisterMeshBindings), true);
}

void RegisterMeshBindings()
{
    (void)s_MeshBindingsInstalled;
    RegisterBindingTable(kMeshNames, kMeshFunctions);
}
