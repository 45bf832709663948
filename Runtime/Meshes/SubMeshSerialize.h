// The stored form of a sub-mesh ("SubMesh", serializedVersion 2; version 1 stored a strip flag),
// shared by meshes and sprite render data.
#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <type_traits>

template<>
struct SerializeTraits<SubMesh>
{
    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 48;
    template<class TransferFunction>
    static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(data.topology, "topology");
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Version 1 stored only whether the run is a strip.
            if (transfer.IsStoredVersionAtMost(1))
            {
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                data.topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
        }
        transfer.Transfer(data.baseVertex, "baseVertex");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
    }
};
