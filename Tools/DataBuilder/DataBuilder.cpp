// The data builder: engine objects made from the description, written file by file through the
// engine's stream writer and type-tree builder, with references made file-relative by a small
// persistent store of our own.
#include "Tools/DataBuilder/DataBuilder.h"

#include "Tools/DataBuilder/BuilderScriptRuntime.h"
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Tools/DataBuilder/DataBuilderAudio.h"
#include "Tools/DataBuilder/DataBuilderPhysics.h"
#include "Tools/DataBuilder/RenderSettingsDescription.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/CachedStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Tools/DataWriter/BillboardShader.h"
#include "Tools/DataWriter/BuiltinFont.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Tools/DataWriter/BuiltinSpotCookie.h"
#include "Tools/DataWriter/CubeFilterShaders.h"
#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/ErrorShader.h"
#include "Tools/DataWriter/LitShader.h"
#include "Tools/DataWriter/UIShaders.h"
#include "Tools/DataWriter/SpriteShaders.h"
#include "Tools/DataWriter/ParticleShader.h"
#include "Tools/DataWriter/UnlitTextureShader.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/SkinningComputeShader.h"
#include "Tools/DataWriter/SkyboxShader.h"
#include "Tools/DataWriter/TransferObjectData.h"
#include "Tools/DataBuilder/BuiltinGUISkin.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
// Where each object goes: its file and local id. References to objects of other files become
// entries of the referring file's external list.
class BuilderStore : public PersistentStore
{
public:
    // Keyed by instance id, and a later placement of the same id replaces the earlier one, so an
    // object has a single home for the rest of the build. Place an object before any file that
    // refers to it is serialized.
    void Place(Object* object, const std::string& file, int64_t localID) { PlaceInstanceID(object->GetInstanceID(), file, localID); }
    // An object written without an engine object of its own (a fixture-built asset), named by an
    // instance id that references to it carry.
    void PlaceInstanceID(int32_t instanceID, const std::string& file, int64_t localID) { m_Places[instanceID] = Place_{file, localID}; }
    // Starts the external list of the file about to be serialized. The places stay, since they
    // hold for the whole build, but external indices are numbered per file and must not carry over
    // from the previous one.
    void BeginFile(const std::string& file)
    {
        m_CurrentFile = file;
        m_Externals.clear();
    }
    // The path at position i is the one references carry as file index i + 1. The list grows while
    // objects are transferred, so it is complete only after the last object of the current file
    // has been written.
    const std::vector<std::string>& GetExternals() const { return m_Externals; }

    // Turns an instance id into the pair stored on disk, adding to the external list as a side
    // effect. If the first foreign reference of a file goes to "globalgamemanagers.assets" it gets
    // index 1, one to "level0" after that gets 2, and a further one to the first file gets 1
    // again.
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override
    {
        auto it = m_Places.find(instanceID);
        // Null references and objects that were not placed both become {0, 0}. No error is raised,
        // so a missing or late placement shows up only as an empty reference in the written file.
        if (instanceID == 0 || it == m_Places.end())
            return FileAndPathID{0, 0};
        // File index 0 stands for the file being written itself. The names are compared as text,
        // so objects of one file must be placed under exactly the string passed to BeginFile.
        if (it->second.file == m_CurrentFile)
            return FileAndPathID{0, it->second.localID};
        // The search keeps a path from being listed twice. Indices already handed out are in
        // written data by now, so entries may only be appended, not reordered or removed.
        for (size_t i = 0; i < m_Externals.size(); ++i)
            if (m_Externals[i] == it->second.file)
                return FileAndPathID{static_cast<int32_t>(i + 1), it->second.localID};
        m_Externals.push_back(it->second.file);
        return FileAndPathID{static_cast<int32_t>(m_Externals.size()), it->second.localID};
    }

private:
    struct Place_
    {
        std::string file;
        int64_t localID;
    };
    // Outlives the single files: a scene written late still finds the places of shaders, scripts
    // and materials recorded earlier.
    std::map<int32_t, Place_> m_Places;
    std::string m_CurrentFile;
    std::vector<std::string> m_Externals;
};

// Installs the builder's store for the duration of a build and puts the previous one back.
class StoreScope
{
public:
    // The previous store is read in the initializer, which runs before the body installs the new
    // one. The scope does not own either store, so both must outlive it.
    explicit StoreScope(PersistentStore* store) : m_Previous(&GetPersistentStore()) { SetPersistentStore(store); }
    ~StoreScope() { SetPersistentStore(m_Previous); }

private:
    PersistentStore* m_Previous;
};

// Every object the build made, deleted at the end with their links cleared first so that no
// destructor follows a pointer to an object already gone.
class BuiltObjects
{
public:
    // Two passes are needed: the first cuts links on all objects while they still exist, the
    // second deletes. Doing both in one loop would let the destructor of one object reach another
    // that the loop had already deleted.
    ~BuiltObjects()
    {
        for (Object* object : m_Objects)
        {
            // The tests are separate rather than an else chain, so a transform that is also a
            // component loses its parent, its children and its game object.
            if (object->IsDerivedFrom(&kTypeRecordTransform))
            {
                Transform* transform = static_cast<Transform*>(object);
                transform->GetChildrenInternal().clear();
                transform->SetParentInternal(nullptr);
            }
            if (object->IsDerivedFrom(&kTypeRecordComponent))
                static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
        }
        // Newest first, the reverse of the order in which the objects were made.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObject(*it);
    }
    // Makes an object, gives it its default state through Reset and takes ownership, so callers
    // keep plain pointers and must not delete them. Returns null when the engine cannot produce
    // the type; nothing is recorded then, and the callers turn the null into their own error text.
    Object* Make(const TypeRecord* type)
    {
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return nullptr;
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    // The cast relies on T::GetTypeRecord() naming T itself. A class that merely inherited the
    // function from its base would get a base object here.
    template<class T>
    T* Make()
    {
        return static_cast<T*>(Make(T::GetTypeRecord()));
    }

private:
    std::vector<Object*> m_Objects;
};

// One data file in the making.
class FileInProgress
{
public:
    // Keeps a reference to the store, which must outlive the file. Several files can be in
    // progress at once, because the store's current file is set only when MakeModel runs.
    FileInProgress(BuilderStore& store, const std::string& name) : m_Store(store), m_Name(name) {}

    // Numbers objects by how many the file already holds, counting from 1. In
    // "globalgamemanagers.assets" the PreloadData is put at 1 by hand, so the first script added
    // after it finds one entry and gets 2.
    int64_t Add(Object* object)
    {
        const int64_t localID = static_cast<int64_t>(m_Objects.size()) + 1;
        AddWithLocalID(object, localID);
        return localID;
    }
    // The caller picks the id and answers for its uniqueness, as duplicates are not detected.
    // Entries are serialized in the order they were added, so add them with rising ids. Placing
    // happens here, before any data is written, which lets objects of one file refer to each other
    // in both directions.
    void AddWithLocalID(Object* object, int64_t localID)
    {
        m_Store.Place(object, m_Name, localID);
        m_Objects.push_back(Entry{object, localID});
    }

    // Type trees and object data through the engine's transfers, in local-id order.
    // The first game object of the file with this name, or null.
    GameObject* FindGameObject(const std::string& name) const
    {
        // The type is compared exactly, which makes the cast valid. Names need not be unique in a
        // scene, and the earliest added object wins.
        for (const Entry& entry : m_Objects)
            if (entry.object->GetType() == &kTypeRecordGameObject && name == static_cast<GameObject*>(entry.object)->GetName())
                return static_cast<GameObject*>(entry.object);
        return nullptr;
    }

