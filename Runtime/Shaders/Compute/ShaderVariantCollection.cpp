// ShaderVariantCollection: the sorted variant lists, keyword names to sets, the stored form, and
// warming variants up.
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

namespace
{
    // Keeps, for each shader, a sorted list of pass types with keyword sets, and warms them up by
    // drawing a tiny triangle with each matching pass. Shader entries are ordered by instance ID
    // and variants by their own comparison, and since lookups are binary searches, every change
    // must keep both orders. A change to the lists drops the warmed-up flag, which lets the next
    // WarmUp run again. WarmupAllShaders goes through the shaders found in memory instead, but
    // shares the frame set-up and the pass drawing. The constant here exists for its initialiser,
    // which registers the class's produce function and size at static initialisation.
    const bool s_ShaderVariantCollectionFunctions =
        SetEngineClassFunctions(kTypeRecordShaderVariantCollection, ShaderVariantCollection::Produce, sizeof(ShaderVariantCollection));

    constexpr uint32_t kHiddenCollectionFlags = 61;
}

// The pass type decides first, then the keyword words from the last to the first, so the last word
// weighs most. With two words, {5, 0} comes before {1, 1} because 0 < 1 in the second. Equal
// variants give false both ways, as std::lower_bound needs.
bool VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    for (int word = ShaderKeywordSet::kWordCount - 1; word >= 0; --word)
        if (keywords.words[word] != other.keywords.words[word])
            return keywords.words[word] < other.keywords.words[word];
    return false;
}

// Gives the first entry whose ID is not below the one asked for, which may be the end or another
// shader's entry. IDs compare as signed numbers, so negative ones come first.
ShaderVariantMap::Entry* ShaderVariantMap::LowerBound(int32_t instanceID)
{
    return std::lower_bound(m_Entries.begin(), m_Entries.end(), instanceID,
        [](const Entry& entry, int32_t id) { return entry.key.GetInstanceID() < id; });
}

// The pointer leads into the entry array, so it must not be kept across an insert, a sort or a
// clear.
ShaderInfo* ShaderVariantMap::Find(int32_t instanceID)
{
    Entry* at = LowerBound(instanceID);
    return at != m_Entries.end() && at->key.GetInstanceID() == instanceID ? &at->value : nullptr;
}

ShaderInfo& ShaderVariantMap::FindOrInsert(int32_t instanceID)
{
    Entry* at = LowerBound(instanceID);
    // Inserting at the lower bound keeps the order without a sort: with IDs 10 and 30 present, 20
    // goes in at the place of 30. The position is taken anew from insert, as the array may have
    // moved.
    if (at == m_Entries.end() || at->key.GetInstanceID() != instanceID)
        at = m_Entries.insert(at, Entry{PPtr<Shader>(instanceID), ShaderInfo()});
    return at->value;
}

// This is not a lookup: for a key that is already present the caller gets a scratch value, so
// whatever it writes there leaves the stored entry alone. The first entry of a repeated key
// therefore wins. Use Find to reach an existing one.
ShaderInfo& ShaderVariantMap::operator[](const PPtr<Shader>& key)
{
    if (Find(key.GetInstanceID()) != nullptr)
    {
        // The scratch value is emptied each time, so that nothing from an earlier repeated key
        // shows up in it.
        m_Discarded = ShaderInfo();
        return m_Discarded;
    }
    return FindOrInsert(key.GetInstanceID());
}

// Needed after keys were changed in place. Entries with equal IDs are not merged; they keep their
// relative order, and Find then reaches the first of them.
void ShaderVariantMap::Sort()
{
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
        [](const Entry& a, const Entry& b) { return a.key.GetInstanceID() < b.key.GetInstanceID(); });
}

ShaderKeywordSet KeywordSetFromNames(const EngineString* names, size_t count)
{
    ShaderKeywordSet set;
    const EngineString blanks(" \t", kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const EngineString trimmed = Trim(names[i], blanks);
        // A name of only blanks or tabs is skipped, so it does not create a keyword. A name not
        // known before is created, and a repeated name changes nothing.
        if (!trimmed.empty())
            set.Enable(GetOrCreateShaderKeyword(trimmed.c_str()));
    }
    return set;
}

