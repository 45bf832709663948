// CompositeCollider2D: its stored form and repairs, the members' entries and their union, the
// member announcements, and the outline chains or polygons it builds.
#include "Modules/Physics2D/CompositeCollider2D.h"

#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/Physics2DPointBuffer.h"
#include "Modules/Physics2D/Physics2DStoredPolygon.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>

namespace
{
    // Allocates raw memory aligned to 16 bytes and constructs the collider in it by placement new,
    // so the size registered below must be that of this exact class.
    Object* ProduceCompositeCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CompositeCollider2D), 16);
        return new (memory) CompositeCollider2D(label);
    }

    // The constant exists for its initializer, which registers the factory and the object size
    // with the type record during static initialization.
    const bool s_CompositeCollider2DFunctions =
        SetEngineClassFunctions(kTypeRecordCompositeCollider2D, ProduceCompositeCollider2D, sizeof(CompositeCollider2D));

    // Floor for the squared spacing of chain points: 2.5e-5 is 0.005 squared, so points 0.005
    // apart or closer are welded however small the vertex distance is.
    const float kOutlineWeldDistanceSquared = 2.5e-5f;
}

// The member is held as an instance id but stored as an object reference, so the id is wrapped in
// a PPtr for the transfer. The name strings are the stored field names and have to stay as they
// are for existing data to match.
template<class TransferFunction>
void SubCollider::Transfer(TransferFunction& transfer)
{
    PPtr<Collider2D> collider(m_Collider);
    transfer.Transfer(collider, "m_Collider", kReferenceMemberFlag | kHideInEditorMask);
    // The id is taken back from the reference only for transfers that StoresReferences accepts;
    // for the others m_Collider keeps its value.
    if (StoresReferences(transfer))
        m_Collider = collider.GetInstanceID();
    transfer.Transfer(m_ColliderPaths, "m_ColliderPaths");
}

const TypeRecord* CompositeCollider2D::GetTypeRecord() { return &kTypeRecordCompositeCollider2D; }

// Starts with no entries and an empty union that is not marked stale. A union brought in by
// loading is therefore used as it is until something sets m_RegenerateCompositePaths.
CompositeCollider2D::CompositeCollider2D(MemLabel label)
    : Collider2D(label)
    , m_GeometryType(kCompositeGeometryOutlines)
    , m_GenerationType(kCompositeGenerationSynchronous)
    , m_VertexDistance(kCompositeMinimumVertexDistance)
    , m_EdgeRadius(0.0f)
    , m_ColliderPaths(kMemPhysics2D)
    , m_CompositePaths(kMemPhysics2D)
    , m_RegenerateCompositePaths(false)
    , m_CollectingSubColliders(false)
{
}

CompositeCollider2D::~CompositeCollider2D() { ClearSubColliders(); }

// Returns the settings to their constructor values and drops the united outline. The members'
// entries in m_ColliderPaths are kept.
void CompositeCollider2D::Reset()
{
    Collider2D::Reset();
    m_CompositePaths.Clear();
    m_GeometryType = kCompositeGeometryOutlines;
    m_GenerationType = kCompositeGenerationSynchronous;
    m_VertexDistance = kCompositeMinimumVertexDistance;
    m_EdgeRadius = 0.0f;
}

void CompositeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which is above
    // kCompositeGeometryPolygons, and falls back to outlines just as 2 does.
    if (uint32_t(m_GeometryType) > uint32_t(kCompositeGeometryPolygons))
        m_GeometryType = kCompositeGeometryOutlines;
    if (uint32_t(m_GenerationType) > uint32_t(kCompositeGenerationManual))
        m_GenerationType = kCompositeGenerationSynchronous;
    if (m_VertexDistance < kCompositeMinimumVertexDistance)
        m_VertexDistance = kCompositeMinimumVertexDistance;
    else if (m_VertexDistance > 1000000.0f)
        m_VertexDistance = 1000000.0f;
    // Infinity counts as invalid rather than as large: it becomes 0, while a finite 2000000 is cut
    // to 1000000.
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    else if (m_EdgeRadius > 1000000.0f)
        m_EdgeRadius = 1000000.0f;
    m_CompositePaths.ZeroNonFinitePoints();
}

