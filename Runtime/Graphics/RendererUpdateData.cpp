// Creation, in-place initialisation and destruction of renderer update records.
#include "Runtime/Graphics/RendererUpdateData.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
    // Until an accessor is installed, new records get a null boundsArray.
    SceneRendererBoundsAccessor s_BoundsAccessor = nullptr;
}

void SetSceneRendererBoundsAccessor(SceneRendererBoundsAccessor accessor)
{
    s_BoundsAccessor = accessor;
}

// Writes both fields, so the memory may be uninitialised, as it is when CreateRendererUpdateData
// calls this.
void InitRendererUpdateData(RendererUpdateData* data, const SceneRendererTable& table)
{
    data->boundsArray = s_BoundsAccessor != nullptr ? s_BoundsAccessor(table) : nullptr;
    data->updateStamp = -1;
}

RendererUpdateData* CreateRendererUpdateData(const SceneRendererTable& table, MemLabel label)
{
    RendererUpdateData* data = static_cast<RendererUpdateData*>(KavriMallocAligned(sizeof(RendererUpdateData), label, 16, __FILE__, __LINE__));
    if (data == nullptr)
        return nullptr;
    InitRendererUpdateData(data, table);
    return data;
}

// The renderer is ignored: the record covers the whole table either way, and the parameter only
// gives the function the form of a create-one callback.
RendererUpdateData* CreateRendererUpdateDataFor(const SceneRendererTable& table, const Renderer*, MemLabel label)
{
    return CreateRendererUpdateData(table, label);
}

// Null is accepted, and no destructor runs because the record owns nothing.
void DestroyRendererUpdateData(RendererUpdateData* data, MemLabel label)
{
    if (data != nullptr)
        KavriFree(data, label);
}
