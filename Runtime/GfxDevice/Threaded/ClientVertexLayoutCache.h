// ClientVertexLayoutCache: the one cache of vertex declarations that every device client shares.
// Its records are client declarations, whose backend declaration the render thread (or a direct
// client) makes when a draw first needs it; equal layouts get one record across all clients.
#pragma once

#include "Runtime/RenderLoops/VertexLayoutCache.h"

#include <atomic>
#include <cstdint>

class ClientVertexLayoutCache : public VertexLayoutCache
{
public:
    // The shared cache, made by the first client; every client holds one reference.
    static ClientVertexLayoutCache& Acquire();
    // Drops the reference; the last one destroys the cache with every declaration.
    static void Release();
    // The shared cache while any client holds it, else null.
    static ClientVertexLayoutCache* Get();

    ~ClientVertexLayoutCache() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;

private:
    ClientVertexLayoutCache() = default;

    std::atomic<int32_t> m_RefCount{0};
};