// Reads go into locals first and reach the members only once the whole read has succeeded. The
// base class writes its own values directly, so a copy of them is taken beforehand to undo that
// part.
template<typename TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    // Remapping touches references only, and beyond the base class those sit in the members'
    // entries. Settings and outline points are left out.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_ColliderPaths, "m_ColliderPaths", kReferenceMemberFlag);
        return;
    }
    else
    {
        int32_t geometryType = m_GeometryType;
        int32_t generationType = m_GenerationType;
        float edgeRadius = m_EdgeRadius;
        float vertexDistance = m_VertexDistance;
        dynamic_array<SubCollider> subColliders(kMemPhysics2D);
        StoredPolygon2D compositePaths(kMemTempAlloc);
        // A write needs the locals filled from the members; for a read they start empty and the
        // transfer fills them.
        if constexpr (!TransferFunction::IsReading())
        {
            subColliders = m_ColliderPaths;
            compositePaths.From(m_CompositePaths);
        }
        // The order of these calls is the order of the fields in the stored form, so reordering
        // them would change the layout that a plain stream is read with.
        transfer.Transfer(geometryType, "m_GeometryType", kReferenceMemberFlag);
        transfer.Transfer(generationType, "m_GenerationType", kReferenceMemberFlag);
        transfer.Transfer(edgeRadius, "m_EdgeRadius", kReferenceMemberFlag);
        transfer.Transfer(subColliders, "m_ColliderPaths", kReferenceMemberFlag);
        transfer.Transfer(compositePaths, "m_CompositePaths", kReferenceMemberFlag);
        transfer.Transfer(vertexDistance, "m_VertexDistance", kReferenceMemberFlag);
        // After a failed read the base values are put back and the locals are discarded, leaving
        // the collider's stored values as they were before the call.
        if (TransferFunction::IsReading() && ReadFailed(transfer))
            static_cast<Collider2DStoredValues&>(*this) = before;
        else if (TransferFunction::IsReading())
        {
            m_GeometryType = geometryType;
            m_GenerationType = generationType;
            m_EdgeRadius = edgeRadius;
            m_VertexDistance = vertexDistance;
            // Both arrays use kMemPhysics2D, so they can trade buffers. The outline was read into
            // temporary memory and is converted instead.
            m_ColliderPaths.swap(subColliders);
            compositePaths.To(m_CompositePaths);
        }
    }
}

// The template body lives in this source file, so each transfer type that other code uses has to
// be instantiated here; a new type needs its own line or linking fails.
template void CompositeCollider2D::Transfer(StreamWriteTransfer& transfer);
template void CompositeCollider2D::Transfer(StreamReadTransfer& transfer);
template void CompositeCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void CompositeCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void CompositeCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(CompositeCollider2D)

void CompositeCollider2D::SendToSelfAndChildren(const MessageIdentifier& message)
{
    // Does nothing without a GameObject or Transform, since there is no hierarchy to send through.
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    MessageData data{&kTypeRecordCompositeCollider2D, reinterpret_cast<intptr_t>(static_cast<Object*>(this)), 0};
    // While this flag is set, members that add, replace or remove their outline during the message
    // only mark the union stale. Without it each such call would go on to Recreate, once per
    // member.
    m_CollectingSubColliders = true;
    transform->SendMessageToSelfAndChildren(message, &data);
    m_CollectingSubColliders = false;
}

// Gathers and announces before the base class loads, so that entries and the stale mark are in
// place when the base step runs. Modes that match none of the tests keep the stored union.
void CompositeCollider2D::OnLoaded()
{
    const int32_t mode = GetAwakeModeInProgress();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        // Entries are created first with ids and no paths; the announcement that follows lets the
        // members fill them through FindOrAddSubCollider.
        if ((mode & kInstantiateOrCreateFromCodeAwake) != 0)
            if (Transform* transform = gameObject->GetTransform())
                CollectSubColliders(*transform);
        if ((mode & kInstantiateOrCreateFromCodeAwake) != 0 || mode == 0)
            SendToSelfAndChildren(kCompositeColliderAdded);
    }
    if (mode == 0 || (mode & kAnimationBindingAwake) != 0)
        m_RegenerateCompositePaths = true;
    Collider2D::OnLoaded();
}

void CompositeCollider2D::Deactivate(int deactivationMode)
{
    // The message goes out before the entries are cleared, so a member reacting to it can still
    // find its own entry.
    if (deactivationMode != 2)
        SendToSelfAndChildren(kCompositeColliderRemoved);
    ClearSubColliders();
    Collider2D::Deactivate(deactivationMode);
}

