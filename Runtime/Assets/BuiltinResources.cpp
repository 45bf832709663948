// The built-in resource table: the fixed list of the default resource file's assets, its order,
// the name-and-class search and the lookup that loads the object.
#include "Runtime/Assets/BuiltinResources.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Combined with each row's local id to get the instance id, so it must be set on the table
    // before rows are added.
    const char kBuiltinResourcePath[] = "Library/kavri default resources";
    // Looked up before registration (the splash screen needs it early).
    const char kEarlyResourceName[] = "Soft.psd";

    // Owned here: made by CreateBuiltinResources, released and set back to null by
    // DestroyBuiltinResources.
    BuiltinResources* s_BuiltinResources = nullptr;

    // The fixed part of an entry. The instance id is missing because the store hands it out only
    // when RegisterBuiltinResources adds the row.
    struct BuiltinRow
    {
        int64_t localID;
        const char* name;
        // Only the record's address is used in the list; its persistent type id is read later,
        // when sorting and searching.
        const TypeRecord* type;
    };

    // In registration order; the ids are fixed by the resource file.
    const BuiltinRow kBuiltinRows[] = {
        {17, "Internal-ErrorShader.shader", &kTypeRecordShader},
        {68, "Internal-Clear.shader", &kTypeRecordShader},
        {69, "Internal-Colored.shader", &kTypeRecordShader},
        {10001, "Soft.psd", &kTypeRecordTexture2D},
        {10100, "Arial.ttf", &kTypeRecordMaterial},
        {10101, "Font.shader", &kTypeRecordShader},
        {10102, "Arial.ttf", &kTypeRecordFont},
        {10103, "Arial.ttf", &kTypeRecordTexture2D},
        {10202, "Cube.fbx", &kTypeRecordMesh},
        {10206, "New-Cylinder.fbx", &kTypeRecordMesh},
        {10207, "New-Sphere.fbx", &kTypeRecordMesh},
        {10208, "New-Capsule.fbx", &kTypeRecordMesh},
        {10209, "New-Plane.fbx", &kTypeRecordMesh},
        {10210, "Quad.fbx", &kTypeRecordMesh},
        {10211, "icosphere.fbx", &kTypeRecordMesh},
        {10212, "icosahedron.fbx", &kTypeRecordMesh},
        {10213, "pyramid.fbx", &kTypeRecordMesh},
        {10200, "Sphere.fbx", &kTypeRecordMesh},
        {10203, "Cylinder.fbx", &kTypeRecordMesh},
        {10204, "Plane.fbx", &kTypeRecordMesh},
        {10205, "Capsule.fbx", &kTypeRecordMesh},
        {10401, "EscToExit_back.png", &kTypeRecordTexture2D},
        {10402, "EscToExit_text.png", &kTypeRecordTexture2D},
        {10411, "WarningSign.psd", &kTypeRecordTexture2D},
        {10403, "KavriSplash-cube.png", &kTypeRecordTexture2D},
        {10404, "KavriSplash-cube.png", &kTypeRecordSprite},
        {11000, "GameSkin/GameSkin.guiskin", &kTypeRecordMonoBehaviour},
        {11001, "GameSkin/box.png", &kTypeRecordTexture2D},
        {11002, "GameSkin/button active.png", &kTypeRecordTexture2D},
        {11003, "GameSkin/button hover.png", &kTypeRecordTexture2D},
        {11004, "GameSkin/button on hover.png", &kTypeRecordTexture2D},
        {11005, "GameSkin/button on.png", &kTypeRecordTexture2D},
        {11006, "GameSkin/button.png", &kTypeRecordTexture2D},
        {11007, "GameSkin/horizontal scrollbar thumb.png", &kTypeRecordTexture2D},
        {11008, "GameSkin/horizontal scrollbar.png", &kTypeRecordTexture2D},
        {11009, "GameSkin/horizontalslider.png", &kTypeRecordTexture2D},
        {11010, "GameSkin/slider thumb active.png", &kTypeRecordTexture2D},
        {11011, "GameSkin/slider thumb.png", &kTypeRecordTexture2D},
        {11012, "GameSkin/slidert humb hover.png", &kTypeRecordTexture2D},
        {11013, "GameSkin/toggle active.png", &kTypeRecordTexture2D},
        {11014, "GameSkin/toggle hover.png", &kTypeRecordTexture2D},
        {11015, "GameSkin/toggle on hover.png", &kTypeRecordTexture2D},
        {11016, "GameSkin/toggle on.png", &kTypeRecordTexture2D},
        {11017, "GameSkin/toggle on active.png", &kTypeRecordTexture2D},
        {11018, "GameSkin/toggle.png", &kTypeRecordTexture2D},
        {11019, "GameSkin/vertical scrollbar thumb.png", &kTypeRecordTexture2D},
        {11020, "GameSkin/vertical scrollbar.png", &kTypeRecordTexture2D},
        {11021, "GameSkin/verticalslider.png", &kTypeRecordTexture2D},
        {11022, "GameSkin/window on.png", &kTypeRecordTexture2D},
        {11023, "GameSkin/window.png", &kTypeRecordTexture2D},
        {11024, "GameSkin/textfield.png", &kTypeRecordTexture2D},
        {11025, "GameSkin/textfield on.png", &kTypeRecordTexture2D},
        {11026, "GameSkin/textfield hover.png", &kTypeRecordTexture2D},
        {11981, "VisualContainerAsset", &kTypeRecordMonoScript},
        {11982, "IMGUIContainerAsset", &kTypeRecordMonoScript},
        {11983, "ButtonAsset", &kTypeRecordMonoScript},
        {11984, "ImageAsset", &kTypeRecordMonoScript},
        {11985, "LabelAsset", &kTypeRecordMonoScript},
        {11986, "PanelAsset", &kTypeRecordMonoScript},
        {11987, "RepeatButtonAsset", &kTypeRecordMonoScript},
        {11988, "ScrollerAsset", &kTypeRecordMonoScript},
        {11989, "ScrollerButtonAsset", &kTypeRecordMonoScript},
        {11990, "ScrollViewAsset", &kTypeRecordMonoScript},
        {11991, "SliderAsset", &kTypeRecordMonoScript},
        {11992, "TextFieldAsset", &kTypeRecordMonoScript},
        {11993, "ToggleAsset", &kTypeRecordMonoScript},
        {11994, "TemplateAsset", &kTypeRecordMonoScript},
        {11996, "VisualTreeAsset", &kTypeRecordMonoScript},
        {11997, "StyleSheet", &kTypeRecordMonoScript},
        {11998, "DeveloperConsole", &kTypeRecordMonoScript},
        {12001, "GUISkin", &kTypeRecordMonoScript},
        {15000, "VR/KavriSplash-HolographicTrackingLoss.png", &kTypeRecordTexture2D},
        {13312, "Tile", &kTypeRecordMonoScript},
        {13313, "TileBase", &kTypeRecordMonoScript},
        {17000, "internalskinning.compute", &kTypeRecordComputeShader},
    };

    // Name first; at an equal name the classless entry, then ascending persistent type id.
    bool EntryLess(const BuiltinResources::Entry& a, const BuiltinResources::Entry& b)
    {
        const int byName = strcmp(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        // Two classless entries of one name compare as equal, false both ways round, as std::sort
        // requires of its ordering.
        if (a.type == nullptr || b.type == nullptr)
            return a.type == nullptr && b.type != nullptr;
        return a.type->persistentTypeID < b.type->persistentTypeID;
    }

    // The object when it is in memory; never loads (FindObjectByInstanceID would).
    Object* FindInInstanceIDMap(int32_t instanceID)
    {
        // Id 0 is what FindInstanceID returns for no match, so it is never looked up. Without a
        // map the answer is null as well.
        InstanceIDMap* map = GetInstanceIDMap();
        InstanceIDMap::Slot* slot = map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
        return slot != nullptr ? slot->value : nullptr;
    }

    // Adapts the function to the callback signature; the argument is ignored. If something used
    // the table earlier, the call finds it already made and changes nothing.
    void InitializeBuiltinResources(void*) { CreateBuiltinResources(); }
    void CleanupBuiltinResources(void*) { DestroyBuiltinResources(); }

    RegisterRuntimeInitializeAndCleanup s_BuiltinResourcesRegistration(InitializeBuiltinResources, CleanupBuiltinResources, 0);
}

