// What a device client hands out as device objects: its own records, valid the moment the creating
// call returns. The render thread stores the backend object into a record when it executes the
// creation command; later commands carry the record and the worker reads the backend object out.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <cstdint>

// A render surface of a client; the base part is what callers and the interface see.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* backend;
    int32_t value;
    int32_t reserved;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ClientRenderSurface) == 44, "the client's render surface record is 44 bytes");
#endif

class ClientGfxBuffer : public GfxBuffer
{
public:
    explicit ClientGfxBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), staging(nullptr), writeOffset(0), writeSize(0), backend(nullptr) {}

    // The block BeginBufferWrite handed out while recording.
    void* staging;
    uint32_t writeOffset;
    uint32_t writeSize;
    GfxBuffer* backend;
};

// State records: a copy of the description (the device state's own head) and the backend state.
struct ClientBlendState : DeviceBlendState
{
    const DeviceBlendState* backend;
};
struct ClientDepthState : DeviceDepthState
{
    const DeviceDepthState* backend;
};
struct ClientStencilState : DeviceStencilState
{
    const DeviceStencilState* backend;
};
struct ClientRasterState : DeviceRasterState
{
    const DeviceRasterState* backend;
};

// The vertex channel layout a declaration describes is 32 bytes.
inline constexpr uint32_t kClientVertexLayoutSize = 32;

struct ClientVertexDeclaration : VertexDeclaration
{
    VertexDeclaration* backend;
    uint8_t layout[kClientVertexLayoutSize];
};

class GfxDevice;
// The backend declaration of a client declaration record (void* so that stream cells pass as
// they are), made by the backend on first use and kept in the record.
VertexDeclaration* GetBackendVertexDeclaration(GfxDevice& backend, void* record);

inline RenderSurfaceBase* GetBackendSurface(const RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<const ClientRenderSurface*>(surface)->backend : nullptr;
}

inline GfxBuffer* GetBackendBuffer(const GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<const ClientGfxBuffer*>(buffer)->backend : nullptr;
}

// A compute program of a client: the cell a ComputeProgramHandle names, holding the backend's
// handle once the render thread has created the program.
struct ClientComputeProgram
{
    ComputeProgramHandle backend;
};

inline ComputeProgramHandle GetBackendComputeProgram(ComputeProgramHandle handle)
{
    return handle.object != nullptr ? static_cast<const ClientComputeProgram*>(handle.object)->backend : ComputeProgramHandle();
}

// A skin bone buffer of a client and the backend's object, null until created.
struct ClientSkinBoneBuffer
{
    void* backend;
};

class GfxDeviceClient;

// A timer query of a client: what the caller holds, with the backend's query once the render
// thread has made it (null where the device has none: then measuring does nothing and the
// elapsed time is the "no result" value). Measuring and asking go through the client that made it.
class ClientTimerQuery : public GfxTimerQuery
{
public:
    explicit ClientTimerQuery(GfxDeviceClient& owner) : client(&owner), backend(nullptr) {}
    void Measure() override;
    uint64_t GetElapsed(uint32_t flags) override;

    GfxDeviceClient* client;
    GfxTimerQuery* backend;
};