void CompositeCollider2D::ClearSubColliders()
{
    m_ColliderPaths.clear_dealloc();
}

// Walks the hierarchy depth first and adds an entry with an empty outline for each eligible
// collider. An inactive object ends the walk for its whole subtree.
void CompositeCollider2D::CollectSubColliders(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    Component* composite = gameObject->GetComponentOfType(&kTypeRecordCompositeCollider2D);
    // An object carrying a different composite is a boundary: its colliders and everything below
    // it are left to that one.
    if (composite != nullptr && composite != this)
        return;
    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
    {
        Component* component = gameObject->GetComponentAtIndex(c);
        if (component == nullptr || !component->Is<Collider2D>() || component->Is<CompositeCollider2D>())
            continue;
        Collider2D& collider = *static_cast<Collider2D*>(component);
        // A collider must be enabled, able to take part in a composite and flagged as used by one;
        // failing a single test leaves it out.
        if (!collider.GetEnabled() || collider.GetCompositeCapability() == 0 || !collider.m_UsedByComposite)
            continue;
        SubCollider& entry = m_ColliderPaths.emplace_back();
        entry.m_Collider = collider.GetInstanceID();
    }
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            CollectSubColliders(*child);
}

// Looks for the composite on the GameObject of the rigidbody, not on the collider's own object. A
// passed rigidbody takes precedence over the attached one. Composites are turned away at the
// start, so they never nest.
CompositeCollider2D* CompositeCollider2D::FindComposite(const Collider2D* collider, Rigidbody2D* rigidbody)
{
    if (collider == nullptr || collider->GetCompositeCapability() == 0 || collider->Is<CompositeCollider2D>())
        return nullptr;
    Rigidbody2D* body = rigidbody != nullptr ? rigidbody : collider->GetAttachedRigidbody(true);
    GameObject* gameObject = body != nullptr ? body->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    Component* composite = gameObject->GetComponentOfType(&kTypeRecordCompositeCollider2D);
    return composite != nullptr ? static_cast<CompositeCollider2D*>(composite) : nullptr;
}

// Linear search by instance id, with null searched as id 0. The returned pointer goes into
// m_ColliderPaths and is valid only until an entry is added or erased.
SubCollider* CompositeCollider2D::FindSubCollider(const Collider2D* collider)
{
    const int32_t id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (SubCollider& entry : m_ColliderPaths)
        if (entry.m_Collider == id)
            return &entry;
    return nullptr;
}

// Hands back an entry whose outline is empty in both cases, so callers can fill it without mixing
// in the previous outline. There is one entry per id along this path.
SubCollider& CompositeCollider2D::FindOrAddSubCollider(const Collider2D* collider)
{
    if (SubCollider* entry = FindSubCollider(collider))
    {
        entry->m_ColliderPaths.clear_dealloc();
        return *entry;
    }
    SubCollider& entry = m_ColliderPaths.emplace_back();
    entry.m_Collider = collider != nullptr ? collider->GetInstanceID() : 0;
    return entry;
}

// Converts the member's convex polygons to clipper integers and unites them into one outline.
// Other shape types are skipped; if no polygon remains, the entry stays with an empty outline and
// adds nothing to the union.
void CompositeCollider2D::SetSubColliderShapes(const Collider2D* collider, const dynamic_array<b2Shape*>& shapes)
{
    SubCollider& entry = FindOrAddSubCollider(collider);
    ClipperPaths polygons(kMemTempAlloc);
    for (const b2Shape* shape : shapes)
    {
        if (shape == nullptr || shape->GetType() != b2Shape::e_polygon)
            continue;
        const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
        ClipperPath& path = polygons.emplace_back(kMemTempAlloc);
        path.resize_uninitialized(size_t(polygon.m_count));
        for (int32 i = 0; i < polygon.m_count; ++i)
        {
            const float x = polygon.m_vertices[i].x * kClipperScale;
            const float y = polygon.m_vertices[i].y * kClipperScale;
            // The cast drops the fraction toward zero, so a scaled 12.7 becomes 12 and -12.7
            // becomes -12.
            path[size_t(i)] = ClipperIntPoint{int64_t(x), int64_t(y)};
        }
    }
    if (!polygons.empty())
    {
        const ClipperUnionInput input{&polygons, false};
        // With the non-zero rule, polygons that touch or overlap merge into one area, which fits
        // pieces of a single shape.
        UniteClipperPaths(&input, 1, kClipperFillNonZero, entry.m_ColliderPaths);
    }
    // The stale mark has to precede Recreate, because CreateShapes unites the entries again only
    // when it is set.
    m_RegenerateCompositePaths = true;
    if (!m_CollectingSubColliders)
        Recreate(nullptr);
}

