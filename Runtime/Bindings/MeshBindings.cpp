// KavriEngine.Mesh. Every call raises the null-object exception first when the managed mesh has no
// native one; the checked calls raise their argument exception last, when nothing they own is
// alive (the checks' messages are constants or held inline).
#include "Runtime/Bindings/MeshBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/RendererBindings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombine.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshScripting.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

namespace
{
// Used by both the UV getter and setter. It is passed as an argument to "%s", so its text is not
// itself read as a format.
const char* const kUVChannelOutOfRangeMessage = "The texture coordinate set must be 0 to 3";

// The entry check of nearly every mesh call. A null wrapper, a wrapper without a native object and
// an object of another class all raise the same exception. The raise must not return, since the
// cast result is used at once by the callers.
Mesh* MeshOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<Mesh>())
        RaiseNullObjectException(self);
    return static_cast<Mesh*>(object);
}

// Gives the address of the first element, or null for a null array. It does not compare T with the
// array's real element size, so it suits calls whose managed signature fixes the type; the channel
// calls check with ArrayElementSize instead. The length is passed separately by the callers.
template<class T>
T* ElementsOf(MonoArray* array)
{
    return array != nullptr ? static_cast<T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T)))) : nullptr;
}

// Copies native data into a new managed array. T must have the same layout as the managed struct,
// because the bytes are copied unconverted. A class that was not found gives null, while a count
// of 0 gives an empty array.
template<class T>
MonoArray* NewArrayOf(MonoClass* elementClass, const T* source, uint32_t count)
{
    if (elementClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(T)), count);
    // An empty source may have a null data pointer, so nothing is copied for a count of 0. The
    // count is widened before multiplying: 100,000,000 elements of 64 bytes are 6,400,000,000
    // bytes, which would wrap in 32 bits.
    if (array != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(T))), source, size_t(count) * sizeof(T));
    return static_cast<MonoArray*>(array);
}

// Pairs the element pointer with the array's own length, so each of the three delta arrays can be
// checked separately. The pointer aims into the managed array; nothing is copied here.
BlendShapeDeltaArray DeltasIn(MonoArray* array)
{
    return BlendShapeDeltaArray{ElementsOf<Vector3f>(array), GetManagedArrayLength(array)};
}

// The writable counterpart of DeltasIn: results go straight into the script's array.
BlendShapeDeltaOutput DeltasOut(MonoArray* array)
{
    return BlendShapeDeltaOutput{ElementsOf<Vector3f>(array), GetManagedArrayLength(array)};
}

// Shared by the four sub-mesh getters, which differ only in the query. The value is returned only
// when the check passed; the topology getter casts it back to a signed number.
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
    // The managed object already exists at this point; this makes its native half. The id is
    // assigned and the defaults are set before the two are bound, and OnLoaded comes last, when
    // the wrapper already leads to the mesh.
    Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(mesh);
    mesh->Reset();
    BindScriptingWrapper(self, mesh);
    mesh->OnLoaded();
}

