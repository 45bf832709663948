// The outline tracer behind sprite meshes and sprite collider shapes: alpha masks on the lattice of
// pixel corners, contours traced around the solid region and its holes, straightened, extruded,
// decimated to a vertex budget, clipped to the traced rectangle and triangulated.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

// One vertex of a contour, in corner-lattice coordinates of the traced rectangle (y grows with
// the pixel row). Everything but x and y is 0 on a freshly traced point.
struct OutlinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float normalX = 0.0f;
    float normalY = 0.0f;
    int32_t convexity = 0;
    float accumulatedCost = 0.0f;
    // -1: the vertex cannot be removed now.
    float removalCost = 0.0f;
    // How far the two neighbours move when this convex corner goes.
    float extrusionDistance = 0.0f;
};
static_assert(sizeof(OutlinePoint) == 32, "eight 32-bit fields");

typedef dynamic_array<OutlinePoint> OutlinePointArray;

enum OutlineContourKind : int32_t
{
    kOutlineOuter = '+',
    kOutlineHole = '-',
};

enum OutlineClipBound : int32_t
{
    kOutlineClipMinX = 1,
    kOutlineClipMaxX = 2,
    kOutlineClipMaxY = 4,
    kOutlineClipMinY = 8,
};

// The decimation mode the sprite meshes use; any other value picks vertices by splitting spans.
inline constexpr int32_t kOutlineTightMode = 1;

class OutlineContour
{
public:
    OutlineContour() : m_Points(kMemDefault), m_SavedPoints(kMemDefault), m_DirtyIndices(kMemDefault) {}

    OutlinePointArray& GetPoints() { return m_Points; }
    const OutlinePointArray& GetPoints() const { return m_Points; }
    const OutlinePointArray& GetSavedPoints() const { return m_SavedPoints; }
    void SavePoints() { m_SavedPoints = m_Points; }
    int32_t GetKind() const { return m_Kind; }
    void SetKind(int32_t kind) { m_Kind = kind; }
    float GetArea() const { return m_Area; }
    void SetArea(float area) { m_Area = area; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // min x, min y, max x, max y.
    const float* GetBounds() const { return m_Bounds; }

    void SetSizeAndUpdateBounds(int32_t width, int32_t height);
    void SetSize(int32_t width, int32_t height) { SetSizeAndUpdateBounds(width, height); }
    // Min and max of the points, clamped into the traced rectangle; no points: (w, h, 0, 0).
    void UpdateBounds();

    // Straight segments in place of the pixel staircase, each vertex then moved outward by
    // offset along its normal. False, unchanged, below 3 points.
    bool SimplifyAndExtrude(float extrusionOffset);
    bool ComputeNormal(int32_t index);

    // Restores the saved points and reduces them to the budget the detail gives.
    void Decimate(float detail, int32_t mode);
    bool ComputeConvexity(int32_t index);
    bool ComputeAreaCost(int32_t index);
    bool ComputeExtrusionCost(int32_t index);
    bool RemoveCheapestPoint();
    bool SegmentCrossesContour(const Vector2f& start, const Vector2f& end) const;
    void ClipToBound(int32_t bound);
    void ClipToBounds();

private:
    void DecimateSpans(int32_t target);

    OutlinePointArray m_Points;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Kind = kOutlineOuter;
    float m_Area = 0.0f;
    float m_Bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    OutlinePointArray m_SavedPoints;
    dynamic_array<int32_t> m_DirtyIndices;
};

// A 2D bit grid; bit index = x + y * width.
class CornerMask
{
public:
    CornerMask() : m_Words(kMemDefault) {}

    void Resize(int32_t width, int32_t height);
    // (width + 1) x (height + 1) corners; every pixel whose alpha is above the tolerance, grown by
    // the dilation distance (city-block), sets its four corners.
    void BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance, int32_t dilationDistance);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    bool Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y);
    void Clear(int32_t x, int32_t y);
    void Toggle(int32_t x, int32_t y);
    // The lowest set bit index, -1 when none is set.
    int64_t FindFirstSet() const;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    dynamic_array<uint32_t> m_Words;
};

class OutlineGenerator
{
public:
    OutlineGenerator() : m_Contours(kMemDefault) {}

