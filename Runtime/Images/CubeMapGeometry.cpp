// Cube map texel geometry: directions, solid angles, filter extents and edge fixup.
#include "Runtime/Images/CubeMapGeometry.h"

#include "Runtime/Math/CubeGeometryTables.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Clearing first frees any earlier allocation. The new pixels are uninitialised, so the caller
// must write them before reading.
void CubeSurface::Init(uint32_t w, uint32_t h, uint32_t channels)
{
    Clear();
    width = w;
    height = h;
    channelCount = channels;
    pixels = new float[size_t(w) * h * channels];
}

// Nulling the pointer lets the destructor or another Init call Clear again without a double
// delete.
void CubeSurface::Clear()
{
    delete[] pixels;
    pixels = nullptr;
    width = height = channelCount = 0;
}

void CubeTexelBox::Clear()
{
    // The inverted limits make the box empty, and the first Augment then sets both ends to its
    // point.
    minX = minY = minZ = INT32_MAX;
    maxX = maxY = maxZ = INT32_MIN;
}

void CubeTexelBox::Augment(int32_t x, int32_t y, int32_t z)
{
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

// Moves only the lower limits, so a box lying wholly below them ends with max less than min and
// counts as empty.
void CubeTexelBox::ClampMin(int32_t x, int32_t y, int32_t z)
{
    minX = std::max(minX, x);
    minY = std::max(minY, y);
    minZ = std::max(minZ, z);
}

void CubeTexelBox::ClampMax(int32_t x, int32_t y, int32_t z)
{
    maxX = std::min(maxX, x);
    maxY = std::min(maxY, y);
    maxZ = std::min(maxZ, z);
}

void ClearCubeTexelBoxes(CubeTexelBox boxes[6])
{
    for (int i = 0; i < 6; ++i)
        boxes[i].Clear();
}

// The faces' view bases are the cube geometry the cube cameras use; the normal is the negated back.
Vector3f GetCubeFaceU(int32_t face) { return kCubemapFaceBases[face].right; }
Vector3f GetCubeFaceV(int32_t face) { return kCubemapFaceBases[face].up; }
Vector3f GetCubeFaceN(int32_t face) { return -kCubemapFaceBases[face].back; }

// The columns follow the corner numbering of CornerTexel. The first entry, 7, has all three bits
// set: texel (0, 0) of +X touches the corner +x +y +z.
const int32_t kCubeFaceCorners[6][4] = {
    {7, 6, 5, 4},
    {2, 3, 0, 1},
    {2, 6, 3, 7},
    {1, 5, 0, 4},
    {3, 7, 1, 5},
    {6, 2, 4, 0},
};

// Columns are left, right, top, bottom. The table must stay symmetric: +X left leads to +Z right,
// and +Z right leads back to +X left.
const CubeFaceEdgeRef kCubeFaceNeighbours[6][4] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}},
    {{5, 1}, {4, 0}, {2, 0}, {3, 0}},
    {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}},
    {{1, 1}, {0, 0}, {2, 3}, {3, 2}},
    {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

// FixupCubeEdges blends both sides of an entry in one go, so listing an edge from its second face
// too would blend it twice.
const CubeFaceEdgeRef kCubeEdges[12] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3},
};

namespace
{
    void FaceCoordinates(int32_t x, int32_t y, int32_t size, int32_t fixup, float& u, float& v)
    {
        // Stretch puts border texels right on the face edge: size 4 gives -1, -1/3, 1/3, 1, where
        // texel centres give -0.75, -0.25, 0.25, 0.75. Size 1 would divide by zero, so it takes
        // the centre.
        if (fixup == kCubeEdgeFixupStretch && size > 1)
        {
            u = 2.0f * float(x) / float(size - 1) - 1.0f;
            v = 2.0f * float(y) / float(size - 1) - 1.0f;
            return;
        }
        u = (float(x) + 0.5f) * 2.0f / float(size) - 1.0f;
        v = (float(y) + 0.5f) * 2.0f / float(size) - 1.0f;
    }

    // Rounding can push the dot product of unit vectors just past 1, where acos returns NaN; hence
    // the clamp.
    float AngleBetween(const Vector3f& a, const Vector3f& b) { return std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)); }

    // Signed solid angle of the rectangle from the face centre to (a, b) on a plane at distance 1.
    // For (1, 1) it is pi / 6, a quarter of a face.
    double SolidAngleTerm(double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0)); }

    // Texel i along an edge, j texels inwards.
    void EdgeTexel(int32_t edge, int32_t i, int32_t j, int32_t size, int32_t& x, int32_t& y)
    {
        // At size 8, the right edge with i = 2 and j = 1 gives texel (6, 2).
        switch (edge)
        {
            case kCubeEdgeLeft: x = j; y = i; break;
            case kCubeEdgeRight: x = size - 1 - j; y = i; break;
            case kCubeEdgeTop: x = i; y = j; break;
            default: x = i; y = size - 1 - j; break;
        }
    }

    void CornerTexel(int32_t corner, int32_t size, int32_t& x, int32_t& y)
    {
        x = (corner & 1) != 0 ? size - 1 : 0;
        y = (corner & 2) != 0 ? size - 1 : 0;
    }
}