// Starts empty and not ready, so until registration FindBuiltinResource turns down every name but
// the early one.
BuiltinResources::BuiltinResources()
    : m_Entries(kMemResource)
    , m_ResourcePath(kMemResource)
    , m_Ready(false)
{
}

void BuiltinResources::SetResourcePath(const char* path)
{
    // Affects only entries added from now on, since earlier ones keep the instance id they were
    // given under the old path.
    m_ResourcePath = EngineString(path, kMemResource);
}

int32_t BuiltinResources::AddEntry(int64_t localID, const char* name, const TypeRecord* type)
{
    const int32_t instanceID = GetPersistentStore().InstanceIDForPathAndLocalID(m_ResourcePath, localID);
    // Appending breaks the sort order, so SortEntries must run before the next FindInstanceID. The
    // entry keeps the name pointer itself, so the text must outlive the table.
    m_Entries.push_back(Entry{name, type, localID, instanceID});
    return instanceID;
}

void BuiltinResources::SortEntries()
{
    std::sort(m_Entries.begin(), m_Entries.end(), EntryLess);
}

int32_t BuiltinResources::FindInstanceID(const TypeRecord* type, const char* name) const
{
    // Entries of one name are compared by class here rather than through the sort: a module's
    // class may get its persistent id after the table was sorted.
    const Entry key{name, type, 0, 0};
    // Finds the first entry of the name by binary search, which holds because the sort puts name
    // before class. The comparison reads nothing but the name, so the other fields of the key
    // don't matter.
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
        [](const Entry& entry, const Entry& wanted) { return strcmp(entry.name, wanted.name) < 0; });
    // Walks all entries that share the name. KavriSplash-cube.png, for example, is listed as a
    // texture with local id 10403 and as a sprite with 10404, and the class picks between them.
    for (; found != m_Entries.end() && strcmp(found->name, name) == 0; ++found)
    {
        // The class must match exactly by persistent id, so asking for a base class doesn't find
        // an entry of a derived one. A null type matches only a classless entry, and kBuiltinRows
        // has none.
        if (type == nullptr ? found->type == nullptr : found->type != nullptr && found->type->persistentTypeID == type->persistentTypeID)
            return found->instanceID;
    }
    return 0;
}