Object* ShaderVariantCollection::Produce(MemLabel label, ObjectCreationMode mode)
{
    // The object is constructed in place in memory from the engine's allocator under the caller's
    // label; a failed allocation gives null and no constructor runs.
    void* memory = KavriMallocAligned(sizeof(ShaderVariantCollection), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ShaderVariantCollection(label, mode) : nullptr;
}

const TypeRecord* ShaderVariantCollection::GetTypeRecord()
{
    return &kTypeRecordShaderVariantCollection;
}

ShaderVariantCollection::ShaderVariantCollection(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Keys are references too: each is remapped, then the order is restored.
        for (ShaderVariantMap::Entry& entry : m_Shaders)
            transfer.Transfer(entry.key, "first");
        // Keys 10 and 20 remapped to 50 and 40 would leave the list as 50, 40, and a search for 40
        // would then stop at 50 and miss it.
        m_Shaders.Sort();
    }
    else
        transfer.Transfer(m_Shaders, "m_Shaders");
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

VariantInfo* ShaderVariantCollection::Search(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords, ShaderInfo** outInfo)
{
    *outInfo = nullptr;
    // One unsigned compare refuses negative pass types as well as those past the last.
    if (shader == nullptr || uint32_t(passType) >= uint32_t(kPassTypeCount))
        return nullptr;
    ShaderInfo* info = m_Shaders.Find(shader->GetInstanceID());
    if (info == nullptr)
        return nullptr;
    *outInfo = info;
    const VariantInfo wanted{keywords, passType};
    // This is only where the variant would stand. Callers must first check that outInfo is set,
    // then that the place is not the end, and then that the variant there is equal.
    return std::lower_bound(info->variants.begin(), info->variants.end(), wanted);
}

bool ShaderVariantCollection::AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    // Checked before FindOrInsert, so a refused call does not leave an empty entry behind.
    if (shader == nullptr || uint32_t(passType) >= uint32_t(kPassTypeCount))
        return false;
    ShaderInfo& info = m_Shaders.FindOrInsert(shader->GetInstanceID());
    const VariantInfo wanted{keywords, passType};
    VariantInfo* at = std::lower_bound(info.variants.begin(), info.variants.end(), wanted);
    // A duplicate leaves the list and the warmed-up flag as they are.
    if (at != info.variants.end() && *at == wanted)
        return false;
    info.variants.entries.insert(at, wanted);
    // The flag covers the collection as a whole, so the next WarmUp goes through all variants
    // again and not just the new one.
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    ShaderInfo* info = nullptr;
    VariantInfo* at = Search(shader, passType, keywords, &info);
    // The order of the tests matters: without an info the position is null, and the end must be
    // ruled out before the variant is read.
    if (info == nullptr || at == info->variants.end() || *at != VariantInfo{keywords, passType})
        return false;
    // The shader's entry stays even when its last variant goes, so GetShaders still lists it and
    // CollectKeywordSets still returns true for it.
    info->variants.entries.erase(at);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    ShaderInfo* info = nullptr;
    VariantInfo* at = Search(shader, passType, keywords, &info);
    return info != nullptr && at != info->variants.end() && *at == VariantInfo{keywords, passType};
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_IsWarmedUp = false;
}

// The same keywords under two pass types count as two variants.
int32_t ShaderVariantCollection::GetVariantCount() const
{
    int32_t count = 0;
    for (const ShaderVariantMap::Entry& entry : m_Shaders)
        count += int32_t(entry.value.variants.size());
    return count;
}

dynamic_array<Shader*> ShaderVariantCollection::GetShaders() const
{
    dynamic_array<Shader*> shaders(kMemTempAlloc);
    for (const ShaderVariantMap::Entry& entry : m_Shaders)
        shaders.push_back(entry.key.Get());
    return shaders;
}