// Id 0 means no object and skips the lookup. The lookup may load the target, so the class is
// tested afterwards. MeshFilter_get_sharedMesh uses this call to turn its stored id into a
// wrapper.
MonoObject* Mesh_FromInstanceID(int32_t instanceID)
{
    // Meshes made at run time have negative ids; an object of another class is no Mesh.
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr && object->Is<Mesh>() ? GetOrCreateScriptingWrapper(object) : nullptr;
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
    // The check object carries the failure out of the helper, so the raise happens here and the
    // pointer is returned only for an accepted index.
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

MonoArray* Mesh_GetVerticesImpl(MonoObject* self)
{
    Mesh* mesh = MeshOrRaise(self);
    MonoClass* vector3 = GetCoreScriptingClasses().vector3;
    // Without the managed Vector3 class no array can be made, so the script gets null; a mesh
    // without vertices gives an empty array instead.
    if (vector3 == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(vector3), int(sizeof(Vector3f)), mesh->GetVertexCount());
    // The mesh writes directly into the managed array, which has exactly one element per vertex.
    // An empty array has no first element to write to, hence the second test.
    if (array != nullptr && mesh->GetVertexCount() != 0)
        mesh->GetVertices(static_cast<Vector3f*>(GetManagedArrayElementAddress(array, 0, int(sizeof(Vector3f)))));
    return static_cast<MonoArray*>(array);
}

void Mesh_SetVerticesImpl(MonoObject* self, MonoArray* vertices)
{
    MeshOrRaise(self)->SetVertices(ElementsOf<Vector3f>(vertices), GetManagedArrayLength(vertices));
}

namespace
{
// A new array of the channel's values, one per vertex; empty when the mesh lacks the channel.
template<class T, class Read>
MonoArray* ReadChannelArray(const Mesh& mesh, int channel, MonoClass* elementClass, Read read)
{
    // A managed class that was not found gives null, which differs from the empty array returned
    // for a channel the mesh lacks.
    if (elementClass == nullptr)
        return nullptr;
    // With a count of 0 the reader below is not called, so the mesh getters are never asked for a
    // missing channel.
    const uint32_t count = MeshHasChannel(mesh, channel) ? mesh.GetVertexCount() : 0;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(T)), count);
    // The reader receives only the start address and has to write one T per vertex. With 24
    // vertices, the array has 24 elements for it to fill.
    if (array != nullptr && count != 0)
        read(static_cast<T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T)))));
    return static_cast<MonoArray*>(array);
}
}

bool Mesh_get_isReadable(MonoObject* self)
{
    return MeshOrRaise(self)->GetIsReadable();
}

MonoArray* Mesh_GetNormalsImpl(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    // The channel constant decides whether the array is empty and the lambda does the reading, so
    // both must name the same channel. The other getters of this group follow the same pattern.
    return ReadChannelArray<Vector3f>(*mesh, kShaderChannelNormal, GetCoreScriptingClasses().vector3, [&](Vector3f* out) { mesh->GetNormals(out); });
}

void Mesh_SetNormalsImpl(MonoObject* self, MonoArray* values)
{
    MeshOrRaise(self)->SetNormals(ElementsOf<Vector3f>(values), GetManagedArrayLength(values));
}

MonoArray* Mesh_GetTangentsImpl(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    return ReadChannelArray<Vector4f>(*mesh, kShaderChannelTangent, GetCoreScriptingClasses().vector4, [&](Vector4f* out) { mesh->GetTangents(out); });
}

void Mesh_SetTangentsImpl(MonoObject* self, MonoArray* values)
{
    MeshOrRaise(self)->SetTangents(ElementsOf<Vector4f>(values), GetManagedArrayLength(values));
}

MonoArray* Mesh_GetColorsImpl(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    return ReadChannelArray<ColorRGBAf>(*mesh, kShaderChannelColor, GetCoreScriptingClasses().color, [&](ColorRGBAf* out) { mesh->GetColors(out); });
}

void Mesh_SetColorsImpl(MonoObject* self, MonoArray* values)
{
    MeshOrRaise(self)->SetColors(ElementsOf<ColorRGBAf>(values), GetManagedArrayLength(values));
}

MonoArray* Mesh_GetColors32Impl(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    // Reads the same channel as GetColorsImpl; only the element type and the managed class differ.
    return ReadChannelArray<ColorRGBA32>(
        *mesh, kShaderChannelColor, GetCoreScriptingClasses().color32, [&](ColorRGBA32* out) { mesh->GetColors32(out); });
}

void Mesh_SetColors32Impl(MonoObject* self, MonoArray* values)
{
    MeshOrRaise(self)->SetColors32(ElementsOf<ColorRGBA32>(values), GetManagedArrayLength(values));
}