void BuiltinResources::UnloadAll()
{
    for (const Entry& entry : m_Entries)
    {
        // Looks only at objects in memory, so nothing is loaded just to be deleted.
        if (Object* object = FindInInstanceIDMap(entry.instanceID))
            DeleteObject(object);
    }
    // Cleared after the loop, which needs the ids. The path and the ready flag stay, so later
    // lookups report an error until entries are added again.
    m_Entries.clear();
}

void CreateBuiltinResources()
{
    // Makes the call repeatable: the initialise callback and the first use may come in either
    // order and share one table.
    if (s_BuiltinResources == nullptr)
        s_BuiltinResources = KAVRI_NEW(BuiltinResources, kMemResource)();
}

void DestroyBuiltinResources()
{
    // Frees the table but not the resources loaded through it; deleting those is the work of
    // UnloadAll, which needs the entries and so has to run first.
    if (s_BuiltinResources != nullptr)
        KAVRI_DELETE(s_BuiltinResources, kMemResource);
    // Lets a later GetBuiltinResources make a new, empty table instead of returning a dangling
    // one.
    s_BuiltinResources = nullptr;
}

BuiltinResources& GetBuiltinResources()
{
    CreateBuiltinResources();
    return *s_BuiltinResources;
}

void RegisterBuiltinResources()
{
    // Rows are appended without clearing the table, so running this again without UnloadAll in
    // between would list every row twice.
    BuiltinResources& table = GetBuiltinResources();
    // Has to come before the loop, because AddEntry asks the store for an id under the current
    // path.
    table.SetResourcePath(kBuiltinResourcePath);
    table.SetReady(true);
    for (const BuiltinRow& row : kBuiltinRows)
        table.AddEntry(row.localID, row.name, row.type);
    // One sort after the last row is enough, as nothing is searched while the rows are being
    // added.
    table.SortEntries();
}

Object* FindBuiltinResource(BuiltinResources& table, const TypeRecord* type, const EngineString& name)
{
    // Before registration other names give null without an error, so an early caller can simply
    // try again later. The early name goes on to the normal search and succeeds only if an entry
    // for it was already added.
    if (!table.IsReady() && name != kEarlyResourceName)
        return nullptr;
    const int32_t instanceID = table.FindInstanceID(type, name.c_str());
    if (instanceID != 0)
    {
        // An object already in memory is returned as it is; the load runs only when the map has
        // none.
        Object* object = FindInInstanceIDMap(instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        // Checks the real object, since the entry only states which class is expected. Without a
        // type any object is accepted; one of the wrong class falls through to the error.
        if (object != nullptr && (type == nullptr || object->IsDerivedFrom(type)))
            return object;
    }
    // One message covers three failures: no entry with this name and class, an object that didn't
    // load, and an object of another class.
    EngineString message("The resource ", kMemTempAlloc);
    message += name;
    message += " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

// Primitive creation finds its meshes in the one table (Runtime/Scene/Primitives.h).
static Object* FindInBuiltinResources(const TypeRecord* type, const EngineString& name)
{
    // Goes through the accessor rather than the pointer, so a call before initialisation gets an
    // empty table instead of a null one.
    return FindBuiltinResource(GetBuiltinResources(), type, name);
}
// The comma expression installs the provider while statics are initialised and then yields true,
// giving the constant its value. Installing doesn't touch the table, which is made only when the
// provider is called or the runtime initialises.
static const bool s_BuiltinResourceProviderInstalled = (SetBuiltinResourceProvider(FindInBuiltinResources), true);
