// PolygonCollider2D: its paths and their repairs, the stored form (with the old field name), the
// default outline of a collider made from code, and the shapes or clipper paths it builds.
#include "Modules/Physics2D/PolygonCollider2D.h"

#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/Physics2DStoredPolygon.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>

namespace
{
    // Turns a set of closed paths into physics shapes, or into clipper paths for a composite.
    // SetPathCount, SetPath, SetPoints and a non-empty OnSetPolygon2D end in PathsChanged, which
    // repairs the points and rebuilds the fixtures. Both builders first ask GetSourceOutline which
    // outline to use: m_Points itself, or a tiled layout written into the builder's local polygon,
    // whose pieces are then united. Failed builds leave their reason in errorState.
    Object* ProducePolygonCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(PolygonCollider2D), 16);
        return new (memory) PolygonCollider2D(label);
    }

    const bool s_PolygonCollider2DFunctions = SetEngineClassFunctions(kTypeRecordPolygonCollider2D, ProducePolygonCollider2D,
        sizeof(PolygonCollider2D), PolygonCollider2D::InitializeClass, nullptr, nullptr);

    const float kTilingMergeDistance = 0.0025f;
    const int kTilingMinimumPointCount = 3;

    // The message carries the address of a SpriteTilingProperty in its integer field; a message
    // without data is passed on as a null property.
    void HandleSpriteTilingPropertyChange(Object* receiver, int, MessageData* data)
    {
        static_cast<PolygonCollider2D*>(receiver)->OnSpriteTilingPropertyChange(
            data != nullptr ? reinterpret_cast<const SpriteTilingProperty*>(data->data) : nullptr);
    }
}

const TypeRecord* PolygonCollider2D::GetTypeRecord() { return &kTypeRecordPolygonCollider2D; }

void PolygonCollider2D::InitializeClass()
{
    // Data stored under the old name m_Poly is read into the field that Transfer calls m_Points.
    RegisterFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordPolygonCollider2D, kSpriteTilingPropertyChange, HandleSpriteTilingPropertyChange, nullptr);
}

PolygonCollider2D::PolygonCollider2D(MemLabel label) : Collider2D(label), m_Points(label) {}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    ColliderAutoTiling::Reset();
    m_Points.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // Transfer copies stored points as they are, so loaded data gets here the repair that
    // PathsChanged gives to edits.
    m_Points.ZeroNonFinitePoints();
}

// Tries the sprite's outline first, then a pentagon around the renderer's local bounds, then a
// pentagon of radius 1 at the origin. The primitives are made without a rebuild of the fixtures.
void PolygonCollider2D::ScriptReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
        return;
    }
    const Sprite* sprite = GetRendererSprite(*gameObject);
    if (sprite != nullptr)
        m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), 0.25f, 200, true);
    // A sprite can yield no paths at all, and then the bounds serve as they do without a sprite.
    if (sprite == nullptr || m_Points.GetPathCount() == 0)
    {
        AABB bounds;
        if (GetRendererLocalAABB(gameObject, &bounds))
        {
            // The larger half-size becomes the radius on both axes: extents of 2 by 0.5 give a
            // pentagon of radius 2.
            float radius = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
            // Written as a negated test so that NaN, like zero, ends up as radius 1.
            if (!(radius > 0.0f))
                radius = 1.0f;
            CreatePrimitive(5, Vector2f(radius, radius), Vector2f(bounds.m_Center.x, bounds.m_Center.y), false);
        }
        else
            CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
    }
    SyncFromSpriteRenderer(*this);
}

template<typename TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    // The base transfer writes straight into this object, so its stored values are kept to undo a
    // read that fails later on. The fields of this class need no copy, as they are read into
    // locals.
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    SpriteTilingProperty tiling = m_SpriteTilingProperty;
    bool autoTiling = m_AutoTiling;
    StoredPolygon2D points(kMemTempAlloc);
    // Only a transfer that doesn't read needs the current paths; a read starts from an empty
    // polygon.
    if constexpr (!TransferFunction::IsReading())
        points.From(m_Points);
    transfer.Transfer(tiling, "m_SpriteTilingProperty", kReferenceMemberFlag | kNotEditableMask | kHideInEditorMask);
    transfer.Transfer(autoTiling, "m_AutoTiling", kReferenceMemberFlag);
    transfer.Align();
    transfer.Transfer(points, "m_Points");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        static_cast<Collider2DStoredValues&>(*this) = before;
    else if (TransferFunction::IsReading())
    {
        m_SpriteTilingProperty = tiling;
        m_AutoTiling = autoTiling;
        points.To(m_Points);
    }
}

template void PolygonCollider2D::Transfer(StreamWriteTransfer& transfer);
template void PolygonCollider2D::Transfer(StreamReadTransfer& transfer);
template void PolygonCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void PolygonCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void PolygonCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