// uvIndex 0-3: the texture coordinate channels 3-6, two components each.
MonoArray* Mesh_GetUVImpl(MonoObject* self, int32_t uvIndex)
{
    const Mesh* mesh = MeshOrRaise(self);
    // Tested after the mesh, so a missing mesh is reported before a bad index, and before the
    // index is added to the channel number.
    if (uvIndex < 0 || uvIndex > 3)
        RaiseArgumentException("%s", kUVChannelOutOfRangeMessage);
    // The presence test takes a channel while GetUVs takes the set: uvIndex 2 tests channel 3 + 2
    // = 5 but reads set 2. The final 2 is the number of floats per vertex, matching Vector2f.
    return ReadChannelArray<Vector2f>(*mesh, kShaderChannelTexCoord0 + uvIndex, GetCoreScriptingClasses().vector2,
        [&](Vector2f* out) { mesh->GetUVs(uint32_t(uvIndex), &out->x, 2); });
}

void Mesh_SetUVImpl(MonoObject* self, int32_t uvIndex, MonoArray* values)
{
    Mesh* mesh = MeshOrRaise(self);
    // The same range as in the getter; the cast to unsigned below would turn -1 into
    // 4,294,967,295.
    if (uvIndex < 0 || uvIndex > 3)
        RaiseArgumentException("%s", kUVChannelOutOfRangeMessage);
    mesh->SetUV2D(uint32_t(uvIndex), ElementsOf<Vector2f>(values), GetManagedArrayLength(values));
}

namespace
{
// A new int array of the list; the list is gone before the caller raises or returns.
MonoArray* NewIntArray(const dynamic_array<int32_t>& values)
{
    // If the managed int class is not available the script gets null, as with the other array
    // getters.
    ScriptingClass* int32Class = GetCommonManagedClasses().int32Class;
    return int32Class != nullptr ? NewArrayOf(reinterpret_cast<MonoClass*>(int32Class), values.data(), uint32_t(values.size())) : nullptr;
}

// The number of indices is known only after gathering, so they go into a temporary list first and
// are then copied into a managed array of exactly that size.
template<class Gather>
MonoArray* IndexArrayOf(Gather gather)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    gather(values);
    return NewIntArray(values);
}

// Backs the calls that fill an array the script already owns. The gathered list, the destination
// and its length go to CopyIndicesToScript, which reports a problem through the check.
template<class Gather>
void CopyIndicesOrRaise(MonoArray* destination, Gather gather)
{
    MeshScriptCheck check;
    {
        // The inner scope frees this list before the raise below. A Mono exception leaves the
        // function without running C++ destructors, so a list still alive there would not be
        // freed.
        dynamic_array<int32_t> values(kMemTempAlloc);
        gather(values);
        CopyIndicesToScript(values, ElementsOf<int32_t>(destination), GetManagedArrayLength(destination), check);
    }
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

// The element size of the array's own class, so that an array of another type is refused rather
// than read or written past its end.
int32_t ArrayElementSize(MonoArray* array)
{
    // A null array or a missing runtime function gives 0. The channel calls compare the result
    // with the element's byte size, so an array whose size cannot be found is refused rather than
    // accepted.
    if (array == nullptr || g_MonoFunctions.mono_object_get_class == nullptr || g_MonoFunctions.mono_array_element_size == nullptr)
        return 0;
    return g_MonoFunctions.mono_array_element_size(g_MonoFunctions.mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
}

// Chooses the managed type for a new channel array. Colours ignore the dimension and depend only
// on the format; for other channels 2 gives Vector2, 3 gives Vector3 and any other dimension gives
// Vector4.
MonoClass* ChannelElementClass(int32_t channel, const ScriptChannelElement& element)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    if (channel == kShaderChannelColor)
        return element.format == kVertexFormatColor ? classes.color32 : classes.color;
    return element.dimension == 2 ? classes.vector2 : element.dimension == 3 ? classes.vector3 : classes.vector4;
}
}

MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex)
{
    // Resolved before IndexArrayOf starts, so a null mesh raises while no temporary list exists.
    // The lambda may capture by reference because it is called before this function returns.
    const Mesh* mesh = MeshOrRaise(self);
    return IndexArrayOf([&](dynamic_array<int32_t>& values) { GetTrianglesForScript(*mesh, subMesh, applyBaseVertex, values); });
}

MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh* mesh = MeshOrRaise(self);
    return IndexArrayOf([&](dynamic_array<int32_t>& values) { GetIndicesForScript(*mesh, subMesh, applyBaseVertex, values); });
}

// Differs from GetTrianglesImpl only in its destination: the caller's array is filled, and a
// failed copy raises an argument exception.
void Mesh_GetTrianglesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh* mesh = MeshOrRaise(self);
    CopyIndicesOrRaise(values, [&](dynamic_array<int32_t>& list) { GetTrianglesForScript(*mesh, subMesh, applyBaseVertex, list); });
}

void Mesh_GetIndicesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh* mesh = MeshOrRaise(self);
    CopyIndicesOrRaise(values, [&](dynamic_array<int32_t>& list) { GetIndicesForScript(*mesh, subMesh, applyBaseVertex, list); });
}

void Mesh_SetIndicesImpl(
    MonoObject* self, int32_t subMesh, int32_t topology, MonoArray* indices, int32_t count, bool calculateBounds, int32_t baseVertex)
{
    Mesh* mesh = MeshOrRaise(self);
    MeshScriptCheck check;
    // Passes both the array's real length and the count the script asked for, so the helper can
    // compare them. Every failure comes back through the check and is raised afterwards.
    SetIndicesFromScript(
        *mesh, subMesh, topology, ElementsOf<int32_t>(indices), GetManagedArrayLength(indices), count, calculateBounds, baseVertex, check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension)
{
    const Mesh* mesh = MeshOrRaise(self);
    ScriptChannelElement element;
    // Turns channel, colour choice and dimension into one element description with format,
    // dimension and byte size. A combination that is turned down gives null without an exception.
    if (!GetScriptChannelElement(channel, asColor32, dimension, false, element))
        return nullptr;
    MonoClass* elementClass = ChannelElementClass(channel, element);
    if (elementClass == nullptr)
        return nullptr;
    // As in ReadChannelArray, a missing channel gives an empty array and is not read.
    const uint32_t count = MeshHasChannel(*mesh, channel) ? mesh->GetVertexCount() : 0;
    // The element size comes from the description rather than from a C++ type, so it has to agree
    // with the managed class picked by ChannelElementClass.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(element.bytes), count);
    if (array != nullptr && count != 0)
        ReadChannelForScript(*mesh, channel, element, GetManagedArrayElementAddress(array, 0, int(element.bytes)));
    return static_cast<MonoArray*>(array);
}

// Fills an array the script already owns. Length and element size are both verified before
// anything is written, and the exception waits until the end.
void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension, MonoArray* values)
{
    const Mesh* mesh = MeshOrRaise(self);
    ScriptChannelElement element;
    if (!GetScriptChannelElement(channel, asColor32, dimension, false, element))
        return;
    MeshScriptCheck check;
    const uint32_t length = GetManagedArrayLength(values);
    // An array longer than the vertex count is accepted. With 100 vertices, an array of 80 fails
    // and the message gets 80 and 100.
    if (length < mesh->GetVertexCount())
        check.Fail(kChannelArrayTooShortMessage, length, mesh->GetVertexCount());
    else if (values != nullptr && ArrayElementSize(values) != int32_t(element.bytes))
        check.Fail(kChannelArrayElementMessage, ArrayElementSize(values), channel, element.bytes);
    else if (mesh->GetVertexCount() != 0)
        ReadChannelForScript(*mesh, channel, element, GetManagedArrayElementAddress(values, 0, int(element.bytes)));
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

// Writes a channel from the script's array. A null array skips both tests and is passed on as a
// null pointer with a count of 0, whatever count the script gave.
void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension, MonoArray* values, int32_t count)
{
    Mesh* mesh = MeshOrRaise(self);
    ScriptChannelElement element;
    // The fourth argument is true here and false in the two reading calls.
    if (!GetScriptChannelElement(channel, asColor32, dimension, true, element))
        return;
    MeshScriptCheck check;
    const uint32_t length = GetManagedArrayLength(values);
    // The sign is tested before the cast to unsigned. For an array of 4, a count of 4 or 0 passes,
    // while 5 and -1 fail.
    if (values != nullptr && (count < 0 || uint32_t(count) > length))
        check.Fail(kChannelCountOutOfRangeMessage, count, length);
    else if (values != nullptr && ArrayElementSize(values) != int32_t(element.bytes))
        check.Fail(kChannelArrayElementMessage, ArrayElementSize(values), channel, element.bytes);
    else
        WriteChannelFromScript(*mesh, channel, element, values != nullptr ? GetManagedArrayElementAddress(values, 0, int(element.bytes)) : nullptr,
            values != nullptr ? uint32_t(count) : 0);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

void Mesh_SetTrianglesImpl(MonoObject* self, MonoArray* triangles, int32_t subMesh, bool calculateBounds, int32_t baseVertex)
{
    // A negative sub-mesh is far past the last one: the mesh reports it as out of bounds.
    Mesh* mesh = MeshOrRaise(self);
    // The signed indices are handed over as unsigned values of the same size. A sub-mesh of -1
    // becomes 4,294,967,295, and a negative base vertex is converted in the same way.
    mesh->SetIndices(ElementsOf<uint32_t>(triangles), GetManagedArrayLength(triangles), uint32_t(subMesh), kPrimitiveTriangles, calculateBounds,
        uint32_t(baseVertex));
}

void Mesh_RecalculateBounds(MonoObject* self)
{
    MeshOrRaise(self)->RecalculateBounds();
}

void Mesh_RecalculateNormalsImpl(MonoObject* self)
{
    MeshOrRaise(self)->RecalculateNormals();
}

void Mesh_RecalculateTangentsImpl(MonoObject* self)
{
    MeshOrRaise(self)->RecalculateTangents();
}

void Mesh_UploadMeshDataImpl(MonoObject* self, bool markNoLongerReadable)
{
    MeshOrRaise(self)->UploadMeshData(markNoLongerReadable);
}

void Mesh_ClearImpl(MonoObject* self, bool keepVertexLayout)
{
    MeshOrRaise(self)->Clear(keepVertexLayout);
}

// Each shape is one channel however many frames it has; the frames are counted per channel by
// GetBlendShapeFrameCount.
int32_t Mesh_get_blendShapeCount(MonoObject* self)
{
    return int32_t(MeshOrRaise(self)->GetBlendShapeData().channels.size());
}

// Uses the writing accessor, whereas the calls that only read shapes use GetBlendShapeData.
void Mesh_ClearBlendShapes(MonoObject* self)
{
    MeshOrRaise(self)->GetBlendShapeDataForWriting().Clear();
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, ScriptingStringPtr name)
{
    Mesh* mesh = MeshOrRaise(self);
    // The temporary string lives until the end of the full expression, so its characters stay
    // valid for the whole search.
    return mesh->GetBlendShapeData().GetShapeIndex(ManagedStringToString(name).c_str());
}

ScriptingStringPtr Mesh_GetBlendShapeName(MonoObject* self, int32_t shapeIndex)
{
    const BlendShapeData& data = MeshOrRaise(self)->GetBlendShapeData();
    // The check returns null when the index is fine and otherwise the message to raise. It must
    // run before the name is fetched.
    if (const char* error = CheckBlendShapeIndex(data, shapeIndex))
        RaiseArgumentException("%s", error);
    return NewManagedString(data.GetShapeName(shapeIndex));
}

int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shapeIndex)
{
    const BlendShapeData& data = MeshOrRaise(self)->GetBlendShapeData();
    if (const char* error = CheckBlendShapeIndex(data, shapeIndex))
        RaiseArgumentException("%s", error);
    // The index check comes before this cast, because a negative index converted to size_t would
    // lie far past the last channel.
    return data.channels[size_t(shapeIndex)].frameCount;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shapeIndex, int32_t frameIndex)
{
    float weight = 0.0f;
    // Two results come back: the message or null as the return value, and the weight through the
    // last argument.
    if (const char* error = GetBlendShapeFrameWeight(MeshOrRaise(self)->GetBlendShapeData(), shapeIndex, frameIndex, weight))
        RaiseArgumentException("%s", error);
    return weight;
}