    // Serializes the added objects into a model ready for the writer. Type entries are made on
    // first use, each object's data goes through the engine's own transfer, and the external list
    // is collected at the end. References are resolved through the store during this call, so
    // objects in other files must have their places by now.
    SerializedFileModel MakeModel()
    {
        // Must come before the first transfer and before scripts are resolved, since both ask the
        // store for indices relative to this file.
        m_Store.BeginFile(m_Name);
        SerializedFileModel model;
        // Script components store their script's fields, so each script has a type of its own,
        // which names the script.
        std::map<std::pair<int32_t, int32_t>, int32_t> typeIndices;
        for (const Entry& entry : m_Objects)
        {
            const TypeRecord* type = entry.object->GetType();
            // Zero for objects that are not script components. The key below is therefore the
            // class alone for engine types and class plus script for behaviours: two behaviours
            // with different scripts get two type entries, two with the same script share one.
            const int32_t scriptID = type == MonoBehaviour::GetTypeRecord() ? static_cast<MonoBehaviour*>(entry.object)->GetScriptInstanceID() : 0;
            const std::pair<int32_t, int32_t> key(type->persistentTypeID, scriptID);
            auto found = typeIndices.find(key);
            if (found == typeIndices.end())
            {
                SerializedFileTypeEntry typeEntry;
                typeEntry.persistentTypeID = type->persistentTypeID;
                if (scriptID != 0)
                {
                    // Resolving the script can itself add an external, typically the global assets
                    // file that holds the scripts. That is harmless to the numbering, since object
                    // data written later uses the same list.
                    const FileAndPathID script = m_Store.FileAndPathIDFromInstanceID(scriptID);
                    // The index is taken before the push, so it is the position the script is
                    // about to occupy: 0 for the first script of the file, 1 for the second.
                    typeEntry.scriptTypeIndex = static_cast<int16_t>(model.scriptTypes.size());
                    model.scriptTypes.push_back(SerializedFileScriptType{script.fileIndex, script.pathID});
                }
                // The tree is generated from the first object met with this key and then describes
                // the later ones too. Their layout must be the same, which is why scripts with
                // different fields cannot share an entry.
                TypeTree tree(kMemTypeTree);
                GenerateTypeTree(*entry.object, tree, kReadWriteFromSerializedFile);
                typeEntry.typeTree.emplace(std::move(tree));
                model.types.push_back(std::move(typeEntry));
                found = typeIndices.emplace(key, static_cast<int32_t>(model.types.size() - 1)).first;
            }
            SerializedFileObjectEntry object;
            object.localIdentifier = entry.localID;
            object.typeIndex = found->second;
            // A fresh buffer per object, so the stored bytes hold this object alone and start at
            // its own offset 0.
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter cache(&bytes);
            StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
            transfer.GetCachedWriter().Init(cache);
            entry.object->VirtualTransfer(transfer);
            // The writer is cached, so the tail of the data may not be in the buffer until this
            // call. Copying the bytes before it could cut the object short.
            transfer.GetCachedWriter().CompleteWriting();
            object.data.assign(bytes.begin(), bytes.end());
            model.objects.push_back(std::move(object));
        }
        // Read only after the loop, because transferring the objects is what fills the list. The
        // order must be kept, as the data already names files by position.
        for (const std::string& path : m_Store.GetExternals())
        {
            SerializedFileExternal external;
            external.pathName = path;
            model.externals.push_back(external);
        }
        return model;
    }

private:
    struct Entry
    {
        Object* object;
        int64_t localID;
    };
    BuilderStore& m_Store;
    std::string m_Name;
    std::vector<Entry> m_Objects;
};

// Prepares a deliberately broken file by setting overrides on the model, which leaves the objects'
// real data untouched. Returns false when the chosen kind needs a type or an object and the model
// has none. The kind "missing" does not reach this function, as WriteModel deals with it first.
bool ApplyDamage(SerializedFileModel& model, const std::string& kind)
{
    if (kind == "truncated")
        model.faults.truncateAt = 40; // inside the metadata
    else if (kind == "wrong-version")
        model.faults.version = 1000;
    else if (kind == "bad-type-tree")
    {
        if (model.types.empty())
            return false;
        model.types[0].nodeCountOverride = 0x7fffffff;
    }
    else if (kind == "object-past-end")
    {
        if (model.objects.empty())
            return false;
        model.objects[0].byteStartOverride = 0x7ffffff0u;
    }
    return true;
}

// The first entry for the file counts; further ones for the same name are not looked at. Null
// means the file is to be written as it is.
const DataDamage* FindDamage(const GameDescription& description, const std::string& file)
{
    for (const DataDamage& damage : description.damage)
        if (damage.file == file)
            return &damage;
    return nullptr;
}

// Takes the model by value, so damage stays in this copy. The name is relative to the data folder,
// may contain a subfolder that must already exist, and is also the key by which the description
// asks for damage.
bool WriteModel(const GameDescription& description, SerializedFileModel model, const std::string& folder, const std::string& name,
    std::string& error, DataBuildSummary& summary)
{
    const DataDamage* damage = FindDamage(description, name);
    // Leaving the file out on request is a success, but the file does not enter the summary.
    if (damage != nullptr && damage->kind == "missing")
        return true;
    if (damage != nullptr && !ApplyDamage(model, damage->kind))
    {
        error = name + ": nothing to damage with " + damage->kind;
        return false;
    }
    SerializedFileWriter writer(model);
    if (!writer.WriteToPath(folder + "/" + name))
    {
        error = name + ": " + writer.GetError();
        return false;
    }
    summary.filesWritten.push_back(name);
    return true;
}

// "sharedassets0.assets": the description's audio clips, their encoded bytes one after another
// (16-byte aligned) in its companion resource file, which the clips name by its path in the data
// folder (the player's current folder).
bool WriteAudioClips(const GameDescription& description, BuiltObjects& objects, BuilderStore& store, const std::string& folder, std::string& error,
    DataBuildSummary& summary)
{
    // Without clips and mixers no file is made at all, and the build carries on.
    if (description.audioClips.empty() && description.audioMixers.empty())
        return true;
    const std::string name = "sharedassets0.assets";
    // The same string is used for the clips' source and for the resource entry of the model, and
    // the two must agree for the clips to find their bytes.
    const std::string resourceName = name + "." + kStreamedResourceExtension;
    FileInProgress file(store, name);
    std::vector<uint8_t> resource;
    for (const AudioClipDescription& entry : description.audioClips)
    {
        EncodedAudioClip encoded;
        // Encoding comes before the engine object is made, so a bad clip ends the step with the
        // encoder's own message.
        if (!EncodeAudioClip(entry, encoded, error))
            return false;
        AudioClip* clip = objects.Make<AudioClip>();
        if (clip == nullptr)
        {
            error = "the engine cannot make audio clips";
            return false;
        }
        // Pads before a clip, not after it. If the first clip takes 100 bytes, the loop adds 12
        // zeros and the second starts at offset 112; the end of the resource gets no padding.
        while (resource.size() % 16 != 0)
            resource.push_back(0);
        clip->SetName(entry.name.c_str());
        clip->m_LoadType = encoded.loadType;
        clip->m_Channels = entry.channels;
        clip->m_Frequency = entry.rate;
        clip->m_BitsPerSample = encoded.bitsPerSample;
        clip->m_Length = encoded.lengthSeconds;
        clip->m_PreloadAudioData = entry.preload;
        clip->m_LoadInBackground = entry.loadInBackground;
        clip->m_CompressionFormat = encoded.compressionFormat;
        clip->m_Resource.m_Source = EngineString(resourceName.c_str());
        // Taken after the padding and before the insertion below, so it is the offset at which
        // this clip's first byte lands.
        clip->m_Resource.m_Offset = resource.size();
        clip->m_Resource.m_Size = encoded.bytes.size();
        resource.insert(resource.end(), encoded.bytes.begin(), encoded.bytes.end());
        file.Add(clip);
    }
    // The mixers with their groups and snapshots live beside the clips.
    std::vector<Object*> mixerObjects;
    if (!MakeAudioMixers(description.audioMixers, [&objects](const TypeRecord* type) { return objects.Make(type); }, mixerObjects, error))
        return false;
    for (Object* object : mixerObjects)
        file.Add(object);
    // Nothing may be added to the file after this point, since the model is a snapshot of the
    // objects as they are now.
    SerializedFileModel model = file.MakeModel();
    model.resources.push_back(SerializedFileResource{resourceName, resource});
    if (!WriteModel(description, std::move(model), folder, name, error, summary))
        return false;
    // The companion file is listed separately, as WriteModel records just the name of the
    // serialized file.
    summary.filesWritten.push_back(resourceName);
    return true;
}

// Returns a negative id with error set when the tag is unknown. The description's own tags must be
// registered in the manager before objects are made, or their names fail here.
int32_t TagID(const TagManager& tags, const std::string& name, std::string& error)
{
    const int32_t id = tags.StringToTag(EngineString(name.c_str(), kMemTempAlloc));
    if (id < 0)
        error = "unknown tag \"" + name + "\"";
    return id;
}

// Managed element-type codes of the field types a description can store.
enum StoredFieldTypeCode : int
{
    // These values are fixed by the managed metadata format (ECMA-335) and are compared with what
    // the runtime reports, so they cannot be renumbered. StoreScriptFieldValue also relies on char
    // to UInt64 being one unbroken range.
    kFieldBoolean = 2,
    kFieldChar = 3,
    kFieldInt8 = 4,
    kFieldUInt8 = 5,
    kFieldInt16 = 6,
    kFieldUInt16 = 7,
    kFieldInt32 = 8,
    kFieldUInt32 = 9,
    kFieldInt64 = 10,
    kFieldUInt64 = 11,
    kFieldSingle = 12,
    kFieldDouble = 13,
    kFieldString = 14,
};

// Checks that a number from the description survives being narrowed to the field's type. For
// example 200 fits an unsigned byte but not a signed one, and -1 fits the signed types alone.
// Codes that are not integers, booleans included, give false.
bool IntegerFits(int64_t value, int code)
{
    switch (code)
    {
    case kFieldInt8:
        return value >= std::numeric_limits<int8_t>::min() && value <= std::numeric_limits<int8_t>::max();
    case kFieldUInt8:
        return value >= 0 && value <= std::numeric_limits<uint8_t>::max();
    case kFieldInt16:
        return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
    case kFieldUInt16:
    case kFieldChar:
        return value >= 0 && value <= std::numeric_limits<uint16_t>::max();
    case kFieldInt32:
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    case kFieldUInt32:
        return value >= 0 && value <= int64_t(std::numeric_limits<uint32_t>::max());
    case kFieldInt64:
        return true;
    case kFieldUInt64:
        // The description holds signed 64-bit numbers, so a UInt64 field can be given values up to
        // 9223372036854775807; the upper half of its range cannot be expressed.
        return value >= 0;
    default:
        return false;
    }
}

// Writes the description's value into the instance's field, converted to the field's type; the
// script serialization then stores it like any value the script holds.
bool StoreScriptFieldValue(MonoObject* instance, MonoClass* klass, const ScriptFieldValue& value, std::string& error)
{
    // Starts at the script's own class and climbs through its parents, stopping at the first
    // match. Inherited fields can thus be set, and a field that hides one of the same name in a
    // base class is the one found.
    MonoClassField* field = nullptr;
    for (MonoClass* current = klass; current != nullptr && field == nullptr; current = GetManagedParentClass(current))
        field = FindManagedField(current, value.name.c_str());
    if (field == nullptr)
    {
        error = "the script has no field \"" + value.name + "\"";
        return false;
    }
    const int code = GetManagedTypeCode(GetManagedFieldType(field));
    // Eight bytes hold the widest number handled here. The zeros matter little for narrow types,
    // as the runtime reads just the field's width from the start.
    uint8_t bits[8] = {};
    // The copy size follows the argument's type, so callers must convert to exactly the type the
    // field has: one byte for a boolean, four for a float, eight for a double.
    const auto put = [&bits](const auto number) { std::memcpy(bits, &number, sizeof(number)); };
    bool stored = true;
    if (code == kFieldString)
    {
        if (value.kind != ScriptFieldValue::kText)
            stored = false;
        else
        {
            // A reference field takes the object itself.
            g_MonoFunctions.mono_field_set_value(instance, field, NewManagedString(value.text.c_str()));
            return true;
        }
    }
    else if (code == kFieldBoolean)
    {
        // The bytes are prepared even when the kind is wrong. That has no effect, because the
        // check of stored further down returns before the field is set.
        stored = value.kind == ScriptFieldValue::kBoolean;
        put(uint8_t(value.boolean ? 1 : 0));
    }
    else if (code == kFieldSingle || code == kFieldDouble)
    {
        // A whole number is accepted for a floating-point field, so a description may say 3 for
        // 3.0. The other way round is refused: 3.0 given as a number does not go into an integer
        // field.
        stored = value.kind == ScriptFieldValue::kInteger || value.kind == ScriptFieldValue::kNumber;
        const double number = value.kind == ScriptFieldValue::kInteger ? double(value.integer) : value.number;
        if (code == kFieldSingle)
            put(float(number));
        else
            put(number);
    }
    else if (code >= kFieldChar && code <= kFieldUInt64)
    {
        // The range check must come first, since the copy below keeps only low bytes. For a 16-bit
        // field the value 300 is stored as 2C 01 followed by zeros, and the field takes 2C 01;
        // 70000 would silently lose its upper part.
        stored = value.kind == ScriptFieldValue::kInteger && IntegerFits(value.integer, code);
        // Little-endian on both builds: the low bytes are the narrower type's value.
        put(value.integer);
    }
    else
        stored = false;
    // One message covers both a wrong kind of value and a number out of range, as well as fields
    // whose type is not supported, such as arrays and object references.
    if (!stored)
    {
        error = "the value of field \"" + value.name + "\" does not fit the field's type";
        return false;
    }
    // A value field is set from a pointer to its bytes, unlike the string case above, which hands
    // over the managed object.
    g_MonoFunctions.mono_field_set_value(instance, field, bits);
    return true;
}

// The script assets of the game, one per script class, placed in "globalgamemanagers.assets" and
// listed by the script manager, made while the builder's runtime runs.
class ScriptAssets
{
public:
    // Holds references to the build's objects, the global assets file and its preload list, and
    // must not outlive them. Finding a script changes all three.
    ScriptAssets(BuiltObjects& objects, FileInProgress& file, PreloadData& preload) : m_Objects(objects), m_File(file), m_Preload(preload) {}