// A single path is copied unchanged. Several are combined after those with fewer than three
// points, which enclose no area, are dropped. No paths at all leaves an empty entry.
void CompositeCollider2D::SetSubColliderPaths(const Collider2D* collider, const ClipperPaths& paths)
{
    SubCollider& entry = FindOrAddSubCollider(collider);
    if (paths.size() == 1)
        entry.m_ColliderPaths = paths;
    else if (paths.size() > 1)
    {
        // Overlapping paths of one member cancel out: an even-odd union.
        ClipperPaths closed(kMemTempAlloc);
        for (const ClipperPath& path : paths)
            if (path.size() >= 3)
                closed.push_back(path);
        const ClipperUnionInput input{&closed, false};
        UniteClipperPaths(&input, 1, kClipperFillEvenOdd, entry.m_ColliderPaths);
    }
    m_RegenerateCompositePaths = true;
    if (!m_CollectingSubColliders)
        Recreate(nullptr);
}

// Unknown colliders are ignored without marking the union stale, so repeated removal costs no
// rebuild.
void CompositeCollider2D::RemoveSubCollider(const Collider2D* collider)
{
    SubCollider* entry = FindSubCollider(collider);
    if (entry == nullptr)
        return;
    m_ColliderPaths.erase(entry);
    m_RegenerateCompositePaths = true;
    if (!m_CollectingSubColliders)
        Recreate(nullptr);
}

// In manual mode automatic rebuilds stop here. The stale mark set by callers survives, so the
// change is picked up by a later build.
void CompositeCollider2D::Recreate(Rigidbody2D* detachFrom)
{
    if (m_GenerationType == kCompositeGenerationManual)
        return;
    Collider2D::Recreate(detachFrom);
}

void CompositeCollider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // Moves of about 0.00001 or less are ignored and the old offset stays: a shift of 0.000005
    // squares to 2.5e-11, below 1e-10. Written as a negated test, it also rejects NaN.
    if (!(dx * dx + dy * dy > 1e-10f))
        return;
    // The offset is baked into the points of m_CompositePaths, so they must be computed again.
    m_RegenerateCompositePaths = true;
    Collider2D::SetOffset(offset);
}

void CompositeCollider2D::SetGeometryType(int32_t type)
{
    if (type == m_GeometryType)
        return;
    m_GeometryType = type;
    m_RegenerateCompositePaths = true;
    Recreate(nullptr);
}

void CompositeCollider2D::SetGenerationType(int32_t type) { m_GenerationType = type; }