void Mesh_GetBlendShapeFrameVertices(
    MonoObject* self, int32_t shapeIndex, int32_t frameIndex, MonoArray* deltaVertices, MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh* mesh = MeshOrRaise(self);
    // Vertices, normals and tangents each carry their own length, so the mesh can judge every
    // output array for itself. It writes into the managed arrays directly.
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
        // The converted name may own memory, so it lives in an inner scope and is gone before the
        // raise. The error is kept outside and therefore must not point into the name.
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
    // Copies the skin records byte for byte, so BoneWeights4 must match the managed struct.
    // Changes the script makes to the array reach the mesh only through set_boneWeights.
    return NewArrayOf(GetCoreScriptingClasses().boneWeight, skin.data(), uint32_t(skin.size()));
}

void Mesh_GetBoneWeightsNonAllocImpl(MonoObject* self, MonoArray* weights)
{
    MeshScriptCheck check;
    // Fills the script's own array instead of allocating one; the array's length goes along so
    // that the helper can test it.
    CopyBoneWeights(*MeshOrRaise(self), ElementsOf<BoneWeights4>(weights), GetManagedArrayLength(weights), check);
    if (check.failed)
        RaiseArgumentException("%s", check.message);
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    Mesh* mesh = MeshOrRaise(self);
    const uint32_t count = GetManagedArrayLength(weights);
    // An empty array is passed as a null pointer with a count of 0, so the mesh sees no elements
    // pointer when there is nothing to read.
    mesh->SetBoneWeights(count != 0 ? ElementsOf<BoneWeights4>(weights) : nullptr, count);
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    const Mesh* mesh = MeshOrRaise(self);
    const auto& poses = mesh->GetSharedData().bindPoses;
    // Like the bone weights, the poses are copied unconverted into a new array, and a mesh without
    // poses gives an empty one.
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
    // The same rule as for bone weights: a count of 0 always comes with a null pointer.
    mesh->SetBindposes(count != 0 ? ElementsOf<Matrix4x4f>(poses) : nullptr, count);
}