    // The script of the component's class; null with error set when the class is not found.
    MonoScript* Find(const ScriptComponentDescription& component, std::string& error)
    {
        // The assembly is part of the key, so classes of the same full name in two assemblies
        // remain separate script assets.
        const std::string key = component.assembly + ":" + component.script;
        auto found = m_Scripts.find(key);
        if (found != m_Scripts.end())
            return found->second;
        // Splits at the last dot: "Game.UI.Menu" gives the namespace "Game.UI" and the class
        // "Menu", while "Menu" alone gives an empty namespace.
        const size_t dot = component.script.find_last_of('.');
        const std::string nameSpace = dot == std::string::npos ? std::string() : component.script.substr(0, dot);
        const std::string className = dot == std::string::npos ? component.script : component.script.substr(dot + 1);
        MonoScript* script = m_Objects.Make<MonoScript>();
        if (script == nullptr)
        {
            error = "the engine cannot make script assets";
            return nullptr;
        }
        script->SetName(className.c_str());
        // Listed by the script manager as it is made.
        script->Init(EngineString(kMemString), EngineString(className.c_str()), EngineString(nameSpace.c_str()),
            EngineString(component.assembly.c_str()), false);
        // Looks the class up in the loaded assemblies, so the runtime must be running and the
        // assemblies loaded. The null test that follows is how an unknown class or assembly is
        // noticed.
        script->Rebuild();
        if (script->GetManagedClass() == nullptr)
        {
            error = "no class " + component.script + " in " + component.assembly;
            return nullptr;
        }
        // Done only once the class is known, so a name that failed leaves no entry in the assets
        // file. Scripts are numbered in the order in which they are first asked for.
        m_File.Add(script);
        // Loaded with the global managers, before any scene names the script.
        m_Preload.GetAssets().push_back(PPtr<Object>(script->GetInstanceID()));
        // Later components with the same class get this very object, and with it the same instance
        // id, which MakeModel uses to group behaviours by type.
        m_Scripts.emplace(key, script);
        return script;
    }

private:
    BuiltObjects& m_Objects;
    FileInProgress& m_File;
    PreloadData& m_Preload;
    std::map<std::string, MonoScript*> m_Scripts;
};

// The game object's script components, each bound to its script with the description's field
// values in the managed instance.
bool AddScriptComponents(const std::vector<ScriptComponentDescription>& components, GameObject& gameObject, BuiltObjects& objects,
    ScriptAssets* scripts, std::vector<Component*>& added, std::string& error)
{
    // Components are made in the description's order and handed back through added; the caller
    // decides when they enter the file. On failure the objects made so far stay with BuiltObjects,
    // which deletes them at the end.
    for (const ScriptComponentDescription& component : components)
    {
        // The pointer is null when the build started without scripts, so there is no runtime to
        // create instances with.
        if (scripts == nullptr)
        {
            error = "script components need the game's \"scripting\"";
            return false;
        }
        MonoScript* script = scripts->Find(component, error);
        if (script == nullptr)
            return false;
        MonoBehaviour* behaviour = objects.Make<MonoBehaviour>();
        if (behaviour == nullptr)
        {
            error = "the engine cannot make script components";
            return false;
        }
        // Attached to its game object before the script is set, so the managed instance is not
        // made for a behaviour without an owner.
        gameObject.AppendComponentWithoutNotification(behaviour);
        behaviour->SetScript(script->GetInstanceID(), nullptr);
        // The instance is what gets serialized, so the description's values are put into its
        // fields directly. Fields the description leaves out keep what the new instance holds.
        MonoObject* instance = behaviour->GetInstance();
        if (instance == nullptr)
        {
            error = "no instance of " + component.script + " could be made";
            return false;
        }
        for (const ScriptFieldValue& value : component.fields)
            if (!StoreScriptFieldValue(instance, script->GetManagedClass(), value, error))
            {
                // The class name is put in front here; AddSceneObject adds the object's name and
                // BuildDataFolder the scene's path, so the final text reads from the outside in.
                error = component.script + ": " + error;
                return false;
            }
        added.push_back(behaviour);
    }
    return true;
}

// What drawn shapes reference: the built-in meshes of the default resources and the lit shader
// of the built-in extra resources, each by an instance id placed where the object is written, and
// one material per colour, written into the scene file of its first user.
const char kDefaultResourcesReference[] = "Library/kavri default resources";
// Passed to MakeLitShaderData when the built-in extra file is written, and so the name the stored
// shader goes by.
const char kLitShaderName[] = "Kavri/Lit";
// The built-in font's objects as the default resources place them (text meshes reference them).
BuiltinFontIDs s_BuiltinFontIDs;

class SceneDrawing
{
public:
    SceneDrawing(BuiltObjects& objects, BuilderStore& store) : m_Objects(objects), m_Store(store) {}

