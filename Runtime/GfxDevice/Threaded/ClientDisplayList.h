// ClientDisplayList: a recorded run of device commands that can be played many times. The bytes
// are those a client recorded into its growable stream; playing writes one command that makes the
// worker execute them (threaded) or executes them at once on the calling thread. Values that stand
// for shader properties are not frozen: the patch lists say where they lie in the bytes, and every
// play writes the current values there before the commands run.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class GfxDevice;
class GfxDeviceClient;
class PropertySheet;

// The five patch lists, in this order.
enum DisplayListPatchKind : int32_t
{
    kDisplayListPatchFloat = 0,
    kDisplayListPatchVector = 1,
    kDisplayListPatchMatrix = 2,
    kDisplayListPatchTexture = 3,
    kDisplayListPatchInteger = 4,
    kDisplayListPatchKindCount = 5,
};

// The binding a texture patch overwrites: a texture command's binding (GfxTextureBinding) or an
// entry of a prepared texture section (SamplerTextureBinding).
enum DisplayListTextureForm : uint8_t
{
    kDisplayListTextureBinding = 0,
    kDisplayListTextureSampler = 1,
};

// A property name with one of these in its top two bits names a built-in value of the device
// (the low 30 bits its index) instead of a property of the sheet.
inline constexpr uint32_t kDisplayListBuiltinMask = 0xC0000000u;
inline constexpr uint32_t kDisplayListBuiltinVector = 0x40000000u;
inline constexpr uint32_t kDisplayListBuiltinMatrix = 0x80000000u;
inline constexpr uint32_t kDisplayListBuiltinTexEnv = 0xC0000000u;

// Where one value of a recorded command lies and which property it stands for.
struct DisplayListPatch
{
    // Byte offset in the recorded bytes.
    int32_t offset;
    // A property name id (or -1), or a built-in id.
    int32_t name;
    // Byte position of the value in the sheet's value bytes; -1 finds it by name.
    int32_t position;
    // Texture patches: the bind point and sampler bind point of the binding written.
    int32_t textureParam1;
    int16_t textureParam2;
    // Elements at position (used when position >= 0).
    int16_t available;
    // Elements the recorded command expects.
    uint16_t count;
    // Texture patches: the form of the binding written, and for the sampler form whether the
    // sampler takes multisampled textures.
    uint8_t textureForm = kDisplayListTextureBinding;
    uint8_t multisampled = 0;
};

// What a recording collects besides its bytes.
struct DisplayListPatches
{
    dynamic_array<DisplayListPatch> lists[kDisplayListPatchKindCount];
    // Elements over all entries of the float, vector and matrix lists.
    int32_t elementTotals[3] = {0, 0, 0};

    void Clear();
    // The bytes of the five value groups one play carries.
    uint32_t GetGroupSize(int32_t kind) const;
};

// The recording context's state a play gives back to the client.
struct DisplayListContextState
{
    bool shadersSet;
    uint8_t stageFlags[kShaderStageCount];
    int32_t stencilRefWhenDisabled;
};

class ClientDisplayList : public GfxDisplayList
{
public:
    // Copies the recorded bytes and patches; the reference count starts at 1. The owner is the
    // client that Play replays the list on.
    ClientDisplayList(const void* bytes, uint32_t size, const DisplayListPatches& patches, const DisplayListContextState& state,
        GfxDeviceClient* owner = nullptr);
    ~ClientDisplayList() override;

    // Plays the list on the client with the current values of the sheet (which may be null).
    void Call(GfxDeviceClient& client, const PropertySheet* properties = nullptr);
    // Call on the owner; nothing without one.
    void Play(const PropertySheet* properties) override;

    const void* GetBytes() const { return m_Bytes; }
    uint32_t GetSize() const { return m_Size; }
    const DisplayListPatches& GetPatches() const { return m_Patches; }
    const DisplayListContextState& GetContextState() const { return m_State; }
    bool HasPatches() const;

    // The five value groups of one play, one after the other: the current values of every entry
    // from the sheet or the device's built-in values, missing ones filled (0, zero vectors,
    // identity matrices, empty bindings).
    void ComputePatchValues(const PropertySheet* properties, const GfxDevice& device, dynamic_array<uint8_t>& out) const;
    // Writes the groups of one play into the bytes at each entry's offset. Only the thread that
    // executes the list does this, one play at a time.
    void ApplyPatchValues(const uint8_t* groups);

private:
    GfxDeviceClient* m_Owner;
    uint8_t* m_Bytes;
    uint32_t m_Size;
    DisplayListPatches m_Patches;
    DisplayListContextState m_State;
};
