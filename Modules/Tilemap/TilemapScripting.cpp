// The tile callbacks: each resolves the tile asset, finds its managed method, binds the shared
// ITilemap to the calling tilemap and runs the method; a thrown exception is logged by the call
// and once more with the tile's prefix and the asset as context. Every out record is written only
// after the method returned.
#include "Modules/Tilemap/TilemapScripting.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"

#include <new>

namespace
{
// Assembly and namespace under which BuildTilemapScriptingClasses looks up every managed class and
// method.
const char kAssembly[] = "KavriEngine.TilemapModule.dll";
const char kNamespace[] = "KavriEngine.Tilemaps";

// Null until first use and again after a release; GetTilemapScriptingClasses takes null as the
// sign to build.
TilemapScriptingClasses* s_Classes = nullptr;
// Set at each build. CallTileGetTileData refuses to run while it is false, because managed code
// would write through a pointer to a native struct laid out differently.
bool s_TileDataLayoutMatches = false;
// The shared ITilemap: a strong handle keeps it alive while native code holds it.
uint32_t s_ITilemapHandle = 0;

// Null for id 0, for an object that can't be found or loaded, and for one that isn't a
// MonoBehaviour. TileMethod passes the null on, so the callback returns false without a managed
// call.
MonoObject* TileAssetObject(int32_t tileAsset)
{
    if (tileAsset == 0)
        return nullptr;
    Object* object = FindOrLoadObject(tileAsset);
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordMonoBehaviour))
        return nullptr;
    return GetOrCreateScriptingWrapper(object);
}

// The method as the tile's class declares it, below TileBase (RefreshTile: anywhere up to and
// including TileBase).
MonoMethod* TileMethod(MonoObject* tile, const char* name, bool includeTileBase)
{
    const TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
    if (tile == nullptr || classes == nullptr)
        return nullptr;
    // Taken from the object rather than from TileBase, so that the search starts at the tile's
    // most derived class and finds its override.
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(tile);
    if (includeTileBase)
        return FindManagedMethodInClassByName(klass, name);
    // A tile that doesn't override the method yields null here, which spares the call into the
    // managed side.
    return FindManagedMethodInHierarchy(name, klass, classes->tileBaseClass);
}

// A null reference becomes id 0, the empty PPtr, so a tile may leave its sprite or game object
// unset.
int32_t InstanceIDOf(MonoObject* managed) { return managed != nullptr ? GetInstanceIDOfManagedObject(managed) : 0; }

// The return value says whether the method finished without an exception; what the method itself
// returned goes to boolResult. Pass null there for a method without a bool result.
bool Run(ManagedCall& call, int32_t tileAsset, const char* prefix, bool* boolResult)
{
    MonoObject* exception = nullptr;
    if (boolResult != nullptr)
        *boolResult = call.InvokeBool(&exception);
    else
        call.Invoke(&exception);
    if (exception == nullptr)
        return true;
    LogManagedException(exception, tileAsset, prefix, true);
    return false;
}

// Adds the two arguments all four callbacks begin with, position then ITilemap; callers append
// their own after these. The call keeps a pointer to positionCopy, so the copy must live in the
// caller's frame until Run is done; a local here would be gone by then.
ManagedCall PrepareTileCall(MonoObject* tile, MonoMethod* method, const int3_storage& position, Tilemap& tilemap, int3_storage& positionCopy)
{
    ManagedCall call = ManagedCall::PrepareOnObject(tile, method);
    positionCopy = position;
    call.AddStructPointer(&positionCopy);
    // Fetching the instance for each call also binds it to this tilemap, which matters because one
    // ITilemap serves all tilemaps.
    call.AddObject(GetITilemapInstance(tilemap));
    return call;
}

// Filled by position, so the order must follow the members of TilemapTileCallbacks.
const TilemapTileCallbacks kManagedCallbacks = {CallTileRefreshTile, CallTileGetTileData, CallTileStartUp, CallTileGetTileAnimationData};
}

// Compares the managed TileData with ScriptingTileData, first by size and then field by field, and
// logs the first difference. The result decides whether GetTileData may be called at all.
bool CheckTileDataLayout(MonoClass* tileDataClass)
{
    if (tileDataClass == nullptr)
        return false;
    // A value type's instance carries the object header before its fields.
    const int32_t header = int32_t(2 * sizeof(void*));
    // With 8-byte pointers the header is 16 bytes, so the managed instance must be exactly 16
    // bytes larger than the native struct.
    const int32_t size = GetManagedClassInstanceSize(tileDataClass) - header;
    if (size != int32_t(sizeof(ScriptingTileData)))
    {
        ErrorString(Format("The managed TileData is %d bytes, the engine expects %d.", size, int32_t(sizeof(ScriptingTileData))).c_str());
        return false;
    }
    struct Field
    {
        const char* name;
        size_t offset;
    } const fields[] = {
        {"m_Sprite", offsetof(ScriptingTileData, sprite)},
        {"m_Color", offsetof(ScriptingTileData, color)},
        {"m_Transform", offsetof(ScriptingTileData, transform)},
        {"m_GameObject", offsetof(ScriptingTileData, gameObject)},
        {"m_Flags", offsetof(ScriptingTileData, flags)},
        {"m_ColliderType", offsetof(ScriptingTileData, colliderType)},
    };
    // Equal size isn't enough: if m_Sprite and m_GameObject, both references, changed places, the
    // size would stay the same and each would be read as the other.
    for (const Field& field : fields)
    {
        MonoClassField* found = g_MonoFunctions.mono_class_get_field_from_name(tileDataClass, field.name);
        // Managed offsets count from the start of the object, so with a 16-byte header m_Sprite at
        // 16 becomes 0. A missing field gives -1, which matches no native offset and is reported
        // as a mismatch.
        const int32_t offset = found != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(found)) - header : -1;
        if (offset != int32_t(field.offset))
        {
            ErrorString(Format("The managed TileData field %s lies at %d, the engine expects %d.", field.name, offset, int32_t(field.offset)).c_str());
            return false;
        }
    }
    return true;
}