    // The engine shader standing for the stored lit shader: materials bind it by instance id.
    Shader* GetLitShader()
    {
        // Made on first request and then reused. The object itself is not written;
        // WriteBuiltinExtraResources gives its instance id the place of the stored shader, and
        // materials carrying that id resolve to it. The other getters work in the same way, and a
        // null result means the engine could not make a shader.
        if (m_LitShader == nullptr)
            m_LitShader = m_Objects.Make<Shader>();
        return m_LitShader;
    }
    // The engine shader standing for the stored sky shader, as the lit one.
    Shader* GetSkyShader()
    {
        if (m_SkyShader == nullptr)
            m_SkyShader = m_Objects.Make<Shader>();
        return m_SkyShader;
    }
    // The engine shader standing for the stored "Kavri/Particle" shader.
    Shader* GetParticleShader()
    {
        if (m_ParticleShader == nullptr)
            m_ParticleShader = m_Objects.Make<Shader>();
        return m_ParticleShader;
    }
    // The engine shader standing for the stored "Kavri/Billboard" shader.
    Shader* GetBillboardShader()
    {
        if (m_BillboardShader == nullptr)
            m_BillboardShader = m_Objects.Make<Shader>();
        return m_BillboardShader;
    }
    // The engine shader standing for the stored "Kavri/UnlitTexture" shader.
    Shader* GetUnlitTextureShader()
    {
        if (m_UnlitTextureShader == nullptr)
            m_UnlitTextureShader = m_Objects.Make<Shader>();
        return m_UnlitTextureShader;
    }
    // The engine shader standing for the stored "Sprites/Default" shader.
    Shader* GetSpriteShader()
    {
        if (m_SpriteShader == nullptr)
            m_SpriteShader = m_Objects.Make<Shader>();
        return m_SpriteShader;
    }
    // The engine shader standing for the stored "Sprites/Mask" shader.
    Shader* GetSpriteMaskShader()
    {
        if (m_SpriteMaskShader == nullptr)
            m_SpriteMaskShader = m_Objects.Make<Shader>();
        return m_SpriteMaskShader;
    }
    // The instance id of the named built-in mesh; 0 when there is none of that name.
    int32_t FindMesh(const std::string& name)
    {
        // The cache makes all users of a mesh share one instance id, so the store holds a single
        // place for it.
        auto found = m_Meshes.find(name);
        if (found != m_Meshes.end())
            return found->second;
        for (const BuiltinMeshRow& row : GetBuiltinMeshRows())
            if (name == row.name)
            {
                // A fresh id with no engine object behind it. It is enough for a reference, since
                // the store maps it to the mesh's local id in the default resources.
                const int32_t instanceID = NextInstanceID();
                m_Store.PlaceInstanceID(instanceID, kDefaultResourcesReference, row.localID);
                m_Meshes.emplace(name, instanceID);
                return instanceID;
            }
        return 0;
    }
    // Returns the material for a colour, making it if needed. The first user decides the file: if
    // level0 draws red first, the material is stored there, and a red shape in level1 refers to it
    // across files. Colours are compared exactly, component by component. Null means the material
    // or the lit shader could not be made.
    Material* FindMaterial(const float color[4], FileInProgress& file)
    {
        const std::vector<float> key(color, color + 4);
        auto found = m_Materials.find(key);
        if (found != m_Materials.end())
            return found->second;
        Material* material = m_Objects.Make<Material>();
        if (material == nullptr || GetLitShader() == nullptr)
            return nullptr;
        // Numbered by the materials made before it: the first is "Lit 0", the second "Lit 1". The
        // name must be formed before the map grows below.
        material->SetName(("Lit " + std::to_string(m_Materials.size())).c_str());
        material->SetShader(GetLitShader());
        material->GetSavedProperties().m_Colors[PropertyNameToID("_Color")] = ColorRGBAf(color[0], color[1], color[2], color[3]);
        // Adds the material at once, while the object that uses it enters the file later, so the
        // material has the lower local id.
        file.Add(material);
        m_Materials.emplace(key, material);
        return material;
    }

private:
    BuiltObjects& m_Objects;
    BuilderStore& m_Store;
    Shader* m_LitShader = nullptr;
    Shader* m_SkyShader = nullptr;
    Shader* m_SpriteShader = nullptr;
    Shader* m_SpriteMaskShader = nullptr;
    Shader* m_ParticleShader = nullptr;
    Shader* m_UnlitTextureShader = nullptr;
    Shader* m_BillboardShader = nullptr;
    std::map<std::string, int32_t> m_Meshes;
    std::map<std::vector<float>, Material*> m_Materials;
};

bool UsesParticles(const std::vector<ObjectDescription>& objects)
{
    for (const ObjectDescription& object : objects)
        // Lines draw with the particles' unlit vertex-colour shader.
        if (object.particles.present || object.line.present || object.trail.present || object.legacyParticles.present || UsesParticles(object.children))
            return true;
    return false;
}

// Tilemaps and sprite shapes count because they draw with the sprite shader. A true result also
// has the mask shader stored, even if the scenes have tilemaps alone.
bool UsesSprites(const std::vector<ObjectDescription>& objects)
{
    for (const ObjectDescription& object : objects)
        if (object.sprite.present || object.tilemap.present || object.spriteShape.present || UsesSprites(object.children))
            return true;
    return false;
}

// Matches the movie step of AddAllComponents, which asks for the unlit texture shader.
bool UsesMovies(const std::vector<ObjectDescription>& objects)
{
    for (const ObjectDescription& object : objects)
        if (object.movie.present || UsesMovies(object.children))
            return true;
    return false;
}

// Matches the billboard step of AddAllComponents and decides whether the billboard shader is
// stored.
bool UsesBillboards(const std::vector<ObjectDescription>& objects)
{
    for (const ObjectDescription& object : objects)
        if (object.billboard.present || UsesBillboards(object.children))
            return true;
    return false;
}

// An empty mesh name means the object draws no shape. A mesh name that does not exist still counts
// here and is reported later, when the object is made.
bool UsesShapes(const std::vector<ObjectDescription>& objects)
{
    for (const ObjectDescription& object : objects)
        if (!object.shape.mesh.empty() || UsesShapes(object.children))
            return true;
    return false;
}

// The camera, the light and the drawn shape's mesh filter and mesh renderer of the object, in that order.
bool AddDrawingComponents(const ObjectDescription& description, GameObject& gameObject, BuiltObjects& objects, SceneDrawing& drawing,
    FileInProgress& file, std::vector<Component*>& added, std::string& error)
{
    // Each part is optional and is skipped when absent. Components are attached to the game object
    // as they are made, but just listed in added, so that the caller can put the game object ahead
    // of them in the file.
    if (description.camera.present)
    {
        Camera* camera = objects.Make<Camera>();
        if (camera == nullptr)
        {
            error = "the engine cannot make cameras";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(camera);
        camera->SetFieldOfView(description.camera.fieldOfView);
        camera->SetClearFlags(uint32_t(description.camera.clearFlags));
        const float* background = description.camera.background;
        camera->SetBackgroundColor(ColorRGBAf(background[0], background[1], background[2], background[3]));
        added.push_back(camera);
    }
    if (description.light.present)
    {
        LightComponent* light = objects.Make<LightComponent>();
        if (light == nullptr)
        {
            error = "the engine cannot make lights";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(light);
        const LightDescription& from = description.light;
        SharedLightData& settings = light->MakeDataWritable();
        // Every type text other than "directional" and "spot" gives a point light.
        settings.m_Type = from.type == "directional" ? kLightDirectional : from.type == "spot" ? kLightSpot : kLightPoint;
        settings.m_Color = ColorRGBAf(from.color[0], from.color[1], from.color[2], from.color[3]);
        settings.m_Intensity = from.intensity;
        settings.m_Range = from.range;
        added.push_back(light);
    }
    if (description.shape.mesh.empty())
        return true;
    // Looked up before the components are made, so an unknown mesh name is reported as such and
    // not as a failure to make objects.
    const int32_t mesh = drawing.FindMesh(description.shape.mesh);
    if (mesh == 0)
    {
        error = "no built-in mesh \"" + description.shape.mesh + "\"";
        return false;
    }
    MeshFilter* filter = objects.Make<MeshFilter>();
    MeshRenderer* renderer = objects.Make<MeshRenderer>();
    Material* material = drawing.FindMaterial(description.shape.color, file);
    if (filter == nullptr || renderer == nullptr || material == nullptr)
    {
        error = "the engine cannot make mesh filters, mesh renderers or materials";
        return false;
    }
    gameObject.AppendComponentWithoutNotification(filter);
    gameObject.AppendComponentWithoutNotification(renderer);
    // Set by instance id, as the built-in mesh has no engine object in the builder.
    filter->SetSharedMesh(mesh);
    // The slot has to exist before material 0 can be assigned.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());
    added.push_back(filter);
    added.push_back(renderer);
    return true;
}

// Runs the steps that add visible components, stopping at the first failure with error set. Later
// steps look for components made by earlier ones, so their order is part of the behaviour and also
// fixes the order of added.
bool AddAllComponents(const ObjectDescription& description, GameObject& gameObject, BuiltObjects& objects, SceneDrawing& drawing,
    FileInProgress& file, std::vector<Component*>& added, std::string& error)
{
    // First, because the sprite shape and movie steps below look for a mesh renderer on the
    // object, and this call makes the one for a drawn shape.
    if (!AddDrawingComponents(description, gameObject, objects, drawing, file, added, error))
        return false;
    std::vector<Object*> spriteAssets;
    // The shaders are requested only when a sprite is present. The getters create on demand, so
    // asking regardless would make shaders that have no place in any file.
    if (!AddSpriteComponents(description.sprite, gameObject, description.sprite.present ? drawing.GetSpriteShader() : nullptr,
            description.sprite.present ? drawing.GetSpriteMaskShader() : nullptr, [&objects](const TypeRecord* type) { return objects.Make(type); }, spriteAssets, added, error))
        return false;
    // The materials go onto the object's existing mesh renderer. With no sprite shape the pointer
    // is null and the step is passed over.
    if (MeshRenderer* renderer = description.spriteShape.present ? static_cast<MeshRenderer*>(gameObject.GetComponentOfExactType(&kTypeRecordMeshRenderer)) : nullptr)
        if (!AddSpriteShapeMaterials(description.spriteShape, description.name, *renderer, drawing.GetSpriteShader(),
                [&objects](const TypeRecord* type) { return objects.Make(type); }, spriteAssets, error))
            return false;
    if (MeshRenderer* renderer = description.movie.present ? static_cast<MeshRenderer*>(gameObject.GetComponentOfExactType(&kTypeRecordMeshRenderer)) : nullptr)
        if (!AddMovieMaterial(description.movie, description.name, *renderer, drawing.GetUnlitTextureShader(),
                [&objects](const TypeRecord* type) { return objects.Make(type); }, spriteAssets, error))
            return false;
    const auto make = [&objects](const TypeRecord* type) { return objects.Make(type); };
    if (!AddLODGroupComponent(description.lodGroup, gameObject, make, added, error)
        || !AddBillboardComponents(description.billboard, gameObject, make, description.billboard.present ? drawing.GetBillboardShader() : nullptr,
            added, spriteAssets, error))
        return false;
    // Assets such as materials enter the file here, ahead of the object's own entries. The order
    // does not affect references, since those are resolved when the whole file is serialized.
    for (Object* asset : spriteAssets)
        file.Add(asset);
    if (!AddUIComponents(description.ui, gameObject, [&objects](const TypeRecord* type) { return static_cast<Component*>(objects.Make(type)); },
            added, error))
        return false;
    // The font ids are filled in by WriteDefaultResources, which therefore has to run before the
    // first scene object is made.
    return AddTextComponents(description.textMesh, gameObject, [&objects](const TypeRecord* type) { return static_cast<Component*>(objects.Make(type)); },
        s_BuiltinFontIDs.font, s_BuiltinFontIDs.material, added, error);
}

// The object, its transform and its children's, appended to the file in depth-first order.
bool AddSceneObject(const ObjectDescription& description, Transform* parent, BuiltObjects& objects, FileInProgress& file,
    const TagManager& tags, ScriptAssets* scripts, SceneDrawing& drawing, std::string& error, int& count)
{
    // Builds one object completely, adds it to the file and then does the same for its children.
    // Most of the work is done on engine objects in memory; entries go into the file only when the
    // object's components are ready, which fixes the local ids. Failure anywhere ends the whole
    // build.
    GameObject* gameObject = objects.Make<GameObject>();
    // A rect transform takes the place of the ordinary one, so an object has exactly one of the
    // two. The rest of the function treats both as a Transform.
    Transform* transform = description.ui.NeedsRectTransform() ? objects.Make<RectTransform>() : objects.Make<Transform>();
    if (gameObject == nullptr || transform == nullptr)
    {
        error = "the engine cannot make game objects or transforms";
        return false;
    }
    gameObject->SetName(description.name.c_str());
    gameObject->SetLayer(static_cast<uint32_t>(description.layer));
    const int32_t tag = TagID(tags, description.tag, error);
    if (tag < 0)
        return false;
    gameObject->SetTag(static_cast<uint16_t>(tag));
    // A new game object is inactive; activated while it has no components yet, nothing of it
    // wakes in the builder, and the scene stores it active.
    if (description.active)
        gameObject->SetActive(true);
    ApplyRectTransformDescription(description.ui, *transform);
    gameObject->AppendComponentWithoutNotification(transform);
    // Stores the description's values as local ones, relative to the parent. The parent link is
    // made afterwards by hand and does not convert them.
    transform->SetStoredLocalValues(Vector3f(description.position[0], description.position[1], description.position[2]),
        Quaternionf(description.rotation[0], description.rotation[1], description.rotation[2], description.rotation[3]),
        Vector3f(description.scale[0], description.scale[1], description.scale[2]));
    // Both directions are set here, the child's parent and the parent's child list. They must
    // agree, and the list keeps the description's order. The parent is null for scene roots.
    if (parent != nullptr)
    {
        transform->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(transform);
    }
    Component* extra = nullptr;
    if (description.extraComponent)
    {
        extra = objects.Make<Component>();
        if (extra == nullptr)
        {
            error = "the engine cannot make components";
            return false;
        }
        gameObject->AppendComponentWithoutNotification(extra);
    }
    // Components are gathered in separate lists and added further down, so that the game object
    // and transform come first and the groups follow in a fixed order, whatever order they were
    // made in.
    std::vector<Component*> drawingComponents;
    if (!AddAllComponents(description, *gameObject, objects, drawing, file, drawingComponents, error))
    {
        error = description.name + ": " + error;
        return false;
    }
    std::vector<Component*> physicsComponents;
    std::vector<Object*> animationAssets;
    // The chain stops at the first step that fails and keeps that step's message. Despite their
    // names, physicsComponents also collects audio, particle, animation and navigation components,
    // and animationAssets the materials of particles, lines and trails.
    if (!AddPhysicsComponents(description.collider, description.rigidbody, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error)
        || !AddPhysics2DComponents(description.physics2D, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error)
        || !AddAudioComponents(description.audio, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error)
        || !AddParticleComponents(description.particles, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error, description.particles.present ? drawing.GetParticleShader() : nullptr, &animationAssets)
        || !AddLineComponents(description.line, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error, description.line.present ? drawing.GetParticleShader() : nullptr, &animationAssets)
        || !AddTrailComponents(description.trail, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error, description.trail.present ? drawing.GetParticleShader() : nullptr, &animationAssets)
        || !AddLegacyParticleComponents(description.legacyParticles, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, error, description.legacyParticles.present ? drawing.GetParticleShader() : nullptr, &animationAssets)
        || !AddAnimationComponents(description.animation, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, animationAssets, error)
        || !AddAnimatorComponents(description.animator, *gameObject, [&objects](const TypeRecord* type) { return objects.Make(type); },
            physicsComponents, animationAssets, error)
        || !AddNavMeshComponents(description.navMeshAgent, description.navMeshObstacle, *gameObject,
            [&objects](const TypeRecord* type) { return objects.Make(type); }, physicsComponents, error))
    {
        error = description.name + ": " + error;
        return false;
    }
    if (description.grid.present || description.tilemap.present)
    {
        TilemapBuildContext tilemapContext;
        tilemapContext.make = [&objects](const TypeRecord* type) { return objects.Make(type); };
        // Captures the scripts pointer by value and may be called with none. The message goes
        // through failure, which the tilemap step passes on, so a tile asset in a game without
        // scripting ends with a clear error.
        tilemapContext.findScript = [scripts](const ScriptComponentDescription& script, std::string& failure) -> MonoScript* {
            if (scripts == nullptr)
            {
                failure = "tile assets need the game's \"scripting\"";
                return nullptr;
            }
            return scripts->Find(script, failure);
        };
        // Tile assets get their field values by the same conversion and range checks as script
        // components.
        tilemapContext.storeField = StoreScriptFieldValue;
        tilemapContext.spriteShader = description.tilemap.present ? drawing.GetSpriteShader() : nullptr;
        if (!AddTilemapComponents(description.grid, description.tilemap, *gameObject, tilemapContext, animationAssets, physicsComponents, error))
        {
            error = description.name + ": " + error;
            return false;
        }
    }
    if (description.director.present)
    {
        DirectorBuildContext directorContext;
        directorContext.make = [&objects](const TypeRecord* type) { return objects.Make(type); };
        directorContext.findScript = [scripts](const std::string& script, const std::string& assembly, std::string& failure) -> MonoScript* {
            if (scripts == nullptr)
            {
                failure = "director assets need the game's \"scripting\"";
                return nullptr;
            }
            // Only class and assembly are filled in, as Find reads nothing else; field values are
            // not set by this path.
            ScriptComponentDescription wanted;
            wanted.script = script;
            wanted.assembly = assembly;
            return scripts->Find(wanted, failure);
        };
        if (!AddDirectorComponents(description.director, *gameObject, directorContext, animationAssets, physicsComponents, error))
        {
            error = description.name + ": " + error;
            return false;
        }
    }
    // Made after the engine components, so they come behind those on the game object as well as in
    // the file.
    std::vector<Component*> scriptComponents;
    if (!AddScriptComponents(description.scripts, *gameObject, objects, scripts, scriptComponents, error))
    {
        error = description.name + ": " + error;
        return false;
    }
    // Local ids follow this order. In a scene with nothing but plain generated objects, the first
    // takes 1 for itself and 2 for its transform, the second 3 and 4. Adding a step that stores
    // more entries shifts the ids of everything behind it.
    file.Add(gameObject);
    file.Add(transform);
    if (extra != nullptr)
        file.Add(extra);
    for (Component* component : drawingComponents)
        file.Add(component);
    for (Component* component : physicsComponents)
        file.Add(component);
    for (Component* component : scriptComponents)
        file.Add(component);
    for (Object* asset : animationAssets)
        file.Add(asset);
    // Counts game objects, not file entries, and includes children, since each call adds one for
    // itself.
    ++count;
    // A child and its whole subtree are added before its next sibling. The transform passed down
    // is already linked to its own parent.
    for (const ObjectDescription& child : description.children)
        if (!AddSceneObject(child, transform, objects, file, tags, scripts, drawing, error, count))
            return false;
    // Has to wait until the children exist, because the levels are set from this object's
    // transform, which has its children linked only now.
    if (!SetLODGroupLevels(description.lodGroup, *gameObject, *transform, error))
    {
        error = description.name + ": " + error;
        return false;
    }
    return true;
}

// Creates a single level, so the parent folder must exist. A name that is already there is
// accepted, which allows a build into an existing folder and lets two steps ask for "Resources".
bool MakeFolder(const std::string& folder, std::string& error)
{
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    {
        error = "cannot create " + folder;
        return false;
    }
    return true;
}

// Writes one key=value line per entry in the description's order, without any escaping. Returns
// true without a file when the description does not want one or asks for it to be missing.
bool WriteBootConfig(const GameDescription& description, const std::string& folder, std::string& error, DataBuildSummary& summary)
{
    if (!description.writeBootConfig)
        return true;
    const DataDamage* damage = FindDamage(description, "boot.config");
    if (damage != nullptr && damage->kind == "missing")
        return true;
    const std::string path = folder + "/boot.config";
    // The file is closed on every way out of the function, through the pointer's deleter.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    for (const auto& line : description.bootConfig)
        std::fprintf(file.get(), "%s=%s\n", line.first.c_str(), line.second.c_str());
    summary.filesWritten.push_back("boot.config");
    return true;
}
} // namespace

namespace
{
// The script manager's assembly list: the engine's assemblies from index 0, the indices of module
// assemblies this build does not have (and 47, never loaded) left with empty names, which no file
// answers, and the game's assemblies from index 48 in load order.
// "Resources/kavri default resources": the built-in error shader (local id 17, with its GLSL
// programs) and clear shader (68, no programs yet), the project's own, as the built-in resource
// table names them, the default spot cookie ("Soft.psd", 10001), the generated built-in meshes
// (10200 to 10213) and the skinning kernels ("internalskinning.compute", 17000).
// With deferred the model is kept there instead, for the built-in GUI skin to join it once the
// runtime runs.
bool WriteDefaultResources(const GameDescription& description, const std::string& folder, BuilderStore& store, std::string& error,
    DataBuildSummary& summary, SerializedFileModel* deferred = nullptr)
{
    // Needed before the file is written, as WriteModel does not create folders. With a deferred
    // model it still runs here, and the later write relies on it.
    if (!MakeFolder(folder + "/Resources", error))
        return false;
    SerializedFileModel model;
    ShaderFileData errorShader = MakeErrorShaderData();
    ShaderFileData clearShader;
    clearShader.m_Name = "Internal-Clear";
    clearShader.m_ParsedForm = MakeSimpleParsedShader("Hidden/Kavri/Clear");
    SerializedFileTypeEntry type;
    type.persistentTypeID = kTypeRecordShader.persistentTypeID;
    // The type tree is built from the error shader but also serves the clear shader: both are the
    // same data structure, so one entry at index 0 is enough.
    type.typeTree.emplace(BuildTypeTree(errorShader, "Shader"));
    model.types.push_back(std::move(type));
    AddTransferredObject(model, 17, 0, errorShader);
    AddTransferredObject(model, 68, 0, clearShader);
    AddBuiltinSpotCookie(model);
    AddBuiltinMeshes(model);
    AddSkinningComputeShader(model);
    // The built-in font (10100 to 10103): references inside the file are file-relative.
    store.BeginFile(kDefaultResourcesReference);
    // The callback records where the font's objects go, so that scenes can refer to them by
    // instance id. Those ids are returned in s_BuiltinFontIDs.
    if (!AddBuiltinFont(model, [&store](int32_t instanceID, int64_t localID) { store.PlaceInstanceID(instanceID, kDefaultResourcesReference, localID); },
            s_BuiltinFontIDs, error))
        return false;
    // Nothing is written and the summary stays unchanged; the caller must write the model itself
    // once the skin has been appended.
    if (deferred != nullptr)
    {
        *deferred = std::move(model);
        return true;
    }
    return WriteModel(description, std::move(model), folder, "Resources/kavri default resources", error, summary);
}

// Appends the objects written through the engine's transfers to the default resources' model:
// their type entries and script types follow those already there. The file's own objects refer to
// nothing outside it, so the external list is the added objects' (their data numbers files by it).
void AppendToDefaultResources(SerializedFileModel& model, SerializedFileModel added)
{
    // Replaces the list instead of joining it, so file index 1 in the added data still means the
    // first entry here.
    model.externals = std::move(added.externals);
    // Both bases are read before anything is appended. With 4 types already in the model, type 0
    // of the added objects becomes 4 and type 1 becomes 5; taking the size inside the loops would
    // shift later entries too far.
    const int32_t typeBase = static_cast<int32_t>(model.types.size());
    const int16_t scriptBase = static_cast<int16_t>(model.scriptTypes.size());
    for (SerializedFileTypeEntry& type : added.types)
    {
        // A negative index means the type has no script and must stay negative.
        if (type.scriptTypeIndex >= 0)
            type.scriptTypeIndex = static_cast<int16_t>(type.scriptTypeIndex + scriptBase);
        model.types.push_back(std::move(type));
    }
    for (const SerializedFileScriptType& script : added.scriptTypes)
        model.scriptTypes.push_back(script);
    for (SerializedFileObjectEntry& object : added.objects)
    {
        // Local ids are kept, so the added objects must use ids that the model does not hold yet.
        object.typeIndex += typeBase;
        model.objects.push_back(std::move(object));
    }
}

// "Resources/kavri_builtin_extra": the hidden built-in shaders, the cube filters first (local
// ids 1 to 3), then the blit, depth-normals, GUI, lens-flare, halo and screen-space shadow mask
// shaders, those of the deferred paths and motion vectors, and the render context's copy with
// depth. The engine finds them by name, so the shader name map in the global managers lists them;
// the graphics settings' built-in records point at theirs.
const char kBuiltinExtraResources[] = "Resources/kavri_builtin_extra";

// With drawn shapes the lit shader follows them, placed at the instance id litShader stands for;
// with a sky the sky shader after it, at skyShader's.
bool WriteBuiltinExtraResources(const GameDescription& description, const std::string& folder, BuilderStore& store, ScriptMapper& mapper,
    GraphicsSettings* graphics, Shader* litShader, Shader* skyShader, std::string& error, DataBuildSummary& summary, Shader* spriteShader = nullptr,
    Shader* spriteMaskShader = nullptr, Shader* particleShader = nullptr, Shader* unlitTextureShader = nullptr, Shader* billboardShader = nullptr)
{
    if (!MakeFolder(folder + "/Resources", error))
        return false;
    SerializedFileModel model;
    int64_t localID = 0;
    std::vector<ShaderFileData> shaders;
    for (const char* name : kCubeFilterShaderNames)
        shaders.push_back(MakeCubeFilterShaderData(name));
    for (const char* name : GetHiddenShaderNames())
        shaders.push_back(MakeHiddenShaderData(name));
    shaders.push_back(MakeBlitCopyWithDepthShaderData());
    shaders.push_back(MakeCompositingShaderData());
    AppendUIShaderData(shaders);
    const size_t placedShaders = shaders.size();
    std::vector<Shader*> standIns;
    if (litShader != nullptr)
    {
        shaders.push_back(MakeLitShaderData(kLitShaderName));
        standIns.push_back(litShader);
    }
    if (skyShader != nullptr)
    {
        shaders.push_back(MakeFlatFaceSkyShaderData());
        standIns.push_back(skyShader);
    }
    if (spriteShader != nullptr)
    {
        shaders.push_back(MakeSpritesDefaultShaderData());
        standIns.push_back(spriteShader);
    }
    if (spriteMaskShader != nullptr)
    {
        shaders.push_back(MakeSpritesMaskShaderData());
        standIns.push_back(spriteMaskShader);
    }
    if (particleShader != nullptr)
    {
        shaders.push_back(MakeParticleShaderData());
        standIns.push_back(particleShader);
    }
    if (unlitTextureShader != nullptr)
    {
        shaders.push_back(MakeUnlitTextureShaderData());
        standIns.push_back(unlitTextureShader);
    }
    if (billboardShader != nullptr)
    {
        shaders.push_back(MakeBillboardShaderData());
        standIns.push_back(billboardShader);
    }
    for (ShaderFileData& shader : shaders)
    {
        // One type entry, made from the first shader, serves the whole file.
        if (model.types.empty())
            AddTransferredType(model, kTypeRecordShader.persistentTypeID, shader, "Shader");
        AddTransferredObject(model, ++localID, 0, shader);
        // The index comes from the element's address, which is valid because the loop runs over
        // the vector by reference and does not resize it.
        const size_t index = size_t(&shader - shaders.data());
        const int32_t instanceID = index >= placedShaders ? standIns[index - placedShaders]->GetInstanceID() : NextInstanceID();
        store.PlaceInstanceID(instanceID, kBuiltinExtraResources, localID);
        const char* name = shader.m_Name.c_str();
        mapper.AddNamedShader(EngineString(name, kMemTempAlloc), instanceID);
        if (graphics == nullptr)
            continue;
        // More than one built-in record may name the same shader, so the loop goes on after a
        // match.
        for (const BuiltinShaderRecord& record : GetBuiltinShaderRecords())
            if (std::strcmp(name, record.shaderName) == 0)
                graphics->GetBuiltinShaderSettings(record.type).m_Shader = PPtr<Shader>(instanceID);
    }
    return WriteModel(description, std::move(model), folder, kBuiltinExtraResources, error, summary);
}

// Fills the manager's list afresh. Positions matter: engine assemblies, then modules, then
// padding, then the game's own assemblies in the description's order.
void ListManagedAssemblies(const ScriptingDescription& scripting, MonoManager& manager)
{
    dynamic_array<EngineString>& names = manager.GetAssemblyNames();
    names.clear();
    for (const char* name : kEngineAssemblyNames)
        names.push_back(EngineString(name, kMemManager));
    for (const std::string& module : GetEngineModuleAssemblyNames())
        names.push_back(EngineString(module.c_str(), kMemManager));
    // Only pads upward, so the engine and module names together must not exceed the first script
    // index; otherwise the game's assemblies would start later than expected.
    while (names.size() < size_t(kFirstScriptAssemblyIndex))
        names.push_back(EngineString(kMemManager));
    for (const std::string& assembly : scripting.assemblies)
    {
        // Keeps the file name alone: "Plugins/Game.dll" is listed as "Game.dll".
        const size_t slash = assembly.find_last_of('/');
        const std::string name = slash == std::string::npos ? assembly : assembly.substr(slash + 1);
        names.push_back(EngineString(name.c_str(), kMemManager));
    }
    // The types run parallel to the names, so the resize must follow the last name added. Each
    // entry is 0.
    manager.GetAssemblyTypes().resize_initialized(names.size(), 0);
}
} // namespace

// Can be called repeatedly: GameObject being known is taken as the sign that the classes are
// registered, and the second call returns at once.
void EnsureEngineClassesForBuilding()
{
    if (FindTypeByName("GameObject") != nullptr)
        return;
    RegisterCoreClasses();
    // Comes after all core classes are registered, because the indices are assigned over the
    // complete set.
    if (TypeRegistry* registry = GetTypeRegistry())
        registry->AssignRuntimeTypeIndices();
}

// Writes the whole data folder. Managers are made first but written last, because the steps
// between them fill in shader names, scripts and references. The first failure returns false with
// error set and leaves the files written so far in place. The summary is handed out only on
// success, and summaryOut may be null.
bool BuildDataFolder(const GameDescription& description, const std::string& folder, std::string& error, DataBuildSummary* summaryOut)
{
    EnsureEngineClassesForBuilding();
    DataBuildSummary summary;
    if (!MakeFolder(folder, error))
        return false;
    // Checked before any scene is built, so the message concerns the game as a whole and not the
    // first object with a script.
    const bool scripted = HasScriptComponents(description);
    if (scripted && !description.scripting.enabled)
    {
        error = "scene objects carry script components, but the game has no \"scripting\"";
        return false;
    }
    // The runtime folders first: the scripts of the scenes are written by the runtime of this very
    // folder, which loads the game's assemblies from its "Managed". A game without scripts ships
    // the runtime too: the player always starts it.
    {
        std::vector<std::string> written;
        if (!LayOutManagedRuntime(description.scripting, GetBuiltManagedRuntimeFiles(), folder, error, &written))
            return false;
        // Strips the folder and the slash behind it. With the folder "Out/Data" the path
        // "Out/Data/Managed/Game.dll" is cut at position 9 and listed as "Managed/Game.dll".
        for (const std::string& path : written)
            summary.filesWritten.push_back(path.substr(folder.size() + 1));
    }
    // The declaration order of these three matters for the end of the function. Locals are
    // destroyed in reverse, so the objects go while the builder's store is still installed, then
    // the previous store comes back, and the builder's store is destroyed last.
    BuilderStore store;
    StoreScope storeScope(&store);
    BuiltObjects objects;

    // Global managers: the manager of slot n is local id n + 1.
    FileInProgress managers(store, "globalgamemanagers");
    TagManager* tags = nullptr;
    MonoManager* scriptManager = nullptr;
    ScriptMapper* shaderNames = nullptr;
    GraphicsSettings* graphics = nullptr;
    // Slots whose class is unknown or cannot be made are skipped, and the others keep their
    // numbers: if slot 3 yields nothing, local id 4 stays unused and slot 4 still gets 5.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const TypeRecord* type = FindTypeByName(GetManagerSlotClassName(slot));
        if (type == nullptr || type->factory == nullptr)
            continue;
        Object* manager = objects.Make(type);
        if (manager == nullptr)
            continue;
        if (type == TagManager::GetTypeRecord())
            tags = static_cast<TagManager*>(manager);
        else if (type == PlayerSettings::GetTypeRecord())
        {
            PlayerSettings* settings = static_cast<PlayerSettings*>(manager);
            settings->productName = description.productName.c_str();
            settings->companyName = description.companyName.c_str();
            settings->graphicsJobs = description.graphicsJobs;
            settings->graphicsJobMode = description.graphicsJobMode;
            settings->enableNativePlatformBackendsForNewInputSystem = description.enableNativePlatformBackendsForNewInputSystem;
            settings->disableOldInputManagerSupport = description.disableOldInputManagerSupport;
            settings->GetSplashScreenSettings().m_ShowKavriSplashScreen = description.splashScreen;
        }
        else if (type == TimeManager::GetTypeRecord())
        {
            TimeManager* time = static_cast<TimeManager*>(manager);
            time->SetFixedDeltaTime(description.fixedTimestep);
            time->SetMaximumDeltaTime(description.maximumTimestep);
            time->SetTimeScale(description.timeScale);
        }
        else if (type == PhysicsManager::GetTypeRecord())
            ApplyPhysicsSettings(description.physics, *static_cast<PhysicsManager*>(manager));
        else if (type == BuildSettings::GetTypeRecord())
        {
            BuildSettings* build = static_cast<BuildSettings*>(manager);
            // The order has to match the scene loop below, which names the files "level0",
            // "level1" and so on by the same index.
            for (const SceneDescription& scene : description.scenes)
                build->scenes.push_back(EngineString(scene.path.c_str(), kMemManager));
            build->m_Version = kWriterDefaultEngineVersion;
            for (int32_t renderer : description.graphicsAPIs)
                build->m_GraphicsAPIs.push_back(renderer);
        }
        else if (type == Physics2DSettings::GetTypeRecord())
            ApplyPhysics2DSettings(description.physics2DSettings, *static_cast<Physics2DSettings*>(manager));
        else if (type == AudioManager::GetTypeRecord())
            ApplyAudioSettings(description.audio, *static_cast<AudioManager*>(manager));
        else if (type == ScriptMapper::GetTypeRecord())
            shaderNames = static_cast<ScriptMapper*>(manager);
        else if (type == GraphicsSettings::GetTypeRecord())
            graphics = static_cast<GraphicsSettings*>(manager);
        // The engine's assemblies are listed for every game (the player always starts the runtime);
        // the game's own follow when it has scripts.
        else if (type == MonoManager::GetTypeRecord())
        {
            scriptManager = static_cast<MonoManager*>(manager);
            // Done while the managers are set up, since the runtime loads assemblies from this
            // list when it starts further down.
            ListManagedAssemblies(description.scripting, *scriptManager);
        }
        managers.AddWithLocalID(manager, slot + 1);
        ++summary.managerCount;
    }
    // Scene objects look up their tags in this manager, so the build cannot go on without it. The
    // other managers kept in pointers are checked where they are needed.
    if (tags == nullptr)
    {
        error = "the engine cannot make a TagManager";
        return false;
    }
    // User tags get consecutive ids in the description's order, the first at kFirstUserTag. This
    // must precede the scenes, whose objects store the ids.
    for (size_t i = 0; i < description.tags.size(); ++i)
        tags->RegisterTag(TagManager::kFirstUserTag + static_cast<int32_t>(i), EngineString(description.tags[i].c_str(), kMemTempAlloc));
    for (const auto& layer : description.layers)
        tags->RegisterLayer(static_cast<uint32_t>(layer.first), EngineString(layer.second.c_str(), kMemTempAlloc));

    // The global assets: a PreloadData listing what the managers need (the script assets, which
    // follow it), placed before the scenes that name the scripts.
    FileInProgress assets(store, "globalgamemanagers.assets");
    PreloadData* preload = objects.Make<PreloadData>();
    if (preload == nullptr)
    {
        error = "the engine cannot make a PreloadData";
        return false;
    }
    // Takes id 1 by hand before any script is added, so the scripts start at 2.
    assets.AddWithLocalID(preload, 1);
    // Before the runtime starts: on i386 it sets the x87 unit's precision, which the maths
    // library's results for the generated meshes follow, and both builds must write the same file.
    SerializedFileModel defaultResources;
    // With scripts the model is held back in defaultResources, because the skin can be made only
    // once the runtime runs. Without them it is written here and the variable stays empty.
    if (!WriteDefaultResources(description, folder, store, error, summary, scripted ? &defaultResources : nullptr))
        return false;
    SceneDrawing drawing(objects, store);
    // The scenes are scanned ahead of time for each optional shader, because the shader file is
    // written before the first scene object exists.
    bool drawsShapes = false;
    for (const SceneDescription& scene : description.scenes)
        drawsShapes = drawsShapes || UsesShapes(scene.roots);
    Shader* litShader = drawsShapes ? drawing.GetLitShader() : nullptr;
    bool drawsSky = false;
    for (const SceneDescription& scene : description.scenes)
        drawsSky = drawsSky || scene.renderSettings.sky.present;
    Shader* skyShader = drawsSky ? drawing.GetSkyShader() : nullptr;
    // The two cases are told apart from a shader that is simply not needed, for which a null
    // pointer is normal.
    if ((drawsShapes && litShader == nullptr) || (drawsSky && skyShader == nullptr))
    {
        error = "the engine cannot make shaders";
        return false;
    }
    bool drawsSprites = false;
    for (const SceneDescription& scene : description.scenes)
        drawsSprites = drawsSprites || UsesSprites(scene.roots);
    Shader* spriteShader = drawsSprites ? drawing.GetSpriteShader() : nullptr;
    Shader* spriteMaskShader = drawsSprites ? drawing.GetSpriteMaskShader() : nullptr;
    bool drawsParticles = false;
    for (const SceneDescription& scene : description.scenes)
        drawsParticles = drawsParticles || UsesParticles(scene.roots);
    Shader* particleShader = drawsParticles ? drawing.GetParticleShader() : nullptr;
    bool drawsMovies = false;
    for (const SceneDescription& scene : description.scenes)
        drawsMovies = drawsMovies || UsesMovies(scene.roots);
    Shader* unlitTextureShader = drawsMovies ? drawing.GetUnlitTextureShader() : nullptr;
    bool drawsBillboards = false;
    for (const SceneDescription& scene : description.scenes)
        drawsBillboards = drawsBillboards || UsesBillboards(scene.roots);
    Shader* billboardShader = drawsBillboards ? drawing.GetBillboardShader() : nullptr;
    if (drawsSprites && (spriteShader == nullptr || spriteMaskShader == nullptr))
    {
        error = "the engine cannot make shaders";
        return false;
    }
    // The shaders get their places here, before the scenes are serialized with materials that
    // refer to them. The name map and graphics settings changed by this call are still only in
    // memory and reach the disk with the managers at the end.
    if (shaderNames != nullptr
        && !WriteBuiltinExtraResources(description, folder, store, *shaderNames, graphics, litShader, skyShader, error, summary, spriteShader,
            spriteMaskShader, particleShader, unlitTextureShader, billboardShader))
        return false;
    // Stays null in a game without scripts, which AddSceneObject takes as the sign that script
    // assets cannot be made.
    std::unique_ptr<ScriptAssets> scripts;
    std::unique_ptr<BuiltinGUISkinScope> skinScope;
    if (scripted)
    {
        if (scriptManager == nullptr)
        {
            error = "the engine cannot make a MonoManager";
            return false;
        }
        // Needs the "Managed" folder, which was laid out in the first step.
        if (!StartBuilderScriptRuntime(folder, error))
            return false;
        // The builder's manager is the one the runtime asks; deleting it empties the slot again.
        SetManagerByIndex(kManagerMonoManager, scriptManager);
        // Loads the assemblies listed in the manager. Classes cannot be found before this, so it
        // must come ahead of the first ScriptAssets::Find.
        scriptManager->ReloadAllAssemblies();
        scripts = std::make_unique<ScriptAssets>(objects, assets, *preload);
        // The built-in GUI skin, for the scripts' OnGUI (none without the GUI module).
        skinScope = std::make_unique<BuiltinGUISkinScope>();
        if (skinScope->HasGUIModule())
        {
            // Named by the reference string and not by the path on disk, because that is the name
            // under which objects of this file are placed. References between the skin's own
            // objects thus become local ones.
            FileInProgress skinFile(store, kDefaultResourcesReference);
            ScriptComponentDescription skinScript;
            skinScript.assembly = kBuiltinGUISkinAssembly;
            skinScript.script = kBuiltinGUISkinScript;
            // The script lands in the global assets file, so the skin's type refers to it through
            // an external entry, which AppendToDefaultResources carries over.
            MonoScript* skinClass = scripts->Find(skinScript, error);
            if (skinClass == nullptr || !skinScope->MakeSkin(skinClass, [&objects](const TypeRecord* type) { return objects.Make(type); },
                    [&skinFile](Object* object, int64_t localID) { skinFile.AddWithLocalID(object, localID); }, error))
                return false;
            AppendToDefaultResources(defaultResources, skinFile.MakeModel());
        }
        // The write held back earlier, done whether or not a skin was added.
        if (!WriteModel(description, std::move(defaultResources), folder, "Resources/kavri default resources", error, summary))
            return false;
    }

    // The clips and mixers get their places here, before any scene is serialized.
    if (!WriteAudioClips(description, objects, store, folder, error, summary))
        return false;

    // Scenes first, so that the global files' references are known when they are written.
    for (size_t i = 0; i < description.scenes.size(); ++i)
    {
        const SceneDescription& scene = description.scenes[i];
        const std::string name = "level" + std::to_string(i);
        FileInProgress file(store, name);
        for (const ObjectDescription& root : scene.roots)
            if (!AddSceneObject(root, nullptr, objects, file, *tags, scripts.get(), drawing, error, summary.sceneObjectCount))
            {
                error = scene.path + ": " + error;
                return false;
            }
        // Planes are found by name among the objects of this scene, so the roots must all be in
        // the file already. It must also happen before MakeModel turns the components into bytes.
        // Generated objects are added after it and are not found.
        if (!ResolveParticleCollisionPlanes([&file](const std::string& name) { return file.FindGameObject(name); }, error))
        {
            error = scene.path + ": " + error;
            return false;
        }
        // Lays the objects out in rows of 100 along x, with rows following along z: number 257
        // stands at x 57, z 2. The names are the prefix followed by the number.
        for (int n = 0; n < scene.generated.count; ++n)
        {
            ObjectDescription generated;
            generated.name = scene.generated.prefix + std::to_string(n);
            generated.position[0] = static_cast<float>(n % 100);
            generated.position[2] = static_cast<float>(n / 100);
            // A count of 2 means the transform plus one plain extra component.
            generated.extraComponent = scene.generated.components == 2;
            generated.scripts = scene.generated.scripts;
            if (!AddSceneObject(generated, nullptr, objects, file, *tags, scripts.get(), drawing, error, summary.sceneObjectCount))
            {
                error = scene.path + ": " + error;
                return false;
            }
        }
        // Added behind the scene's objects, so the settings do not shift their local ids. The sky
        // shader is null if no scene has a sky.
        if (!MakeSceneRenderSettings(scene.renderSettings, skyShader, [&objects](const TypeRecord* type) { return objects.Make(type); },
                [&file](Object* object) { file.Add(object); }, error))
        {
            error = scene.path + ": " + error;
            return false;
        }
        if (!MakeSceneLightProbes(scene.lightProbes, [&objects](const TypeRecord* type) { return objects.Make(type); },
                [&file](Object* object) { file.Add(object); }, error))
        {
            error = scene.path + ": " + error;
            return false;
        }
        if (scene.navMesh.present)
        {
            std::vector<Object*> navigation;
            // Captures nothing and receives the maker as a plain pointer, which is why the address
            // of objects is passed along and cast back here.
            auto make = [](const TypeRecord* type, void* maker) { return static_cast<BuiltObjects*>(maker)->Make(type); };
            if (!BakeSceneNavMesh(scene.navMesh, name, make, &objects, navigation, error))
            {
                error = scene.path + ": " + error;
                return false;
            }
            for (Object* object : navigation)
                file.Add(object);
        }
        // Serializes the scene at once. Whatever it refers to in shader, script or earlier scene
        // files already has its place.
        if (!WriteModel(description, file.MakeModel(), folder, name, error, summary))
            return false;
    }

    // Waits for the scenes because their components add scripts to this file and to its preload
    // list on first use.
    if (!WriteModel(description, assets.MakeModel(), folder, "globalgamemanagers.assets", error, summary))
        return false;
    // Last of the serialized files, when the managers hold what the steps above put into them.
    if (!WriteModel(description, managers.MakeModel(), folder, "globalgamemanagers", error, summary))
        return false;
    if (!WriteBootConfig(description, folder, error, summary))
        return false;
    if (summaryOut != nullptr)
        *summaryOut = summary;
    return true;
}