// The sets passed in must be empty or already sorted in the order below, because new ones are
// merged in by binary search. That allows several shaders to be collected into one array. True
// means that the shader has an entry, not that a set was added.
bool ShaderVariantCollection::CollectKeywordSets(const Shader* shader, dynamic_array<ShaderKeywordSet>& sets)
{
    ShaderInfo* info = shader != nullptr ? m_Shaders.Find(shader->GetInstanceID()) : nullptr;
    if (info == nullptr)
        return false;
    // The same word order as VariantInfo uses, without the pass type.
    const auto less = [](const ShaderKeywordSet& a, const ShaderKeywordSet& b) {
        for (int word = ShaderKeywordSet::kWordCount - 1; word >= 0; --word)
            if (a.words[word] != b.words[word])
                return a.words[word] < b.words[word];
        return false;
    };
    for (const VariantInfo& variant : info->variants)
    {
        // Variants that differ only in pass type share one set: A for pass 0, A for pass 3 and B
        // for pass 3 give two sets. The sets must be searched each time because the variants are
        // sorted by pass type first, so equal keywords need not be neighbours.
        ShaderKeywordSet* at = std::lower_bound(sets.begin(), sets.end(), variant.keywords, less);
        if (at == sets.end() || *at != variant.keywords)
            sets.insert(at, variant.keywords);
    }
    return true;
}

ShaderVariantCollection* CreateHiddenShaderVariantCollection()
{
    Object* object = ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    // The object is finished here, with Reset before OnLoaded, before the caller gets to see it.
    object->Reset();
    object->OnLoaded();
    object->SetHideFlags(kHiddenCollectionFlags);
    return static_cast<ShaderVariantCollection*>(object);
}

// ---------------------------------------------------------------------------------------------
// Warm-up

namespace
{
    // The warm-up triangle: three vertices of position, normal, colour, two texture coordinates
    // and tangent (60 bytes), all zero.
    constexpr uint32_t kWarmupChannelMask = 0x9F;
    // Belongs with the channel mask above: a change to the channels needs a change here too. The
    // triangle takes 3 * 60 = 180 bytes.
    constexpr uint32_t kWarmupVertexStride = 60;
    constexpr uint32_t kWarmupVertexCount = 3;
    constexpr int32_t kWarmupBatchStep = 32;

    StaticVertexFormat s_ShaderWarmupVertexFormat = {kWarmupChannelMask, nullptr};
    // The comma expression turns the registration into an initialiser, so that it runs at static
    // initialisation, after the format above in the same file.
    const bool s_WarmupFormatRegistered = (StaticVertexFormat::Register(s_ShaderWarmupVertexFormat, kWarmupChannelMask), true);

    // Null until SetShaderWarmupInstancing is called, and then each pass is drawn once without
    // batches. The table is not owned and must outlive its use here.
    const ShaderWarmupInstancing* s_WarmupInstancing = nullptr;

    void DrawWarmupChunk(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, uint32_t channelMask)
    {
        VertexFormat* format = s_ShaderWarmupVertexFormat.format;
        // The declaration is looked up for the channels the applied pass returned, while the draw
        // is also told which channels the chunk holds. Without a format, a null declaration is
        // handed on.
        VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(channelMask, nullptr, 0) : nullptr;
        buffer.DrawChunk(chunk, channelMask, kWarmupChannelMask, declaration, nullptr, 0);
    }