namespace
{
// The raw records of a managed array of combining instances; the array's element size is the
// record size the native side reads.
const uint8_t* CombineRecordsOf(MonoArray* instances, CombineInstanceRecordKind kind, size_t& count)
{
    // A null array raises, while an empty one is allowed and yields a count of 0 with null
    // records.
    if (instances == nullptr)
        RaiseArgumentNullException("combine");
    count = GetManagedArrayLength(instances);
    // The record size depends on the kind, so the kind must belong to the managed struct of the
    // calling function; another one would make the native side step through the array with the
    // wrong stride.
    return count != 0 ? static_cast<const uint8_t*>(GetManagedArrayElementAddress(instances, 0, int(GetCombineInstanceRecordSize(kind))))
                      : nullptr;
}
}

void Mesh_CombineMeshesImpl(MonoObject* self, MonoArray* instances, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    // The destination is checked before the instances, so a missing mesh is reported even when the
    // array is null too.
    Mesh* mesh = MeshOrRaise(self);
    size_t count = 0;
    const uint8_t* records = CombineRecordsOf(instances, kCombineMeshesRecord, count);
    CombineMeshesFromRecords(*mesh, records, count, mergeSubMeshes, useMatrices, hasLightmapData);
}

MonoObject* StaticBatchingHelper_InternalCombineVertices(MonoArray* instances, ScriptingStringPtr meshName)
{
    size_t count = 0;
    // A null array raises here, before the name is converted, so no temporary string is alive at
    // that moment.
    const uint8_t* records = CombineRecordsOf(instances, kStaticBatchVerticesRecord, count);
    // The converted name lasts until the call has returned. A null result is passed to the script
    // as null.
    Mesh* combined = StaticBatchCombineVertices(records, count, ManagedStringToString(meshName).c_str());
    return combined != nullptr ? GetOrCreateScriptingWrapper(combined) : nullptr;
}

