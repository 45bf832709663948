// Occlusion culling data: the stored bytes handed to the occlusion module and read back from it,
// and the scene table.
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
    Object* ProduceOcclusionCullingData(MemLabel label, ObjectCreationMode) { return KAVRI_NEW(OcclusionCullingData, label)(label); }

    // The registration is a side effect of initialising this constant: it ties the producer and
    // the object size to the class's type record.
    const bool s_OcclusionCullingDataFunctions =
        SetEngineClassFunctions(kTypeRecordOcclusionCullingData, ProduceOcclusionCullingData, sizeof(OcclusionCullingData));
}

// Both outputs are written even when the result is false, so callers must test the result before
// using them. Index 2147483000 with size 1000 gives end 2147484000, past 2147483647, and is
// refused. Size 0 at a valid index passes as an empty slice.
bool GetOcclusionSlice(int32_t index, int32_t size, int64_t& first, int64_t& end)
{
    first = index;
    // Each operand is widened before the addition; a 32-bit sum could overflow before the range
    // test sees it.
    end = int64_t(index) + int64_t(size);
    return index >= 0 && size >= 0 && end <= INT32_MAX;
}

const TypeRecord* OcclusionCullingData::GetTypeRecord() { return &kTypeRecordOcclusionCullingData; }

OcclusionCullingData::OcclusionCullingData(MemLabel label) : NamedObject(label), m_BakedData(nullptr), m_Scenes(kMemDynamicArray) {}

OcclusionCullingData::~OcclusionCullingData()
{
    // The clean-up released it; an object destroyed without one must not keep the module's block.
    UnloadOcclusionData();
}

void OcclusionCullingData::CleanupBeforeDestroy()
{
    // Runs before the base clean-up. The destructor's later call then finds a null pointer and
    // returns at once.
    UnloadOcclusionData();
    NamedObject::CleanupBeforeDestroy();
}

void OcclusionCullingData::UnloadOcclusionData()
{
    // Makes repeated calls harmless, which the clean-up followed by the destructor relies on.
    if (m_BakedData == nullptr)
        return;
    if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
        module->UnloadOcclusionData(m_BakedData);
    SceneRendererTable* table = GetSceneRendererTable();
    // The table may be bound to another data object, whose static data must stay valid, so the
    // binding is compared first.
    if (table != nullptr && table->GetOcclusionData() == this)
        table->InvalidateStaticData(true);
    m_BakedData = nullptr;
}

void OcclusionCullingData::SetPVSData(const uint8_t* bytes, size_t size)
{
    // The old block goes before the new bytes are looked at, so empty input leaves no baked data
    // at all. The bytes must therefore not point into the block currently held.
    UnloadOcclusionData();
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    if (size != 0 && bytes != nullptr && module != nullptr)
        m_BakedData = module->LoadOcclusionData(bytes, size);
}

// A linear search in stored order, so with duplicate GUIDs the earlier entry hides the later one.
const OcclusionScene* OcclusionCullingData::FindScene(const GUID& scene) const
{
    for (const OcclusionScene& entry : m_Scenes)
    {
        if (entry.scene == scene)
            return &entry;
    }
    return nullptr;
}

int32_t OcclusionCullingData::GetTotalRendererCount() const
{
    // Stored sizes are outside input: negative ones count nothing and the sum stops at the 32-bit range.
    int64_t total = 0;
    // Two entries of 2000000000 sum to 4000000000 in 64 bits and return as 2147483647; an entry of
    // -5 adds 0.
    for (const OcclusionScene& entry : m_Scenes)
        total += entry.sizeRenderers > 0 ? entry.sizeRenderers : 0;
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

template<typename TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // The reader bounds the count by the bytes left before the buffer is sized.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        transfer.Transfer(bytes, "m_PVSData");
        bool replace = true;
        // A type tree read can meet stored data without this field. The array is then empty
        // through absence, and the baked data already held is kept.
        if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
            replace = transfer.DidReadLastField();
        if (replace)
            SetPVSData(bytes.data(), bytes.size());
        transfer.Transfer(m_Scenes, "m_Scenes");
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
        // With no baked data or no module the array stays empty, and the field is still written so
        // the layout does not change.
        if (m_BakedData != nullptr && module != nullptr)
        {
            // The handle is read as the address of the data bytes themselves, so a module must
            // hand out handles of that form.
            const uint8_t* block = reinterpret_cast<const uint8_t*>(m_BakedData);
            bytes.assign(block, block + module->GetOcclusionDataSize(m_BakedData));
        }
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Transfer(m_Scenes, "m_Scenes");
    }
    else if constexpr (!__is_same(TransferFunction, PPtrRemapTransfer))
    {
        // The type tree sees the layout only; there are no references to remap.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // An empty array is enough to describe the field. Names and order match the reading and
        // writing branches, and must be changed together with them.
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Transfer(m_Scenes, "m_Scenes");
    }
}

// The template's body lives in this source file, so each transfer type used elsewhere needs its
// instantiation here.
template void OcclusionCullingData::Transfer(StreamWriteTransfer& transfer);
template void OcclusionCullingData::Transfer(StreamReadTransfer& transfer);
template void OcclusionCullingData::Transfer(PPtrRemapTransfer& transfer);
template void OcclusionCullingData::Transfer(TypeTreeBuildTransfer& transfer);
template void OcclusionCullingData::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingData)
