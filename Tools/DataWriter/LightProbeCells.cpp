// Building light probe cells: face matching, inner matrices, hull rays and outer cells.
#include "Tools/DataWriter/LightProbeCells.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
typedef std::array<int32_t, 3> FaceKey;
typedef std::array<int32_t, 2> EdgeKey;

FaceKey SortedFace(int32_t a, int32_t b, int32_t c)
{
    FaceKey key = {a, b, c};
    std::sort(key.begin(), key.end());
    return key;
}

EdgeKey SortedEdge(int32_t a, int32_t b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

// The corners of face i: every corner but i, in order.
std::array<int32_t, 3> FaceCorners(const Tetrahedron& cell, int32_t face)
{
    std::array<int32_t, 3> corners;
    for (int32_t i = 0, n = 0; i < 4; ++i)
        if (i != face)
            corners[n++] = cell.indices[i];
    return corners;
}

// The inverse of the columns P0 - P3, P1 - P3, P2 - P3: the offset from corner 3 to the weights.
void SetInnerMatrix(Tetrahedron& cell, const std::vector<Vector3f>& positions)
{
    const Vector3f& p3 = positions[cell.indices[3]];
    const Vector3f a = positions[cell.indices[0]] - p3, b = positions[cell.indices[1]] - p3, c = positions[cell.indices[2]] - p3;
    // Rows of the inverse are the cross products of the other two columns over the determinant.
    const Vector3f rows[3] = {Cross(b, c), Cross(c, a), Cross(a, b)};
    const float determinant = Dot(a, rows[0]);
    for (int32_t row = 0; row < 3; ++row)
    {
        cell.Set(row, 0, rows[row].x / determinant);
        cell.Set(row, 1, rows[row].y / determinant);
        cell.Set(row, 2, rows[row].z / determinant);
        cell.Set(row, 3, 0.0f);
    }
}

// f(t) = ((Q2 - Q0) x (Q1 - Q0)) . (p - Q0) with Qi = Pi + t Ri, a cubic in t whose coefficients
// are affine in p. Each row holds one coefficient as (x, y, z, 1) weights.
void SetOuterMatrix(Tetrahedron& cell, const Vector3f* p, const Vector3f* r)
{
    const Vector3f a1 = p[1] - p[0], b1 = r[1] - r[0], a2 = p[2] - p[0], b2 = r[2] - r[0];
    const Vector3f n0 = Cross(a2, a1);
    const Vector3f n1 = Cross(a2, b1) + Cross(b2, a1);
    const Vector3f n2 = Cross(b2, b1);
    const float cubic = -Dot(n2, r[0]);
    // Rows of t^2, t and 1: n . p plus a constant.
    const Vector3f normals[3] = {n2, n1, n0};
    const float constants[3] = {-Dot(n2, p[0]) - Dot(n1, r[0]), -Dot(n1, p[0]) - Dot(n0, r[0]), -Dot(n0, p[0])};
    const bool monic = std::fabs(cubic) > 1e-6f;
    cell.indices[3] = monic ? -1 : -2;
    const float scale = monic ? 1.0f / cubic : 1.0f;
    for (int32_t row = 0; row < 3; ++row)
    {
        cell.Set(row, 0, normals[row].x * scale);
        cell.Set(row, 1, normals[row].y * scale);
        cell.Set(row, 2, normals[row].z * scale);
        cell.Set(row, 3, constants[row] * scale);
    }
}
}