Vector3f CubeTexelToDirection(int32_t face, int32_t x, int32_t y, int32_t size, int32_t fixup)
{
    float u, v;
    FaceCoordinates(x, y, size, fixup, u, v);
    const Vector3f U = GetCubeFaceU(face), V = GetCubeFaceV(face), N = GetCubeFaceN(face);
    const float s = float(size);
    if (fixup == kCubeEdgeFixupWarp && size > 1)
    {
        // Chosen so that the outermost centre lands on the face edge: at u = (s - 1) / s the cubic
        // term is 1 / s, and the sum is 1.
        const float a = s * s / ((s - 1.0f) * (s - 1.0f) * (s - 1.0f));
        u = a * u * u * u + u;
        v = a * v * v * v + v;
    }
    else if (fixup == kCubeEdgeFixupBent && size > 1)
    {
        const float su = u < 0.0f ? -1.0f : 1.0f, sv = v < 0.0f ? -1.0f : 1.0f;
        const float eu = u < 0.0f ? 1.0f / s - 1.0f : 1.0f - 1.0f / s;
        const float ev = v < 0.0f ? 1.0f / s - 1.0f : 1.0f - 1.0f / s;
        const Vector3f corner = su * U + sv * V + N;
        const Vector3f cornerTexel = eu * U + ev * V + N;
        // Angle from the corner texel's centre to the true cube corner, which is the largest gap
        // to close.
        const float alpha = AngleBetween(Normalize(cornerTexel), Normalize(corner));
        const Vector3f d0 = Normalize(u * U + v * V + N);
        // 0 at the face centre and 1 on the border texels, so the push grows outwards.
        const float b = std::max(std::fabs(2.0f * float(x) / (s - 1.0f) - 1.0f), std::fabs(2.0f * float(y) / (s - 1.0f) - 1.0f));
        const float log2Size = std::log(std::min(s, 128.0f)) / 0.6931472f;
        // Runs from the whole of alpha at size 2 down to half of it at size 128, and stays there
        // for larger faces.
        const float beta = alpha * 0.5f + (alpha - alpha * 0.5f) * (1.0f - (log2Size - 1.0f) / 6.0f);
        const float fromCentre = AngleBetween(d0, N);
        // The centre texel of an odd face has nowhere to be pushed.
        if (fromCentre == 0.0f)
            return d0;
        // A parameter above 1 carries the arc on past d0, so the result lies b * beta further from
        // the normal.
        return SlerpUnitVectors(N, d0, 1.0f + b * beta / fromCentre);
    }
    return Normalize(u * U + v * V + N);
}

// The largest component picks the face, with ties going to x, then y. The direction needn't be
// unit length, as it is divided by that component, but it must not be zero.
void CubeDirectionToTexel(const Vector3f& d, int32_t size, int32_t& face, int32_t& x, int32_t& y)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    float m;
    if (ax >= ay && ax >= az)
    {
        face = d.x >= 0.0f ? 0 : 1;
        m = ax;
    }
    else if (ay >= ax && ay >= az)
    {
        face = d.y >= 0.0f ? 2 : 3;
        m = ay;
    }
    else
    {
        face = d.z >= 0.0f ? 4 : 5;
        m = az;
    }
    const Vector3f p = d / m;
    // Maps -1..1 onto 0..size - 1, the inverse of the stretch mapping, so u = 1 gives the last
    // texel and not one past it. At size 4, u = 0.5 gives 2.25, hence texel 2.
    x = int32_t(std::floor((Dot(p, GetCubeFaceU(face)) + 1.0f) * float(size - 1) * 0.5f));
    y = int32_t(std::floor((Dot(p, GetCubeFaceV(face)) + 1.0f) * float(size - 1) * 0.5f));
}

float* CubeDirectionToTexelPointer(const Vector3f& direction, const CubeSurface cube[6])
{
    int32_t face, x, y;
    CubeDirectionToTexel(direction, int32_t(cube[0].width), face, x, y);
    return cube[face].TexelPointer(uint32_t(x), uint32_t(y));
}