// Serves both the first use and an assembly reload. The storage is allocated if there is none; the
// members are looked up afresh each time, since pointers into unloaded assemblies are no longer
// valid.
void BuildTilemapScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(TilemapScriptingClasses), 16);
        // s_Classes stays null, and the callers that test for it then make no managed call.
        if (memory == nullptr)
            return;
        s_Classes = new (memory) TilemapScriptingClasses{};
    }
    TilemapScriptingClasses& c = *s_Classes;
    c.itilemapClass = FindManagedClassOrLogError(kAssembly, kNamespace, "ITilemap");
    c.itilemapCreateInstance = FindManagedMethodOrLogError(kAssembly, kNamespace, "ITilemap", "CreateInstance");
    c.tileClass = FindManagedClassOrLogError(kAssembly, kNamespace, "Tile");
    c.tileAnimationDataClass = FindManagedClassOrLogError(kAssembly, kNamespace, "TileAnimationData");
    c.tileBaseClass = FindManagedClassOrLogError(kAssembly, kNamespace, "TileBase");
    c.getTileAnimationData = FindManagedMethodOrLogError(kAssembly, kNamespace, "TileBase", "GetTileAnimationData");
    c.startUp = FindManagedMethodOrLogError(kAssembly, kNamespace, "TileBase", "StartUp");
    c.getTileData = FindManagedMethodOrLogError(kAssembly, kNamespace, "TileBase", "GetTileData");
    c.refreshTile = FindManagedMethodOrLogError(kAssembly, kNamespace, "TileBase", "RefreshTile");
    c.tileDataClass = FindManagedClassOrLogError(kAssembly, kNamespace, "TileData");
    // Checked once per build, so that each GetTileData call costs a single bool test.
    s_TileDataLayoutMatches = CheckTileDataLayout(c.tileDataClass);
}

void ReleaseTilemapScriptingClasses()
{
    // The instance belongs to the assemblies going away.
    ClearITilemapInstance();
    if (s_Classes == nullptr)
        return;
    // The object was made by placement new in memory from the engine's allocator, so its
    // destructor is called by hand and the memory goes back under the same label.
    s_Classes->~TilemapScriptingClasses();
    KAVRI_FREE(kMemScriptManager, s_Classes);
    // Without this the getter would hand out freed memory and the next build would write into it.
    s_Classes = nullptr;
}

// Builds the classes on demand and registers the build and release pair for assembly reloads.
// Callers must test for null, which is what a failed allocation leaves.
const TilemapScriptingClasses* GetTilemapScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildTilemapScriptingClasses();
        RegisterAssemblyReloadCallbacks(BuildTilemapScriptingClasses, ReleaseTilemapScriptingClasses);
    }
    return s_Classes;
}

void ClearITilemapInstance()
{
    // With no free function loaded the handle is just forgotten. Setting it to 0 below makes a
    // second call harmless.
    if (s_ITilemapHandle != 0 && g_MonoFunctions.mono_gchandle_free != nullptr)
        g_MonoFunctions.mono_gchandle_free(s_ITilemapHandle);
    s_ITilemapHandle = 0;
}

// Returns the one shared ITilemap, created on first need and pointed at the given tilemap on every
// call. Null if the class or its CreateInstance is missing, or if creation threw.
MonoObject* GetITilemapInstance(Tilemap& tilemap)
{
    const TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
    if (classes == nullptr || classes->itilemapClass == nullptr)
        return nullptr;
    MonoObject* instance = s_ITilemapHandle != 0 ? g_MonoFunctions.mono_gchandle_get_target(s_ITilemapHandle) : nullptr;
    if (instance == nullptr)
    {
        MonoMethod* create = FindManagedMethodInClassByName(classes->itilemapClass, "CreateInstance");
        if (create == nullptr)
            return nullptr;
        ManagedCall call = ManagedCall::Prepare(create);
        MonoObject* exception = nullptr;
        instance = call.Invoke(&exception);
        if (instance == nullptr || exception != nullptr)
            return nullptr;
        // Reached with an old handle when its target came back null; that handle is freed before
        // the new one overwrites it.
        ClearITilemapInstance();
        // The 0 asks for an unpinned handle: the object stays alive but the collector may move it,
        // so its address is fetched through the handle each time and not stored.
        s_ITilemapHandle = g_MonoFunctions.mono_gchandle_new(instance, 0);
    }
    // The first instance field is the tilemap; written through the collector's store barrier.
    MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(classes->itilemapClass, "m_Tilemap");
    // The offset already includes the object header and is added straight to the object's address,
    // unlike in CheckTileDataLayout, where the header is taken off to compare with a native
    // struct.
    if (field != nullptr)
        StoreManagedReference(reinterpret_cast<uint8_t*>(instance) + g_MonoFunctions.mono_field_get_offset(field), GetOrCreateScriptingWrapper(&tilemap));
    return instance;
}

