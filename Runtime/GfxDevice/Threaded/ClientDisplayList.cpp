// ClientDisplayList: the recorded bytes, their patch lists and reference count, and the current
// values a play writes into the bytes.
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>

// Keeps a private copy of recorded command bytes and refreshes the property values inside it for
// each play. ComputePatchValues gathers the current values from the sheet or the device's
// built-ins into one packed buffer, and ApplyPatchValues copies them from there to each entry's
// offset. The buffer carries no index: the two agree only because both walk the lists in kind
// order and advance by the same sizes, so a change to one needs the same change in the other. The
// split lets the values be read apart from the thread that executes the bytes.
static const uint32_t kPatchElementSizes[kDisplayListPatchKindCount] = {4, 16, 64, 16, 4};

void DisplayListPatches::Clear()
{
    // The memory stays for the next recording.
    for (dynamic_array<DisplayListPatch>& list : lists)
        list.resize_uninitialized(0);
    elementTotals[0] = elementTotals[1] = elementTotals[2] = 0;
}

// Float, vector and matrix entries may cover several elements, so their totals count; a texture or
// integer entry is one element whatever its count. Two floats, two vectors, one matrix, one
// texture and one integer take 8 + 32 + 64 + 16 + 4 = 124 bytes.
uint32_t DisplayListPatches::GetGroupSize(int32_t kind) const
{
    if (kind < kDisplayListPatchTexture)
        return uint32_t(elementTotals[kind]) * kPatchElementSizes[kind];
    return uint32_t(lists[kind].size()) * kPatchElementSizes[kind];
}