    // What both entry points begin and end with: a device frame when none is open, the zeroed
    // triangle, the unit orthographic projection and a copy of the global pass state.
    class WarmupFrame
    {
    public:
        // Every early return leaves m_CanDraw false. A frame begun before such a return is still
        // closed, since the destructor goes by m_BeganFrame.
        WarmupFrame()
        {
            m_Device = GetGfxDevice();
            if (m_Device == nullptr)
                return;
            // Inside a frame that is already open nothing is begun, so the destructor does not end
            // a frame that belongs to the caller.
            if (!m_Device->IsInsideFrame())
            {
                m_Device->BeginFrame();
                m_BeganFrame = true;
            }
            if (!m_Device->IsValidState())
                return;
            if (m_Device->GetRenderer() == kGfxRendererNull)
                return;
            m_Buffer = m_Device->GetDynamicGeometryBuffer();
            if (m_Buffer == nullptr || !m_Buffer->RequestChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangleStrip, m_Chunk)
                || m_Chunk.vertices == nullptr)
                return;
            std::memset(m_Chunk.vertices, 0, kWarmupVertexStride * kWarmupVertexCount);
            // The vertices are written before this release and must not be touched afterwards. All
            // the warm-up draws reuse this one chunk.
            m_Buffer->ReleaseChunk(m_Chunk, kWarmupVertexCount, 0);
            // The backup has to be taken before the projection changes on the next line.
            m_Matrices.emplace(*m_Device);
            SetUnitOrthoProjection(-1.0f, 100.0f, *m_Device);
            // Working on a copy keeps the keywords set during warm-up out of the global pass
            // state.
            m_State.CopyFrom(GetDefaultPassContext());
            m_CanDraw = true;
        }
        ~WarmupFrame()
        {
            // Destroyed by hand so that it goes before EndFrame; as an ordinary member it would be
            // destroyed only after the destructor body, with the frame already closed.
            m_Matrices.reset();
            if (m_BeganFrame)
                m_Device->EndFrame();
        }
        WarmupFrame(const WarmupFrame&) = delete;
        WarmupFrame& operator=(const WarmupFrame&) = delete;

        bool CanDraw() const { return m_CanDraw; }
        ShaderPassContext& GetState() { return m_State; }
        // Valid only after CanDraw() returned true, since the pointer may be null otherwise.
        DynamicGeometryBuffer& GetBuffer() { return *m_Buffer; }
        const DynamicGeometryChunk& GetChunk() const { return m_Chunk; }

    private:
        GfxDevice* m_Device = nullptr;
        bool m_BeganFrame = false;
        bool m_CanDraw = false;
        DynamicGeometryBuffer* m_Buffer = nullptr;
        DynamicGeometryChunk m_Chunk = {};
        // Optional because it needs the device and is made only once all the checks have passed.
        std::optional<DeviceMatricesBackup> m_Matrices;
        ShaderPassContext m_State;
    };

    // The selection of WarmUp and ForEachVariantPass: each variant's passes of its pass type in
    // the subshaders within the global maximum LOD, normal passes only.
    void SelectVariantPasses(const ShaderVariantMap& shaders, ShaderPassContext& state, ShaderVariantCollection::VariantPassFunction function,
        void* user1, void* user2)
    {
        struct SelectedPass
        {
            int32_t subShader;
            ShaderPass* pass;
        };
        dynamic_array<SelectedPass> selected(kMemTempAlloc);
        const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
        for (const ShaderVariantMap::Entry& entry : shaders)
        {
            Shader* shader = entry.key.Get();
            // A key may resolve to no shader, or the shader may have no runtime form; its variants
            // are then skipped without a callback.
            RuntimeShader* form = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
            if (form == nullptr)
                continue;
            for (const VariantInfo& variant : entry.value.variants)
            {
                // One array serves all variants and is only emptied here, which saves an
                // allocation for each.
                selected.resize_uninitialized(0);
                // AddVariant refuses pass types out of range, but a list read from stored data
                // does not go through it.
                if (variant.passType >= 0 && variant.passType < ShaderVariantCollection::kPassTypeCount)
                    for (int32_t s = 0; s < form->GetSubShaderCount(); ++s)
                    {
                        const SubShader& subShader = form->GetSubShader(s);
                        // With a maximum of 200, a subshader of LOD 200 is kept and one of 300 is
                        // skipped.
                        if (subShader.GetLOD() > maximumLOD)
                            continue;
                        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
                        {
                            ShaderPass* pass = subShader.GetPass(p);
                            if (pass != nullptr && pass->GetState().GetLightModeIndex() == variant.passType)
                                selected.push_back(SelectedPass{s, pass});
                        }
                    }
                for (const SelectedPass& choice : selected)
                {
                    if (choice.pass->GetType() != kShaderPassNormal)
                        continue;
                    // Set again before each call because the callback gets the state by reference
                    // and may change it.
                    state.keywords = variant.keywords;
                    function(shader, choice.subShader, choice.pass, variant, user1, user2, state);
                }
            }
        }
    }

    // The two untyped arguments must be the geometry buffer and then the chunk, in the order
    // WarmUp passes them; the casts cannot check this.
    void WarmupSelectedPass(Shader* shader, int32_t, ShaderPass* pass, const VariantInfo&, void* buffer, void* chunk, ShaderPassContext& state)
    {
        WarmupShaderPass(shader, pass, state, *static_cast<DynamicGeometryBuffer*>(buffer), *static_cast<const DynamicGeometryChunk*>(chunk));
    }

    // A sorted set of pointers: true when the pointer was added, false when it was there.
    bool InsertOnce(dynamic_array<const void*>& set, const void* pointer)
    {
        const void** at = std::lower_bound(set.begin(), set.end(), pointer);
        if (at != set.end() && *at == pointer)
            return false;
        set.insert(at, pointer);
        return true;
    }
}