float CubeTexelSolidAngle(int32_t x, int32_t y, int32_t size)
{
    // Worked in double because the four corner terms nearly cancel for small texels. Size 1 gives
    // 4 * pi / 6, a sixth of the sphere.
    const double u = (double(x) + 0.5) * 2.0 / double(size) - 1.0;
    const double v = (double(y) + 0.5) * 2.0 / double(size) - 1.0;
    const double e = 1.0 / double(size);
    return float(SolidAngleTerm(u - e, v - e) - SolidAngleTerm(u - e, v + e) - SolidAngleTerm(u + e, v - e) +
        SolidAngleTerm(u + e, v + e));
}

Vector3f SlerpUnitVectors(const Vector3f& a, const Vector3f& b, float t)
{
    const double theta = std::acos(std::clamp(double(Dot(a, b)), -1.0, 1.0));
    // Both special cases would divide by a sine of zero. Opposite vectors have no single arc
    // between them, so the result is the zero vector and no longer of unit length.
    if (theta == 0.0)
        return a;
    if (theta == M_PI)
        return Vector3f::zero;
    const float sinTheta = float(std::sin(theta));
    const float th = float(theta);
    return a * (std::sin((1.0f - t) * th) / sinTheta) + b * (std::sin(t * th) / sinTheta);
}

void BuildCubeNormalizer(int32_t size, CubeSurface faces[6], int32_t fixup)
{
    for (int32_t f = 0; f < 6; ++f)
    {
        faces[f].Init(uint32_t(size), uint32_t(size), 4);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                float* texel = faces[f].TexelPointer(uint32_t(x), uint32_t(y));
                const Vector3f d = CubeTexelToDirection(f, x, y, size, fixup);
                texel[0] = d.x;
                texel[1] = d.y;
                texel[2] = d.z;
                // The solid angle is that of the plain texel grid; the fixup changes only the
                // direction.
                texel[3] = CubeTexelSolidAngle(x, y, size);
            }
    }
}

// Takes a square of r texels around the direction's texel, clips it to the face, then adds a strip
// on each neighbour for the part cut off. z stays 0 throughout.
void DetermineCubeFilterExtents(const Vector3f& direction, int32_t s, int32_t r, CubeTexelBox boxes[6])
{
    int32_t face, x, y;
    CubeDirectionToTexel(direction, s, face, x, y);
    CubeTexelBox& own = boxes[face];
    own.Augment(x - r, y - r, 0);
    own.Augment(x + r, y + r, 0);
    own.ClampMin(0, 0, 0);
    own.ClampMax(s - 1, s - 1, 0);

    // How far the square runs past left, right, top and bottom. With s = 8, x = 1, y = 4 and r = 3
    // on +X, only the left is positive, at 2, and the strip on +Z covers x 5..7, y 1..7.
    const int32_t overflow[4] = {r - x, x + r - (s - 1), r - y, y + r - (s - 1)};
    for (int32_t edge = 0; edge < 4; ++edge)
    {
        const int32_t o = overflow[edge];
        if (o <= 0)
            continue;
        // The span along the shared edge, read after clipping: rows for left and right, columns
        // for top and bottom.
        int32_t lo = edge < 2 ? own.minY : own.minX;
        int32_t hi = edge < 2 ? own.maxY : own.maxX;
        const CubeFaceEdgeRef n = kCubeFaceNeighbours[face][edge];
        if (CubeEdgesRunOpposite(edge, n.edge))
        {
            // Saved first because hi is overwritten before lo. At s = 8, the span 1..4 becomes
            // 3..6.
            const int32_t mirroredLo = s - 1 - hi;
            hi = s - 1 - lo;
            lo = mirroredLo;
        }
        CubeTexelBox& box = boxes[n.face];
        switch (n.edge)
        {
            case kCubeEdgeLeft: box.Augment(0, lo, 0); box.Augment(o, hi, 0); break;
            case kCubeEdgeRight: box.Augment(s - 1 - o, lo, 0); box.Augment(s - 1, hi, 0); break;
            case kCubeEdgeTop: box.Augment(lo, 0, 0); box.Augment(hi, o, 0); break;
            default: box.Augment(lo, s - 1 - o, 0); box.Augment(hi, s - 1, 0); break;
        }
        box.ClampMin(0, 0, 0);
        box.ClampMax(s - 1, s - 1, 0);
    }
    // An overrun longer than a face crosses the whole neighbour, so the opposite face is taken in
    // full.
    static const int32_t kOpposite[6] = {1, 0, 3, 2, 5, 4};
    for (int32_t edge = 0; edge < 4; ++edge)
        if (overflow[edge] > s)
        {
            CubeTexelBox& box = boxes[kOpposite[face]];
            box.Augment(0, 0, 0);
            box.Augment(s - 1, s - 1, 0);
        }
}