ClientDisplayList::ClientDisplayList(const void* bytes, uint32_t size, const DisplayListPatches& patches, const DisplayListContextState& state,
    GfxDeviceClient* owner)
    : GfxDisplayList(kMemGfxDevice)
    , m_Owner(owner)
    , m_Bytes(nullptr)
    , m_Size(size)
    , m_State(state)
{
    // An empty recording still gets four bytes, so m_Bytes is null only when the allocation
    // failed.
    m_Bytes = static_cast<uint8_t*>(KavriMalloc(size != 0 ? size : 4, 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Bytes != nullptr && size != 0)
        std::memcpy(m_Bytes, bytes, size);
    for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        m_Patches.lists[kind] = patches.lists[kind];
    for (int i = 0; i < 3; ++i)
        m_Patches.elementTotals[i] = patches.elementTotals[i];
}

ClientDisplayList::~ClientDisplayList()
{
    KAVRI_FREE(kMemGfxDevice, m_Bytes);
}

void ClientDisplayList::Call(GfxDeviceClient& client, const PropertySheet* properties)
{
    client.CallDisplayList(*this, properties);
}

void ClientDisplayList::Play(const PropertySheet* properties)
{
    if (m_Owner != nullptr)
        m_Owner->CallDisplayList(*this, properties);
}

bool ClientDisplayList::HasPatches() const
{
    for (const dynamic_array<DisplayListPatch>& list : m_Patches.lists)
        if (!list.empty())
            return true;
    return false;
}

static bool IsOrdinaryName(int32_t name)
{
    // -1 has both top bits set and would read as a built-in texture id, so it is tested first.
    return name == -1 || (uint32_t(name) & kDisplayListBuiltinMask) == 0;
}

// The sheet's bytes of an entry: by position, or the first property of that name and section.
static const uint8_t* FindPropertyValue(const PropertySheet* sheet, PropertyKind section, const DisplayListPatch& patch,
    uint32_t elementSize, uint32_t& available)
{
    available = 0;
    if (sheet == nullptr)
        return nullptr;
    if (patch.position >= 0)
    {
        // The position was noted at recording time and this sheet may be a different one, so it is
        // checked against the sheet's own size. With 32 value bytes, position 16 and 16-byte
        // elements, room is 1 even if the entry claims 3. Room can be 0 while the returned pointer
        // is not null, so callers have to look at available as well.
        const size_t bytes = sheet->GetValueByteCount();
        if (size_t(patch.position) >= bytes || patch.available <= 0)
            return nullptr;
        const size_t room = (bytes - size_t(patch.position)) / elementSize;
        available = uint32_t(size_t(patch.available) < room ? size_t(patch.available) : room);
        return sheet->GetValues().data() + patch.position;
    }
    const int entry = sheet->FindEntry(patch.name, section);
    if (entry < 0)
        return nullptr;
    available = uint32_t(PropertySheet::GetElementCount(sheet->GetDescriptionAt(entry)));
    return sheet->GetValueAt(entry);
}

// Count elements of a built-in value; the tag chooses the array, the index where to start.
static uint32_t CopyBuiltinValues(const BuiltinShaderParamValues& params, int32_t name, uint32_t elementSize, uint32_t count, uint8_t* out)
{
    const uint32_t tag = uint32_t(name) & kDisplayListBuiltinMask;
    const uint32_t index = uint32_t(name) & ~kDisplayListBuiltinMask;
    const uint8_t* base;
    uint32_t valueSize;
    uint32_t valueCount;
    if (tag == kDisplayListBuiltinVector)
    {
        base = reinterpret_cast<const uint8_t*>(params.vectors);
        valueSize = sizeof(Vector4f);
        valueCount = kShaderVecBuiltinCount;
    }
    else if (tag == kDisplayListBuiltinMatrix)
    {
        base = reinterpret_cast<const uint8_t*>(params.matrices);
        valueSize = sizeof(Matrix4x4f);
        valueCount = kShaderMatBuiltinCount;
    }
    else
    {
        base = reinterpret_cast<const uint8_t*>(params.textures);
        valueSize = sizeof(TextureSlot);
        valueCount = kShaderTexBuiltinCount;
    }
    // An index past the array copies nothing, and the caller then treats the whole entry as
    // missing.
    if (index >= valueCount)
        return 0;
    // Never past the end of the built-in array.
    const uint32_t room = (valueCount - index) * valueSize / elementSize;
    // Room is counted in the caller's elements, not in built-in values: the last vector yields 16
    // / 4 = 4 floats, or one vector.
    const uint32_t n = count < room ? count : room;
    std::memcpy(out, base + size_t(index) * valueSize, size_t(n) * elementSize);
    return n;
}

static void FillMissing(int32_t kind, uint8_t* out, uint32_t from, uint32_t count)
{
    const uint32_t size = kPatchElementSizes[kind];
    // Elements before from already hold values and stay. With from 1 and count 3, elements 1 and 2
    // are filled; with from equal to count nothing changes.
    std::memset(out + size_t(from) * size, 0, size_t(count - from) * size);
    if (kind != kDisplayListPatchMatrix)
        return;
    for (uint32_t i = from; i < count; ++i)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        std::memcpy(out + size_t(i) * size, &identity, sizeof(identity));
    }
}

// The binding the patch's form lays out: with the slot's texture, or with none.
static void WriteTextureBinding(const TextureSlot* slot, const DisplayListPatch& patch, uint8_t* out)
{
    if (patch.textureForm == kDisplayListTextureSampler)
    {
        SamplerTextureBinding binding;
        if (slot != nullptr)
            ResolveSamplerTexture(slot, uint32_t(patch.textureParam1), uint32_t(patch.textureParam2), patch.multisampled != 0, binding);
        else
        {
            // Zeroing leaves texture id 0 while unit and sampler keep the recorded values, so the
            // entry still addresses the same slot.
            std::memset(&binding, 0, sizeof(binding));
            binding.textureUnit = uint32_t(patch.textureParam1);
            binding.samplerIndex = uint32_t(patch.textureParam2);
        }
        std::memcpy(out, &binding, sizeof(binding));
        return;
    }
    // Without a texture the binding stays empty but for its sampler bind point.
    const GfxTextureBinding binding = slot != nullptr ? GfxTextureBinding{slot->textureID, patch.textureParam1, patch.textureParam2, slot->dimension}
                                                      : GfxTextureBinding{0, 0, patch.textureParam2, 0};
    std::memcpy(out, &binding, sizeof(binding));
}