void SetShaderWarmupInstancing(const ShaderWarmupInstancing* instancing)
{
    s_WarmupInstancing = instancing;
}

const ShaderWarmupInstancing* GetShaderWarmupInstancing()
{
    return s_WarmupInstancing;
}

// False means that the pass could not be applied and nothing was drawn. The keywords must already
// be in the state, since Apply gets its variant selection from there.
bool WarmupShaderPass(Shader* shader, ShaderPass* pass, ShaderPassContext& state, DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk)
{
    RuntimeShader* form = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const PropertySheet* defaults = form != nullptr ? form->GetDefaultProperties() : nullptr;
    PassPrograms programs = {};
    const int32_t channelMask = pass->Apply(0, defaults, &state, shader, 0, nullptr, &programs, nullptr);
    // A result of -1 marks failure, so it must be caught before the value is cast to an unsigned
    // mask, where it would mean all channels.
    if (channelMask == -1)
        return false;
    const ShaderWarmupInstancing* instancing = s_WarmupInstancing;
    // The table is tested for null before its function is called. If one condition fails, the pass
    // gets the single plain draw at the end.
    if (state.keywords.IsEnabled(kKeywordInstancingOn) && pass->GetHasInstancingVariant() && instancing != nullptr
        && instancing->needsBatchSizePrograms())
    {
        // The device has a program per batch size: each size class up to the capacity once.
        int32_t capacity = -1;
        void* batch = instancing->createBatch(programs, capacity);
        // Without a batch nothing is drawn, yet the pass still counts as handled.
        if (batch == nullptr)
            return true;
        // The last step is cut to the capacity: 100 gives sizes 32, 64, 96 and 100, 64 gives 32
        // and 64, and 20 gives just 20. With no positive capacity there is no draw.
        if (capacity > 0)
            for (int32_t size = kWarmupBatchStep; size < capacity + kWarmupBatchStep; size += kWarmupBatchStep)
            {
                instancing->setBatchSize(batch, std::min(capacity, size));
                DrawWarmupChunk(buffer, chunk, uint32_t(channelMask));
            }
        // The batch size goes back to zero before the batch is destroyed.
        instancing->setBatchSize(batch, 0);
        instancing->destroyBatch(batch);
        return true;
    }
    DrawWarmupChunk(buffer, chunk, uint32_t(channelMask));
    return true;
}