    // Pixels are 4 bytes each, alpha in the fourth, rows of width pixels. A negative detail picks
    // one from the shape. Refuses (reports, false) null pixels or a rectangle without pixels.
    bool GenerateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, float detail, uint8_t alphaTolerance,
        bool holeDetection, int32_t dilationDistance, float extrusionOffset, int32_t tight);

    // Both masks from alpha; the solid one stays as built, tracing consumes the other.
    void BuildMasks(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance, int32_t dilationDistance);
    bool TraceNextContour(OutlinePointArray& points, int32_t& kind, float& area);
    bool FindNextNeighbour(const Vector2f& previous, const Vector2f& current, Vector2f& next) const;
    bool FenceFillContour(const OutlinePointArray& points);

    size_t GetContourCount() const { return m_Contours.size(); }
    const OutlineContour& GetContour(size_t index) const { return m_Contours[index]; }
    bool GetBoundingRect(Rectf& rect) const;
    OutlineContour CopyContourCleaned(size_t index) const;
    // A contour from points the caller already has (an outer contour of the given rectangle).
    void AddPath(const Vector2f* points, size_t count, int32_t width, int32_t height);

    // Triangles of every contour under the non-zero winding rule, near-duplicate vertices merged.
    // Without contours the outputs stay as they were.
    void Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToPixels) const;

    // The names the texture code drives the tracer by.
    bool Trace(const uint8_t* pixels, int32_t width, int32_t height, float tolerance, uint8_t alphaThreshold, bool keepHoles,
        int32_t extrude, float extrusionOffset, int32_t curveOption)
    {
        return GenerateFromPixels(pixels, width, height, tolerance, alphaThreshold, keepHoles, extrude, extrusionOffset, curveOption);
    }
    bool GetBounds(Rectf& rect) const { return GetBoundingRect(rect); }
    dynamic_array<Vector2f> GetPathPoints(size_t index, MemLabel label) const;

private:
    dynamic_array<OutlineContour> m_Contours;
    CornerMask m_SolidMask;
    CornerMask m_TraceMask;
};

typedef OutlineGenerator PixelOutline;
typedef OutlineContour OutlinePath;

// clamp01(1 - area * factor / s), s counting 2 per hole and points - 2 per outer contour.
float ComputeAutoDetail(const dynamic_array<OutlineContour>& contours, float area, float factor);
void SimplifySpan(const OutlineContour& contour, dynamic_array<int32_t>& kept, int32_t first, int32_t last);
void RemoveCollinearPoints(OutlinePointArray& points);
bool IsPointOnSegment(const Vector2f& point, const Vector2f& start, const Vector2f& end);
int32_t FindCheapestPoint(const OutlinePointArray& points);
int32_t FindFarthestPoint(const OutlinePointArray& points, int32_t index);

struct OutlineSpan
{
    int32_t start;
    int32_t end;
    int32_t farthest;
    int32_t count;
};
void FarthestPointInSpan(const OutlinePointArray& points, int32_t start, int32_t end, OutlineSpan& span);
bool IsInsideClipBound(const OutlineContour& contour, const Vector2f& point, int32_t bound);
Vector2f IntersectClipBound(const OutlineContour& contour, const Vector2f& start, const Vector2f& end, int32_t bound);

// Narrows triangle indices to 16 bits; refuses (reports, empty output) more vertices than fit.
bool NarrowOutlineIndices(const uint32_t* wide, size_t count, size_t vertexCount, dynamic_array<uint16_t>& indices);

// Triangulation gives no mesh above this many vertices: its indices are 16-bit.
inline constexpr size_t kOutlineMaxTriangulatedVertices = 65535;
inline constexpr const char* kOutlineTooManyVerticesMessage =
    "Sprite outline triangulation needs more than 65535 vertices, more than 16-bit indices can address; no mesh was made.";
inline constexpr const char* kOutlineNoPixelsMessage = "Sprite outline generation needs pixel data; none was given.";
inline constexpr const char* kOutlineBadSizeMessage =
    "Sprite outline generation needs a pixel rectangle of at least one pixel each way and at most 16384 pixels a side.";