void BuildLightProbeCells(const std::vector<Vector3f>& positions, const std::vector<std::array<int32_t, 4>>& tetrahedra, LightProbeData& out)
{
    out.positions.assign(positions.data(), positions.data() + positions.size());
    out.m_Tetrahedralization.m_Tetrahedra.clear();
    for (const std::array<int32_t, 4>& corners : tetrahedra)
    {
        Tetrahedron cell = {};
        for (int32_t i = 0; i < 4; ++i)
        {
            cell.indices[i] = corners[size_t(i)];
            cell.neighbors[i] = -1;
        }
        SetInnerMatrix(cell, positions);
        out.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }

    std::map<FaceKey, std::pair<int32_t, int32_t>> open;
    struct HullFace
    {
        int32_t inner;
        int32_t face;
        std::array<int32_t, 3> corners;
    };
    std::vector<HullFace> hull;
    for (int32_t c = 0; c < int32_t(tetrahedra.size()); ++c)
        for (int32_t f = 0; f < 4; ++f)
        {
            const std::array<int32_t, 3> corners = FaceCorners(out.m_Tetrahedralization.m_Tetrahedra[c], f);
            const FaceKey key = SortedFace(corners[0], corners[1], corners[2]);
            auto found = open.find(key);
            if (found == open.end())
            {
                open[key] = {c, f};
                continue;
            }
            out.m_Tetrahedralization.m_Tetrahedra[c].neighbors[f] = found->second.first;
            out.m_Tetrahedralization.m_Tetrahedra[found->second.first].neighbors[found->second.second] = c;
            open.erase(found);
        }
    for (const auto& entry : open)
    {
        const Tetrahedron& inner = out.m_Tetrahedralization.m_Tetrahedra[entry.second.first];
        std::array<int32_t, 3> corners = FaceCorners(inner, entry.second.second);
        // Outward: the normal (P2 - P0) x (P1 - P0) faces away from the inner cell's other corner.
        const Vector3f& p0 = positions[corners[0]];
        const Vector3f normal = Cross(positions[corners[2]] - p0, positions[corners[1]] - p0);
        if (Dot(normal, positions[inner.indices[entry.second.second]] - p0) > 0.0f)
            std::swap(corners[1], corners[2]);
        hull.push_back(HullFace{entry.second.first, entry.second.second, corners});
    }

    // A hull probe's ray: its hull faces' outward normals weighted by the faces' angles at the
    // probe, which keeps the ray on the outer side of every face even at sharp corners.
    out.m_Tetrahedralization.m_HullRays.clear();
    out.m_Tetrahedralization.m_HullRays.resize_initialized(positions.size(), Vector3f(0, 0, 0));
    for (const HullFace& face : hull)
    {
        const Vector3f& p0 = positions[face.corners[0]];
        const Vector3f normal = Normalize(Cross(positions[face.corners[2]] - p0, positions[face.corners[1]] - p0));
        for (int32_t i = 0; i < 3; ++i)
        {
            const Vector3f& at = positions[face.corners[size_t(i)]];
            const Vector3f toNext = Normalize(positions[face.corners[size_t((i + 1) % 3)]] - at);
            const Vector3f toOther = Normalize(positions[face.corners[size_t((i + 2) % 3)]] - at);
            const float angle = std::acos(std::clamp(Dot(toNext, toOther), -1.0f, 1.0f));
            out.m_Tetrahedralization.m_HullRays[face.corners[size_t(i)]] = out.m_Tetrahedralization.m_HullRays[face.corners[size_t(i)]] + normal * angle;
        }
    }
    for (Vector3f& ray : out.m_Tetrahedralization.m_HullRays)
        if (Magnitude(ray) > 0.0f)
            ray = Normalize(ray);

    const int32_t firstOuter = int32_t(out.m_Tetrahedralization.m_Tetrahedra.size());
    std::map<EdgeKey, std::vector<std::pair<int32_t, int32_t>>> edges;
    for (size_t h = 0; h < hull.size(); ++h)
    {
        const HullFace& face = hull[h];
        Tetrahedron cell = {};
        const Vector3f p[3] = {positions[face.corners[0]], positions[face.corners[1]], positions[face.corners[2]]};
        const Vector3f r[3] = {out.m_Tetrahedralization.m_HullRays[face.corners[0]], out.m_Tetrahedralization.m_HullRays[face.corners[1]], out.m_Tetrahedralization.m_HullRays[face.corners[2]]};
        for (int32_t i = 0; i < 3; ++i)
        {
            cell.indices[i] = face.corners[size_t(i)];
            cell.neighbors[i] = -1;
        }
        SetOuterMatrix(cell, p, r);
        cell.neighbors[3] = face.inner;
        const int32_t index = firstOuter + int32_t(h);
        out.m_Tetrahedralization.m_Tetrahedra[face.inner].neighbors[face.face] = index;
        out.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        // The face opposite corner i is the hull edge of the other two.
        for (int32_t i = 0; i < 3; ++i)
            edges[SortedEdge(face.corners[size_t((i + 1) % 3)], face.corners[size_t((i + 2) % 3)])].push_back({index, i});
    }
    for (const auto& edge : edges)
        if (edge.second.size() == 2)
        {
            out.m_Tetrahedralization.m_Tetrahedra[edge.second[0].first].neighbors[edge.second[0].second] = edge.second[1].first;
            out.m_Tetrahedralization.m_Tetrahedra[edge.second[1].first].neighbors[edge.second[1].second] = edge.second[0].first;
        }
}