void StaticBatchingHelper_InternalCombineIndices(MonoArray* instances, MonoObject* combinedMesh)
{
    // The combined mesh is checked first, then the records are read with the record kind for
    // indices, not the one used for vertices.
    Mesh* mesh = MeshOrRaise(combinedMesh);
    size_t count = 0;
    const uint8_t* records = CombineRecordsOf(instances, kStaticBatchIndicesRecord, count);
    StaticBatchCombineIndices(records, count, *mesh);
}

// The filter's shared mesh is any stored reference that names a mesh; its own mesh is made on
// first use.
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self) { return Mesh_FromInstanceID(NativeOrRaise<MeshFilter>(self)->GetSharedMesh()); }
// The filter stores an instance id rather than a pointer, and the getter resolves it again through
// Mesh_FromInstanceID.
void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    NativeOrRaise<MeshFilter>(self)->SetSharedMesh(InstanceIDOfManaged(mesh, kTypeRecordMesh));
}
MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    Mesh* own = NativeOrRaise<MeshFilter>(self)->GetInstantiatedMesh();
    return own != nullptr ? GetOrCreateScriptingWrapper(own) : nullptr;
}
// The filter is resolved first, so a missing filter raises whatever mesh is given. A null mesh or
// an object of another class is handed to the filter as null.
void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
{
    MeshFilter* filter = NativeOrRaise<MeshFilter>(self);
    Object* object = mesh != nullptr ? GetNativeObjectOfWrapper(mesh) : nullptr;
    filter->SetInstantiatedMesh(object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr);
}

MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    Mesh* mesh = NativeOrRaise<MeshRenderer>(self)->GetAdditionalVertexStreams();
    return mesh != nullptr ? GetOrCreateScriptingWrapper(mesh) : nullptr;
}
// Follows MeshFilter_set_mesh: only an object that passes the class test is cast, anything else is
// handed over as null.
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    MeshRenderer* renderer = NativeOrRaise<MeshRenderer>(self);
    Object* object = mesh != nullptr ? GetNativeObjectOfWrapper(mesh) : nullptr;
    renderer->SetAdditionalVertexStreams(object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr);
}