void ClientDisplayList::ComputePatchValues(const PropertySheet* properties, const GfxDevice& device, dynamic_array<uint8_t>& out) const
{
    uint32_t total = 0;
    for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        total += m_Patches.GetGroupSize(kind);
    // The buffer starts uninitialised, so each numeric entry has to write all its elements;
    // FillMissing covers those without a value.
    out.resize_uninitialized(total);
    uint8_t* cursor = out.data();
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParams();
    static const PropertyKind kSections[3] = {kPropertyKindFloat, kPropertyKindVector, kPropertyKindMatrix};
    for (int32_t kind = kDisplayListPatchFloat; kind <= kDisplayListPatchMatrix; ++kind)
    {
        const uint32_t size = kPatchElementSizes[kind];
        for (const DisplayListPatch& patch : m_Patches.lists[kind])
        {
            uint32_t copied = 0;
            if (!IsOrdinaryName(patch.name))
                copied = CopyBuiltinValues(builtins, patch.name, size, patch.count, cursor);
            else if (const uint8_t* value = FindPropertyValue(properties, kSections[kind], patch, size, copied))
            {
                // The sheet may hold more elements than the command expects; the surplus would run
                // into the next entry's values.
                copied = copied < patch.count ? copied : patch.count;
                std::memcpy(cursor, value, size_t(copied) * size);
            }
            else
                copied = 0;
            // Covers the shortfall: one float found for a count of 2 leaves the second at 0.
            FillMissing(kind, cursor, copied, patch.count);
            // Moves by the expected count, not by the copied one, to stay in step with
            // ApplyPatchValues.
            cursor += size_t(patch.count) * size;
        }
    }
    for (const DisplayListPatch& patch : m_Patches.lists[kDisplayListPatchTexture])
    {
        TextureSlot slot;
        bool found = false;
        if (!IsOrdinaryName(patch.name))
        {
            found = CopyBuiltinValues(builtins, patch.name, sizeof(TextureSlot), 1, reinterpret_cast<uint8_t*>(&slot)) == 1;
        }
        else if (patch.position >= 0 && properties != nullptr &&
            size_t(patch.position) + sizeof(TextureSlot) <= properties->GetValueByteCount())
        {
            std::memcpy(&slot, properties->GetValues().data() + patch.position, sizeof(slot));
            found = true;
        }
        // Without a position no texture is looked up by name: the binding stays empty.
        WriteTextureBinding(found ? &slot : nullptr, patch, cursor);
        cursor += kPatchElementSizes[kDisplayListPatchTexture];
    }
    for (const DisplayListPatch& patch : m_Patches.lists[kDisplayListPatchInteger])
    {
        // Integer properties are the sheet's one-word entries of the buffer section.
        uint32_t word = 0;
        // A copy with available set to 1, because FindPropertyValue refuses a position whose
        // available is 0, and an integer entry needs exactly one word.
        DisplayListPatch single = patch;
        single.available = 1;
        uint32_t available = 0;
        // A position less than four bytes from the end gives a pointer but no room, so available
        // is tested too and the word stays 0.
        if (const uint8_t* value = FindPropertyValue(properties, kPropertyKindBuffer, single, 4, available))
            if (available != 0)
                std::memcpy(&word, value, sizeof(word));
        std::memcpy(cursor, &word, sizeof(word));
        cursor += 4;
    }
}

void ClientDisplayList::ApplyPatchValues(const uint8_t* groups)
{
    const uint8_t* cursor = groups;
    for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
    {
        for (const DisplayListPatch& patch : m_Patches.lists[kind])
        {
            // Texture and integer entries take one element whatever their count, as in
            // GetGroupSize.
            const uint32_t bytes = kind <= kDisplayListPatchMatrix ? uint32_t(patch.count) * kPatchElementSizes[kind] : kPatchElementSizes[kind];
            // Entries are made by the recording client inside its own bytes; the check keeps a
            // damaged list from writing outside them.
            if (patch.offset >= 0 && uint64_t(patch.offset) + bytes <= m_Size)
                std::memcpy(m_Bytes + patch.offset, cursor, bytes);
            // Advances past a skipped entry too; otherwise the entries after it would receive
            // their neighbours' values.
            cursor += bytes;
        }
    }
}
