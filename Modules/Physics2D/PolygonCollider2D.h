// PolygonCollider2D: a free-form set of closed paths (paths inside paths are holes) tessellated into
// convex polygon shapes; following a tiled or sliced sprite, the outline laid out for the renderer's
// size and united. A composite member through its clipper paths.
#pragma once

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/ColliderAutoTiling.h"
#include "Runtime/Math/Polygon2D.h"

class PolygonCollider2D : public Collider2D, public ColliderAutoTiling
{
public:
    explicit PolygonCollider2D(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetCompositeCapability() const override { return 2; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    bool CreateCompositePaths(ClipperPaths& out, const Matrix4x4f& colliderToBody) override;
    void OnSetPolygon2D(const Polygon2D* polygon) override;
    void OnSpriteTilingChanged() override { Recreate(nullptr); }

    // After the paths changed: non-finite points become (0, 0) and the fixtures are rebuilt.
    void PathsChanged();
    // One path of `sides` points on the ellipse of the given radii about the offset.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate);
    Polygon2D& GetPolygon() { return m_Points; }
    const Polygon2D& GetPolygon() const { return m_Points; }
    int GetPathCount() const { return int(m_Points.GetPathCount()); }
    void SetPathCount(int count);
    int GetTotalPointCount() const { return int(m_Points.GetTotalPointCount()); }
    void SetPath(int index, const Polygon2D::Path& points);
    void SetPoints(const Vector2f* points, size_t count);

private:
    // The outline to build from: the paths, or their tiled layout; false when there is nothing.
    bool GetSourceOutline(Polygon2D& tiled, bool& isTiled);

    Polygon2D m_Points;
};

inline constexpr float kPolygonColliderWeldDistance = 0.0025f;

inline constexpr const char kPrimitiveSidesMessage[] = "Cannot create a 2D polygon primitive collider with less than two sides.";
inline constexpr const char kPrimitiveScaleMessage[] =
    "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.";
inline constexpr const char kNegativePathIndexMessage[] = "Path %d does not exist; negative path index is invalid.";
inline constexpr const char kMissingPathMessage[] = "Path %d does not exist.";

// The checks of the scripts' primitive call: false, with the error logged, for fewer than 3 sides
// or a scale component not above 0.
bool CheckPolygonPrimitiveArguments(int sides, const Vector2f& scale);
// The scripts' path index check: null for a usable index, else the text (with %d) of the argument
// error to raise. Writing accepts any index from 0 (the polygon reports one past its paths).
const char* GetPolygonPathIndexError(int index, int pathCount, bool forWriting);
