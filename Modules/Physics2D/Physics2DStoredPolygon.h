// The stored form of a Polygon2D ("Polygon2D" with its "m_Paths"), read into a copy first so that a
// read that runs out of bytes leaves the collider's paths as they were.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/SerializeTraits.h"

struct StoredPolygon2D
{
    explicit StoredPolygon2D(MemLabel label) : m_Paths(label) {}
    dynamic_array<dynamic_array<Vector2f>> m_Paths;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

    void From(const Polygon2D& polygon)
    {
        m_Paths.clear_dealloc();
        m_Paths.resize_initialized(polygon.GetPathCount(), dynamic_array<Vector2f>(m_Paths.get_memory_label()));
        for (size_t i = 0; i < polygon.GetPathCount(); ++i)
            m_Paths[i].assign(polygon.GetPath(i).begin(), polygon.GetPath(i).end());
    }
    void To(Polygon2D& polygon) const
    {
        polygon.SetPathCount(uint32_t(m_Paths.size()));
        for (size_t i = 0; i < m_Paths.size() && i < polygon.GetPathCount(); ++i)
            polygon.GetPath(i).assign(m_Paths[i].begin(), m_Paths[i].end());
    }
};