void PolygonCollider2D::PathsChanged()
{
    m_Points.ZeroNonFinitePoints();
    Recreate(nullptr);
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate)
{
    m_Points.SetEllipse(sides, scale, offset);
    if (recreate)
        PathsChanged();
}

void PolygonCollider2D::SetPathCount(int count)
{
    // A negative count is raised to 0 before the cast, since -1 would turn into 4294967295 paths.
    m_Points.SetPathCount(uint32_t(std::max(count, 0)));
    PathsChanged();
}

void PolygonCollider2D::SetPath(int index, const Polygon2D::Path& points)
{
    m_Points.SetPath(index, points);
    PathsChanged();
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.SetPoints(points, count);
    PathsChanged();
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D* polygon)
{
    // A missing or empty polygon leaves the present outline and its fixtures untouched.
    if (polygon == nullptr || polygon->GetPathCount() == 0)
        return;
    // Only path 0 is replaced, so this collider's further paths stay as they are.
    m_Points.SetPath(0, polygon->GetPath(0));
    PathsChanged();
}

bool PolygonCollider2D::GetSourceOutline(Polygon2D& tiled, bool& isTiled)
{
    isTiled = false;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // Only the first path is tested: with 2 points or fewer it encloses no area, and nothing is
    // built even if later paths are longer.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        errorState = kShapeStatusNothingBuilt;
        return false;
    }
    if (IsAutoTilingActive())
    {
        JobFence fence;
        GenerateTiledSpriteOutline(fence, m_SpriteTilingProperty, kTilingMergeDistance, kTilingMinimumPointCount, m_Points, tiled);
        // The job reads m_Points and writes the caller's local polygon, so it must finish before
        // either can change or go out of scope.
        WaitForJobFence(fence);
        isTiled = true;
    }
    return true;
}

bool PolygonCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    // A tiling job on a worker writes it: not the calling thread's temp label.
    Polygon2D tiled(kMemPhysics2D);
    // Left unset here because GetSourceOutline assigns it before its first return.
    bool isTiled;
    if (!GetSourceOutline(tiled, isTiled))
        return false;
    if (isTiled)
    {
        ClipperPaths pieces(kMemTempAlloc), united(kMemTempAlloc);
        // The pieces stay in collider space, with identity and no offset, because
        // CreatePolygonShapesFromPaths applies both later; using them here too would apply them
        // twice.
        PathsToClipperPaths(tiled, pieces, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
        MergeClipperPaths(pieces, united);
        if (united.empty())
        {
            errorState = kShapeStatusNothingBuilt;
            return false;
        }
        ClipperPathsToPolygon(united, kClipperInverseScale, tiled);
    }
    int status = errorState;
    const bool made = CreatePolygonShapesFromPaths(shapes, isTiled ? tiled : m_Points, colliderToBody, m_Offset, kPolygonColliderWeldDistance, &status);
    // Paths that tessellate to nothing (collinear, all rejected) built nothing: the status says so
    // rather than "all built".
    errorState = made ? status : kShapeStatusNothingBuilt;
    return made;
}

bool PolygonCollider2D::CreateCompositePaths(ClipperPaths& out, const Matrix4x4f& colliderToBody)
{
    // A tiling job on a worker writes it: not the calling thread's temp label.
    Polygon2D tiled(kMemPhysics2D);
    bool isTiled;
    if (!GetSourceOutline(tiled, isTiled))
        return false;
    if (isTiled)
    {
        ClipperPaths pieces(kMemTempAlloc);
        // Clipper paths are the final result here, so the transform and offset go in now, unlike
        // in CreateShapes.
        PathsToClipperPaths(tiled, pieces, colliderToBody, m_Offset);
        MergeClipperPaths(pieces, out);
    }
    else
        PathsToClipperPaths(m_Points, out, colliderToBody, m_Offset);
    return !out.empty();
}

bool CheckPolygonPrimitiveArguments(int sides, const Vector2f& scale)
{
    if (sides < 3)
    {
        ErrorString(kPrimitiveSidesMessage);
        return false;
    }
    // The negated comparisons also refuse NaN, which a plain test for zero or less would let
    // through.
    if (!(scale.x > 0.0f) || !(scale.y > 0.0f))
    {
        ErrorString(kPrimitiveScaleMessage);
        return false;
    }
    return true;
}

const char* GetPolygonPathIndexError(int index, int pathCount, bool forWriting)
{
    if (index < 0)
        return kNegativePathIndexMessage;
    // With 2 paths, index 2 is an error for reading but passes for writing; -1 has already been
    // refused for both.
    if (!forWriting && index >= pathCount)
        return kMissingPathMessage;
    return nullptr;
}