void FixupCubeEdges(CubeSurface cube[6], int32_t fixup, int32_t width)
{
    if (fixup == kCubeEdgeFixupNone || width == 0 || fixup < 0 || fixup > kCubeEdgeFixupStretch)
        return;
    const int32_t s = int32_t(cube[0].width);
    const uint32_t channels = cube[0].channelCount;
    // At size 1 each face's only texel touches all four of its edges, so all six are set to one
    // mean. This comes before the mode test below and so applies to the direction-bending modes
    // too.
    if (s == 1)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int32_t f = 0; f < 6; ++f)
                sum += cube[f].pixels[c];
            for (int32_t f = 0; f < 6; ++f)
                cube[f].pixels[c] = sum / 6.0f;
        }
        return;
    }
    // Bent, warp and stretch act through CubeTexelToDirection and leave the texels alone.
    if (fixup >= kCubeEdgeFixupBent || s < 1)
        return;

    const float third = 1.0f / 3.0f;
    for (int32_t corner = 0; corner < 8; ++corner)
    {
        float* texels[3];
        int32_t found = 0;
        // Each corner number occurs in three rows of kCubeFaceCorners, so all three pointers are
        // set before they are read.
        for (int32_t f = 0; f < 6 && found < 3; ++f)
            for (int32_t i = 0; i < 4; ++i)
                if (kCubeFaceCorners[f][i] == corner)
                {
                    int32_t x, y;
                    CornerTexel(i, s, x, y);
                    texels[found++] = cube[f].TexelPointer(uint32_t(x), uint32_t(y));
                }
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float mean = (texels[0][c] + texels[1][c] + texels[2][c]) * third;
            texels[0][c] = texels[1][c] = texels[2][c] = mean;
        }
    }

    const bool pull = fixup == kCubeEdgeFixupPullLinear || fixup == kCubeEdgeFixupPullHermite;
    const bool hermite = fixup == kCubeEdgeFixupPullHermite || fixup == kCubeEdgeFixupAverageHermite;
    // At most half a face, so the blends from two opposite edges don't overlap.
    const int32_t k = std::min(s / 2, width);
    for (const CubeFaceEdgeRef& edge : kCubeEdges)
    {
        const CubeFaceEdgeRef n = kCubeFaceNeighbours[edge.face][edge.edge];
        const bool opposite = CubeEdgesRunOpposite(edge.edge, n.edge);
        // Leaves out both end texels, which already hold the mean of three faces; averaging two of
        // them here would break that match.
        for (int32_t i = 1; i <= s - 2; ++i)
        {
            const int32_t ni = opposite ? s - 1 - i : i;
            int32_t ax, ay, bx, by;
            EdgeTexel(edge.edge, i, 0, s, ax, ay);
            EdgeTexel(n.edge, ni, 0, s, bx, by);
            float* a = cube[edge.face].TexelPointer(uint32_t(ax), uint32_t(ay));
            float* b = cube[n.face].TexelPointer(uint32_t(bx), uint32_t(by));
            for (uint32_t c = 0; c < channels; ++c)
            {
                // Both old values are kept because the next lines overwrite the border, and the
                // pull modes need the size of its change.
                const float oldA = a[c], oldB = b[c];
                const float m = (oldA + oldB) * 0.5f;
                a[c] = b[c] = m;
                if (k <= 1)
                    continue;
                for (int32_t j = 1; j < k; ++j)
                {
                    // Fades inwards: k = 4 gives 0.75, 0.5, 0.25 for j = 1..3, and the Hermite
                    // curve turns these into 0.84375, 0.5, 0.15625.
                    const float t = float(k - j) / float(k);
                    const float w = hermite ? (3.0f - 2.0f * t) * t * t : t;
                    int32_t x, y;
                    EdgeTexel(edge.edge, i, j, s, x, y);
                    float& innerA = cube[edge.face].TexelPointer(uint32_t(x), uint32_t(y))[c];
                    EdgeTexel(n.edge, ni, j, s, x, y);
                    float& innerB = cube[n.face].TexelPointer(uint32_t(x), uint32_t(y))[c];
                    if (pull)
                    {
                        // Pull shifts the inner texels by a share of the border's own change,
                        // which keeps their differences. With borders 1 and 3, m = 2 and w = 0.75,
                        // side A rises by 0.75 and side B falls by 0.75.
                        innerA -= w * (oldA - m);
                        innerB -= w * (oldB - m);
                    }
                    else
                    {
                        // Average draws each inner texel towards the seam mean instead: 1.2 with m
                        // = 2 and w = 0.75 becomes 1.8.
                        innerA -= w * (innerA - m);
                        innerB -= w * (innerB - m);
                    }
                }
            }
        }
    }
}