namespace
{
// Both mesh tables are expanded from this list, which keeps names and functions in the same order.
// A new call needs a function Mesh_ followed by the entry's name.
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
    X(GetVerticesImpl) \
    X(SetVerticesImpl) \
    X(get_isReadable) \
    X(GetNormalsImpl) \
    X(SetNormalsImpl) \
    X(GetTangentsImpl) \
    X(SetTangentsImpl) \
    X(GetColorsImpl) \
    X(SetColorsImpl) \
    X(GetColors32Impl) \
    X(SetColors32Impl) \
    X(GetUVImpl) \
    X(SetUVImpl) \
    X(GetTrianglesImpl) \
    X(GetIndicesImpl) \
    X(GetTrianglesNonAllocImpl) \
    X(GetIndicesNonAllocImpl) \
    X(SetIndicesImpl) \
    X(GetAllocArrayFromChannelImpl) \
    X(GetArrayFromChannelImpl) \
    X(SetArrayForChannelImpl) \
    X(SetTrianglesImpl) \
    X(RecalculateBounds) \
    X(RecalculateNormalsImpl) \
    X(RecalculateTangentsImpl) \
    X(UploadMeshDataImpl) \
    X(ClearImpl) \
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
    X(set_bindposes) \
    X(CombineMeshesImpl)

// X(HasChannel) becomes "KavriEngine.Mesh::HasChannel", and the next macro turns the same entry
// into the address of Mesh_HasChannel.
#define KAVRI_MESH_CALL_NAME(call) "KavriEngine.Mesh::" #call,
#define KAVRI_MESH_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Mesh_##call),
const char* const kMeshNames[] = {KAVRI_MESH_CALLS(KAVRI_MESH_CALL_NAME) nullptr};
const void* const kMeshFunctions[] = {KAVRI_MESH_CALLS(KAVRI_MESH_CALL_FUNCTION)};
#undef KAVRI_MESH_CALL_NAME
#undef KAVRI_MESH_CALL_FUNCTION
#undef KAVRI_MESH_CALLS
// The 57 calls give 58 names, the last being the null terminator, against 57 functions.
static_assert(sizeof(kMeshNames) / sizeof(kMeshNames[0]) == sizeof(kMeshFunctions) / sizeof(kMeshFunctions[0]) + 1);

// Written by hand, so each name must stand at the same position as its function in the table
// below. Both components share the table.
const char* const kMeshFilterNames[] = {"KavriEngine.MeshFilter::get_sharedMesh", "KavriEngine.MeshFilter::set_sharedMesh",
    "KavriEngine.MeshFilter::get_mesh", "KavriEngine.MeshFilter::set_mesh", "KavriEngine.MeshRenderer::get_additionalVertexStreams",
    "KavriEngine.MeshRenderer::set_additionalVertexStreams", nullptr};
const void* const kMeshFilterFunctions[] = {reinterpret_cast<const void*>(&MeshFilter_get_sharedMesh),
    reinterpret_cast<const void*>(&MeshFilter_set_sharedMesh), reinterpret_cast<const void*>(&MeshFilter_get_mesh),
    reinterpret_cast<const void*>(&MeshFilter_set_mesh), reinterpret_cast<const void*>(&MeshRenderer_get_additionalVertexStreams),
    reinterpret_cast<const void*>(&MeshRenderer_set_additionalVertexStreams)};
// Compares only the counts, 7 names with the terminator and 6 functions. Two swapped entries would
// still compile and bind the wrong functions.
static_assert(sizeof(kMeshFilterNames) / sizeof(kMeshFilterNames[0]) == sizeof(kMeshFilterFunctions) / sizeof(kMeshFilterFunctions[0]) + 1);

// Also paired by position: a new entry goes at the same place in both tables, before the null in
// this one.
const char* const kStaticBatchingNames[] = {"KavriEngine.StaticBatchingHelper::InternalCombineVertices",
    "KavriEngine.StaticBatchingHelper::InternalCombineIndices", nullptr};
const void* const kStaticBatchingFunctions[] = {reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineVertices),
    reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineIndices)};

// Runs during static initialization: the comma expression stores RegisterMeshBindings as the
// registrar of the mesh renderer group and then yields true for the variable. The calls themselves
// are registered only when that registrar is run.
const bool s_MeshBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsMeshRenderer, RegisterMeshBindings), true);
}

void RegisterMeshBindings()
{
    (void)s_MeshBindingsInstalled;
    // Each table is passed as a name and function pair; mixing the arrays of two tables would bind
    // names to the wrong functions.
    RegisterBindingTable(kMeshNames, kMeshFunctions);
    RegisterBindingTable(kStaticBatchingNames, kStaticBatchingFunctions);
    RegisterBindingTable(kMeshFilterNames, kMeshFilterFunctions);
    // The renderer calls have their own registrar, and running it here makes them part of the same
    // group.
    RegisterRendererBindings();
}