// The vertex distance thins points while shapes are built and takes no part in the union, so the
// stored outline stays valid and no stale mark is needed.
void CompositeCollider2D::SetVertexDistance(float distance)
{
    if (!(std::fabs(m_VertexDistance - distance) > 0.000001f))
        return;
    m_VertexDistance = distance;
    Recreate(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    if (!(std::fabs(m_EdgeRadius - radius) > 0.000001f))
        return;
    m_EdgeRadius = ClampPhysics2DValue(radius, 0.0f, 1000000.0f);
    m_RegenerateCompositePaths = true;
    Recreate(nullptr);
}

// Calls the base Recreate explicitly, since this class's override returns at once in manual mode.
// In manual mode the union is also forced to be redone; otherwise it is redone only if already
// stale.
void CompositeCollider2D::GenerateGeometry()
{
    if (m_GenerationType == kCompositeGenerationManual)
        m_RegenerateCompositePaths = true;
    Collider2D::Recreate(nullptr);
}

// Works in two stages: unite the members' outlines into m_CompositePaths if stale, then turn those
// paths into chains or polygons. When the mark is clear, the stored paths feed the second stage
// directly.
bool CompositeCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const float weldDistance = m_VertexDistance > kCompositeWeldDistance ? m_VertexDistance : kCompositeWeldDistance;
    if (m_RegenerateCompositePaths)
    {
        m_CompositePaths.Clear();
        if (!m_ColliderPaths.empty())
        {
            dynamic_array<ClipperUnionInput> inputs(kMemTempAlloc);
            inputs.reserve(m_ColliderPaths.size());
            // The inputs point at the entries' own paths, so m_ColliderPaths must not change
            // before the union is done. Non-zero fill merges overlapping members instead of
            // cutting holes where they meet.
            for (const SubCollider& entry : m_ColliderPaths)
                inputs.push_back(ClipperUnionInput{&entry.m_ColliderPaths, true});
            ClipperPaths united(kMemTempAlloc);
            UniteClipperPaths(inputs.data(), inputs.size(), kClipperFillNonZero, united);
            m_RegenerateCompositePaths = false;
            if (united.empty())
                return false;
            // The members' paths are already in the body's space, so only this one translation is
            // added. With an identity matrix and an offset of (1, 2), each point moves by (1, 2).
            const Vector3f d = colliderToBody.MultiplyPoint3(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
            m_CompositePaths.SetPathCount(uint32_t(united.size()));
            for (size_t i = 0; i < united.size() && i < m_CompositePaths.GetPathCount(); ++i)
            {
                Polygon2D::Path& path = m_CompositePaths.GetPath(i);
                path.resize_uninitialized(united[i].size());
                for (size_t k = 0; k < united[i].size(); ++k)
                    path[k] = Vector2f(float(united[i][k].X) * kClipperInverseScale + d.x, float(united[i][k].Y) * kClipperInverseScale + d.y);
            }
        }
    }
    if (m_GeometryType == kCompositeGeometryOutlines)
        return CreateOutlineShapes(shapes);
    if (m_GeometryType == kCompositeGeometryPolygons)
    {
        // Dropped pieces are not reported for a composite.
        int discarded = kShapeStatusBuilt;
        // The paths already include the offset and are in the body's space, hence the identity
        // matrix and zero offset; passing the real ones would apply them twice.
        return CreatePolygonShapesFromPaths(shapes, m_CompositePaths, Matrix4x4f::identity, Vector2f(0.0f, 0.0f), weldDistance, &discarded);
    }
    return false;
}

// Builds one closed chain per path, thinning points that lie too close together. Paths left with
// fewer than three points are skipped, and the result is true only if this call added a chain.
bool CompositeCollider2D::CreateOutlineShapes(dynamic_array<b2Shape*>& shapes)
{
    const float squared = m_VertexDistance * m_VertexDistance;
    // At the minimum vertex distance of 0.0005 the square is 2.5e-7, so the floor of 2.5e-5
    // applies; at 0.01 the square is 1e-4 and wins.
    const float weld = squared > kOutlineWeldDistanceSquared ? squared : kOutlineWeldDistanceSquared;
    const size_t first = shapes.size();
    for (size_t i = 0; i < m_CompositePaths.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = m_CompositePaths.GetPath(i);
        if (path.size() < 3)
            continue;
        Physics2DPointBuffer<b2Vec2> kept(path.size());
        int count = 0;
        for (const Vector2f& p : path)
        {
            const b2Vec2 point(p.x, p.y);
            // Non-finite points (NaN weld distances compare false) never reach the library.
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                continue;
            // Distance is measured from the last kept point, not the previous one. With the floor,
            // points at x = 0, 0.003 and 0.006 keep the first and third, since 0.006 squared is
            // 3.6e-5.
            if (count > 0 && !(b2DistanceSquared(point, kept[size_t(count - 1)]) > weld))
                continue;
            kept[size_t(count++)] = point;
        }
        if (count < 3)
            continue;
        // The chain closes from its last point back to the first, so that gap needs the same
        // spacing. Points are taken off the end until it is wide enough or two remain.
        while (count > 2 && !(b2DistanceSquared(kept[size_t(count - 1)], kept[0]) > weld))
            --count;
        if (count <= 2)
            continue;
        b2ChainShape* chain = NewChainShape();
        // Ends the loop but keeps the chains already in the array, which still count as success.
        if (chain == nullptr)
            break;
        // The library's own polygon skin is added to the edge radius, so a radius of 0 still gives
        // the chain b2_polygonRadius.
        chain->m_radius = m_EdgeRadius + b2_polygonRadius;
        CreateClosedChain(*chain, kept.data(), count);
        shapes.push_back(chain);
    }
    return shapes.size() > first;
}