bool WarmupShaderPass(Shader* shader, ShaderPass* pass, ShaderPassContext& state, const ShaderKeywordSet& keywords, DynamicGeometryBuffer& buffer,
    const DynamicGeometryChunk& chunk)
{
    // The keywords stay in the state after the call, so a caller that reuses it must set its own.
    state.keywords = keywords;
    return WarmupShaderPass(shader, pass, state, buffer, chunk);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_IsWarmedUp)
        return;
    // Set before the work, so an attempt that finds no usable device also counts. Only a change to
    // the collection brings another attempt.
    m_IsWarmedUp = true;
    // Tested before the frame object is made, so an empty collection does not open a device frame.
    if (m_Shaders.empty())
        return;
    WarmupFrame frame;
    if (!frame.CanDraw())
        return;
    // A local copy, because the accessor returns a const reference and the callback argument is a
    // plain void pointer.
    DynamicGeometryChunk chunk = frame.GetChunk();
    SelectVariantPasses(m_Shaders, frame.GetState(), WarmupSelectedPass, &frame.GetBuffer(), &chunk);
}

// Makes the same selection as WarmUp but opens no frame, draws nothing itself and leaves the
// warmed-up flag alone. The callback gets a private copy of the global pass state.
void ShaderVariantCollection::ForEachVariantPass(VariantPassFunction function, void* user1, void* user2)
{
    ShaderPassContext state;
    state.CopyFrom(GetDefaultPassContext());
    SelectVariantPasses(m_Shaders, state, function, user1, user2);
}

void WarmupAllShaders()
{
    const double start = GetElapsedRealtime();
    WarmupFrame frame;
    if (!frame.CanDraw())
        return;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordShader, shaders);
    // Both sets span all shaders, so a pass or program shared between shaders is handled once.
    dynamic_array<const void*> passesDone(kMemTempAlloc);
    dynamic_array<const void*> programsDone(kMemTempAlloc);
    int32_t shaderCount = 0;
    int32_t combinationCount = 0;
    ShaderPassContext& state = frame.GetState();
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        RuntimeShader* form = shader->GetRuntimeShader();
        if (form == nullptr)
            continue;
        ++shaderCount;
        int32_t combinations = 0;
        // Unlike WarmUp, this visits every subshader whatever its LOD.
        for (int32_t s = 0; s < form->GetSubShaderCount(); ++s)
        {
            const SubShader& subShader = form->GetSubShader(s);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            {
                ShaderPass* pass = subShader.GetPass(p);
                // InsertOnce stands last so that only normal passes get into the set.
                if (pass == nullptr || pass->GetType() != kShaderPassNormal || !InsertOnce(passesDone, pass))
                    continue;
                // The stage with more variants decides how many combinations the pass has.
                ShaderProgram* vertex = pass->GetState().GetProgram(1);
                ShaderProgram* fragment = pass->GetState().GetProgram(2);
                // Vertex 8 against fragment 4 picks the vertex program, while 4 against 4 picks
                // the fragment one. With just one stage present, that one is used.
                ShaderProgram* program = vertex != nullptr && fragment != nullptr && vertex->GetVariantCount() > fragment->GetVariantCount()
                    ? vertex
                    : (fragment != nullptr ? fragment : vertex);
                if (program == nullptr)
                {
                    // A pass without either program counts as one combination although nothing is
                    // drawn for it.
                    ++combinations;
                    continue;
                }
                // A program shared by several passes is warmed up only with the first pass that
                // brings it.
                if (!InsertOnce(programsDone, program))
                    continue;
                for (int32_t k = 0; k < program->GetVariantCount(); ++k)
                {
                    const SubProgram* variant = program->GetVariant(k);
                    // Each variant is applied with its own keywords, and only those whose pass
                    // could be applied are counted.
                    if (variant != nullptr
                        && WarmupShaderPass(shader, pass, state, variant->GetKeywords(), frame.GetBuffer(), frame.GetChunk()))
                        ++combinations;
                }
            }
        }
        combinationCount += combinations;
    }
    // The time includes the frame set-up, as the clock was read before it. Nothing is printed when
    // the frame could not draw.
    PrintConsole("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinationCount, GetElapsedRealtime() - start);
}