bool CallTileRefreshTile(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap)
{
    MonoObject* tile = TileAssetObject(tileAsset);
    // TileBase is included in this search, so a tile without its own RefreshTile still runs the
    // inherited one; the other three callbacks skip such tiles.
    MonoMethod* method = TileMethod(tile, "RefreshTile", true);
    if (method == nullptr)
        return false;
    int3_storage positionCopy;
    ManagedCall call = PrepareTileCall(tile, method, position, tilemap, positionCopy);
    return Run(call, tileAsset, "Error running RefreshTile for previous Tile", nullptr);
}

bool CallTileGetTileData(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, TileData& out)
{
    MonoObject* tile = TileAssetObject(tileAsset);
    MonoMethod* method = TileMethod(tile, "GetTileData", false);
    if (method == nullptr || !s_TileDataLayoutMatches)
        return false;
    int3_storage positionCopy;
    ManagedCall call = PrepareTileCall(tile, method, position, tilemap, positionCopy);
    // White, identity and no objects are what the method finds in the struct, and what remains in
    // any field it doesn't write.
    ScriptingTileData data{nullptr, ColorRGBAf(1, 1, 1, 1), Matrix4x4f::identity, nullptr, 0, 0};
    call.AddStructPointer(&data);
    if (!Run(call, tileAsset, "Error running GetTileData for new Tile", nullptr))
        return false;
    // The managed references are turned into instance ids at once, so no raw managed pointer is
    // kept after the call.
    out.m_Sprite = PPtr<Sprite>(InstanceIDOf(data.sprite));
    out.m_Color = data.color;
    out.m_Transform = data.transform;
    out.m_GameObject = PPtr<GameObject>(InstanceIDOf(data.gameObject));
    out.m_Flags = data.flags;
    out.m_ColliderType = data.colliderType;
    return true;
}

bool CallTileStartUp(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, int32_t gameObject)
{
    MonoObject* tile = TileAssetObject(tileAsset);
    MonoMethod* method = TileMethod(tile, "StartUp", false);
    if (method == nullptr)
        return false;
    int3_storage positionCopy;
    ManagedCall call = PrepareTileCall(tile, method, position, tilemap, positionCopy);
    // Id 0 or an object that no longer exists is passed to StartUp as a null game object; the call
    // is still made.
    Object* instantiated = gameObject != 0 ? FindObjectByInstanceID(gameObject) : nullptr;
    call.AddObject(instantiated != nullptr ? GetOrCreateScriptingWrapper(instantiated) : nullptr);
    // Given so that Run takes the InvokeBool path; the value has no effect, and success here means
    // that StartUp didn't throw.
    bool ignored = false;
    return Run(call, tileAsset, "Error running StartUp for Tile.", &ignored);
}

bool CallTileGetTileAnimationData(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, TileAnimationParams& out)
{
    MonoObject* tile = TileAssetObject(tileAsset);
    MonoMethod* method = TileMethod(tile, "GetTileAnimationData", false);
    if (method == nullptr)
        return false;
    int3_storage positionCopy;
    ManagedCall call = PrepareTileCall(tile, method, position, tilemap, positionCopy);
    ScriptingTileAnimationData data{nullptr, 1.0f, 0.0f};
    call.AddStructPointer(&data);
    bool result = false;
    // Two ways to stop: the method threw, or it returned false to say the tile has no animation.
    // Both leave out as it was.
    if (!Run(call, tileAsset, "Error running GetTileAnimationData for new Tile", &result) || !result)
        return false;
    out.m_AnimatedSprites.clear_dealloc();
    const uint32_t count = GetManagedArrayLength(data.animatedSprites);
    out.m_AnimatedSprites.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The elements are references, so each slot is one pointer wide and holds a MonoObject*. A
        // null slot keeps its place: three elements with an empty middle give three entries, the
        // second with id 0.
        MonoObject* sprite = *static_cast<MonoObject**>(GetManagedArrayElementAddress(data.animatedSprites, i, int(sizeof(void*))));
        out.m_AnimatedSprites[i] = PPtr<Sprite>(InstanceIDOf(sprite));
    }
    out.m_AnimationSpeed = data.animationSpeed;
    out.m_AnimationStartTime = data.animationStartTime;
    return true;
}

// The table is a constant with static lifetime, so the pointer stays valid across assembly reloads
// and must not be freed.
const TilemapTileCallbacks* GetManagedTileCallbacks() { return &kManagedCallbacks; }
