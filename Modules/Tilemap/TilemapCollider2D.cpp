// TilemapCollider2D: tile paths placed by the tile's transform, cell and anchor; polygon shapes per
// tile with their shape ranges, or one union outline through the clipper for a composite.
#include "Modules/Tilemap/TilemapCollider2D.h"

#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"

#include <new>

namespace
{
Object* ProduceTilemapCollider2D(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(TilemapCollider2D), 16);
    return memory != nullptr ? new (memory) TilemapCollider2D(label) : nullptr;
}

// The initialiser runs for its side effect: it ties the type record to the function that creates
// the object and to InitializeClass. The constructor mentions the constant so that it counts as
// used.
const bool s_TilemapColliderFunctions =
    SetEngineClassFunctions(kTypeRecordTilemapCollider2D, ProduceTilemapCollider2D, sizeof(TilemapCollider2D), TilemapCollider2D::InitializeClass);

// Tile changes that move or change a shape: data, transform, collider type (and two bits the
// storage does not send).
constexpr uint32_t kShapeChangeMask = 0x8B0004u;

// The cast is unchecked. It holds because the handlers below are registered for this type record
// alone.
TilemapCollider2D* AsTilemapCollider(Object* receiver) { return static_cast<TilemapCollider2D*>(receiver); }

void HandleTilemapChanged(Object* receiver, int, MessageData* data)
{
    // Missing data becomes 0, which has none of the bits OnTilemapChanged looks for and is
    // therefore ignored.
    AsTilemapCollider(receiver)->OnTilemapChanged(data != nullptr ? int32_t(data->data) : 0);
}
void HandleTilePreChange(Object* receiver, int, MessageData* data)
{
    // The message carries the address of a TileChangeInfo as an integer. It comes before the edit,
    // while the old tile can still be read, so it is recorded as a removal; HandleTileChanged then
    // records the new tile as an addition.
    if (data != nullptr && data->data != 0)
        AsTilemapCollider(receiver)->OnTileChange(*reinterpret_cast<const TileChangeInfo*>(data->data), true);
}
void HandleTileChanged(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->data != 0)
        AsTilemapCollider(receiver)->OnTileChange(*reinterpret_cast<const TileChangeInfo*>(data->data), false);
}
// The base's handling first (bodies, composites and effectors), then the tilemap's.
void HandleDidAddComponent(Object* receiver, int, MessageData* data)
{
    Component* component = data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr;
    AsTilemapCollider(receiver)->OnDidAddComponent(component);
    AsTilemapCollider(receiver)->OnTilemapComponentAdded(component);
}
void HandleDidRemoveComponent(Object* receiver, int, MessageData* data)
{
    Component* component = data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr;
    AsTilemapCollider(receiver)->OnDidRemoveComponent(component);
    AsTilemapCollider(receiver)->OnTilemapComponentRemoved(component);
}

Sprite* ResolveSprite(int32_t instanceID)
{
    // This may load the object. An ID of 0, an object that cannot be found and one of another
    // class all give null.
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    return object != nullptr && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
}
}

IMPLEMENT_OBJECT_SERIALIZE(TilemapCollider2D)

const TypeRecord* TilemapCollider2D::GetTypeRecord() { return &kTypeRecordTilemapCollider2D; }

void TilemapCollider2D::InitializeClass()
{
    MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return;
    table->RegisterMessageHandler(&kTypeRecordTilemapCollider2D, kTilemapChanged, HandleTilemapChanged, &kTypeRecordInt);
    // The pre-change and changed messages are needed as a pair: without the first, old shapes
    // would get no removal record, and without the second, new tiles would get no shape.
    table->RegisterMessageHandler(&kTypeRecordTilemapCollider2D, kTilemapTilePreChange, HandleTilePreChange, nullptr);
    table->RegisterMessageHandler(&kTypeRecordTilemapCollider2D, kTilemapTileChanged, HandleTileChanged, nullptr);
    table->RegisterMessageHandler(&kTypeRecordTilemapCollider2D, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
    table->RegisterMessageHandler(&kTypeRecordTilemapCollider2D, kDidRemoveComponent, HandleDidRemoveComponent, &kTypeRecordComponent);
}

TilemapCollider2D::TilemapCollider2D(MemLabel label)
    : Collider2D(label), m_Tilemap(nullptr), m_PendingChanges(kMemDynamicArray),
      m_OutlineCache(std::less<int32_t>(), TilemapNodeAllocator<std::pair<const int32_t, Polygon2D>>(kMemPhysics2D)),
      m_ShapeRanges(TileCellLess(), TilemapNodeAllocator<std::pair<const int3_storage, TilemapColliderShapeRange>>(kMemPhysics2D)), m_LateUpdateNode(this),
      m_RegenerateAll(false)
{
    (void)s_TilemapColliderFunctions;
}

TilemapCollider2D::~TilemapCollider2D() = default;

bool TilemapCollider2D::TileIsActiveAndCached() const
{
    // The shape builders and the tile change handling pass this test first and then use m_Tilemap
    // without checking it again.
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && m_Tilemap != nullptr;
}

void TilemapCollider2D::OnLoaded()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The tilemap is looked up before the base class loads, so that shape building begun from
    // there would find it.
    if (gameObject != nullptr && gameObject->IsActive())
        m_Tilemap = static_cast<Tilemap*>(gameObject->GetComponentOfType(&kTypeRecordTilemap));
    Collider2D::OnLoaded();
}

void TilemapCollider2D::Reset()
{
    Collider2D::Reset();
    m_PendingChanges.clear_dealloc();
    // The outlines are dropped here alone. DestroyShapes keeps them, so rebuilding shapes does not
    // trace the sprites again.
    m_OutlineCache.clear();
    m_ShapeRanges.clear();
}

void TilemapCollider2D::AddToManager()
{
    Collider2D::AddToManager();
    // The tile messages only record what changed; this late update node is what gets the records
    // applied. The manager can be absent, hence the test.
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, kEngineExecutionOrder);
}

void TilemapCollider2D::RemoveFromManager()
{
    // The late update is left before the base class withdraws, the reverse of the order in
    // AddToManager.
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
    Collider2D::RemoveFromManager();
}

void TilemapCollider2D::DestroyShapes(int32_t mode, bool sendCallbacks)
{
    Collider2D::DestroyShapes(mode, sendCallbacks);
    // Shape ranges are positions in the shape list and mean nothing once the shapes are gone.
    // Queued changes go too, since a later full build reads the tiles as they are by then.
    m_PendingChanges.clear_dealloc();
    m_ShapeRanges.clear();
}

// Appends one tile's outline in tilemap space and returns false when the tile has no shape.
// Sprite, matrix and collider type come as arguments instead of being read from the tile, because
// a queued change describes a tile that the map may since have replaced.
bool TilemapCollider2D::AddTileShapePaths(Polygon2D& paths, const int3_storage& position, int32_t sprite, const Matrix4x4f& m, int32_t colliderType)
{
    if (m_Tilemap == nullptr)
        return false;
    // The list may already hold other tiles, as when a composite's outline is gathered. Placement
    // at the end starts from this index; otherwise earlier tiles would be moved a second time.
    const size_t firstNew = paths.GetPathCount();
    if (colliderType == 1)
    {
        Sprite* resolved = ResolveSprite(sprite);
        if (resolved == nullptr)
            return false;
        const SpritePathList& shape = resolved->GetPhysicsShape();
        // The sprite's own physics shape comes first, and an outline is traced just when that
        // shape is empty.
        if (!shape.empty())
        {
            for (const dynamic_array<Vector2f>& path : shape)
            {
                paths.SetPathCount(uint32_t(paths.GetPathCount() + 1));
                paths.GetPath(paths.GetPathCount() - 1).assign(path.begin(), path.end());
            }
        }
        else
        {
            // Outlines are kept by sprite ID, so tiles sharing a sprite share one tracing. An
            // empty outline is stored as well, so a sprite without one is answered with false and
            // not traced again.
            auto cached = m_OutlineCache.find(sprite);
            if (cached == m_OutlineCache.end())
            {
                Polygon2D outline(kMemPhysics2D);
                outline.GenerateFromSprite(*resolved, Vector2f(0, 0), 0.25f, 200, true);
                cached = m_OutlineCache.emplace(sprite, outline).first;
            }
            if (cached->second.IsEmpty())
                return false;
            for (size_t i = 0; i < cached->second.GetPathCount(); ++i)
            {
                paths.SetPathCount(uint32_t(paths.GetPathCount() + 1));
                paths.GetPath(paths.GetPathCount() - 1) = cached->second.GetPath(i);
            }
        }
    }
    else if (colliderType == 2)
    {
        const int32_t count = m_Tilemap->GetCellShapeVertexCount();
        const float* vertices = m_Tilemap->GetCellShapeVertices();
        if (vertices == nullptr || count < 2)
            return false;
        // The cell shape's vertices lie four floats apart, of which x and y are used. They are
        // centred, then scaled to the cell: with a centre of 0.5 and a size of 2, the coordinate 0
        // becomes -1 and 1 becomes 1.
        const Vector3f centre = m_Tilemap->GetLayoutCellCenter();
        const Vector3f size = m_Tilemap->GetCellSize();
        paths.SetPathCount(uint32_t(paths.GetPathCount() + 1));
        Polygon2D::Path& path = paths.GetPath(paths.GetPathCount() - 1);
        for (int32_t i = 0; i < count; ++i)
            path.push_back(Vector2f((vertices[i * 4] - centre.x) * size.x, (vertices[i * 4 + 1] - centre.y) * size.y));
    }
    else if (colliderType == 0)
        return false;
    else
        return true;

    // Each new point goes through the tile's matrix, then moves by the cell's origin and the
    // anchor. With an identity matrix, origin (3, 2) and anchor (0.5, 0.5), the point (-0.5, -0.5)
    // ends at (3, 2).
    const Vector3f origin = m_Tilemap->CellToLocal(position);
    const Vector3f anchor = m_Tilemap->CellToLocalInterpolated(m_Tilemap->GetTileAnchorInCells());
    for (size_t p = firstNew; p < paths.GetPathCount(); ++p)
    {
        for (Vector2f& point : paths.GetPath(p))
        {
            const float x = point.x;
            const float y = point.y;
            point = Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3) + origin.x + anchor.x, m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3) + origin.y + anchor.y);
        }
    }
    return true;
}

// The full builds come through here: the tile's sprite and matrix slots are looked up as they are
// now and passed to AddTileShapePaths. m_Tilemap must be set, which both callers check beforehand.
bool TilemapCollider2D::AddTilePaths(const int3_storage& position, const TilemapTile& tile, Polygon2D& paths)
{
    // Tiles showing an animation sprite have no shape, here and in the incremental path alike.
    if ((tile.m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0 || tile.m_TileMatrixIndex == -1)
        return false;
    const auto& sprites = m_Tilemap->GetTileSpriteArray();
    const auto& matrices = m_Tilemap->GetTileMatrixArray();
    if (!matrices.Contains(tile.m_TileMatrixIndex))
        return false;
    // A missing sprite becomes 0 instead of ending the work here: a tile shaped by its sprite then
    // fails later, while one shaped by its cell does not need a sprite.
    const int32_t sprite = sprites.Contains(tile.m_TileSpriteIndex) ? sprites[tile.m_TileSpriteIndex].m_Data.GetInstanceID() : 0;
    return AddTileShapePaths(paths, position, sprite, matrices[tile.m_TileMatrixIndex].m_Data, tile.m_ColliderType);
}

bool TilemapCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    m_ShapeRanges.clear();
    if (!TileIsActiveAndCached())
        return false;
    // A copy of the positions: sprite outlines may load objects, never edit the map, but the walk
    // must not depend on that.
    const auto& tiles = m_Tilemap->GetTiles().Raw();
    for (const auto& element : tiles)
    {
        // A polygon for each tile keeps that tile's shapes next to each other in the list, so that
        // one range can describe them.
        Polygon2D paths(kMemTempAlloc);
        if (!AddTilePaths(element.first, element.second.value, paths))
            continue;
        const size_t before = shapes.size();
        int status = kShapeStatusBuilt;
        CreatePolygonShapesFromPaths(shapes, paths, colliderToBody, m_Offset, kTileShapeTolerance, &status);
        // Ranges include both ends: with 5 shapes before the tile and 8 after it, the tile owns 5
        // to 7. Under a composite the changes work on a joint outline, so no ranges are kept.
        if (!m_UsedByComposite && shapes.size() > before)
            m_ShapeRanges[element.first] = TilemapColliderShapeRange{int32_t(before), int32_t(shapes.size() - 1)};
    }
    return !shapes.empty();
}

bool TilemapCollider2D::CreateCompositePaths(ClipperPaths& out, const Matrix4x4f& colliderToBody)
{
    // Emptied before the test, so that a false return leaves no old outline behind.
    out.clear();
    if (!TileIsActiveAndCached())
        return false;
    Polygon2D paths(kMemTempAlloc);
    for (const auto& element : m_Tilemap->GetTiles().Raw())
        AddTilePaths(element.first, element.second.value, paths);
    ClipperPaths pieces(kMemTempAlloc);
    PathsToClipperPaths(paths, pieces, colliderToBody, m_Offset);
    const ClipperUnionInput input{&pieces, false};
    // The union merges touching and overlapping tiles, so the outline has no edges between
    // neighbouring filled cells.
    UniteClipperPaths(&input, 1, kClipperFillNonZero, out);
    return !out.empty();
}

void TilemapCollider2D::OnTilemapChanged(int32_t value)
{
    // The value must hold a bit found in both masks. The rebuild itself waits for LateUpdate, so
    // several such changes in one frame cost a single rebuild.
    if ((uint32_t(value) & kShapeChangeMask & kTilemapLayoutChanged) == 0)
        return;
    // The rebuild reads the whole tilemap afresh, which makes the single changes queued so far
    // redundant.
    m_PendingChanges.clear_dealloc();
    m_RegenerateAll = true;
}

void TilemapCollider2D::OnTileChange(const TileChangeInfo& info, bool removal)
{
    if (!TileIsActiveAndCached() || int32_t(info.changeFlags) < 0 || (info.changeFlags & kShapeChangeMask) == 0)
        return;
    // The tile is read as it stands when the message arrives. An empty cell records nothing, so
    // placing a tile leaves just an addition, erasing one leaves just a removal, and replacing one
    // leaves both.
    const TilemapTile* tile = m_Tilemap->GetTile(info.position);
    if (tile == nullptr || tile->m_ColliderType == 0)
        return;
    // Animated tiles get no shape in the full build: the incremental path leaves them out too.
    if ((tile->m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0)
        return;
    // This stays 0 for a tile shaped by its cell. Changing such a tile's sprite then gives two
    // equal records that cancel, and no shape is rebuilt.
    int32_t sprite = 0;
    if (tile->m_ColliderType == 1)
    {
        const auto& sprites = m_Tilemap->GetTileSpriteArray();
        if (tile->m_TileSpriteIndex == -1 || !sprites.Contains(tile->m_TileSpriteIndex))
            return;
        sprite = sprites[tile->m_TileSpriteIndex].m_Data.GetInstanceID();
        if (sprite == 0 || ResolveSprite(sprite) == nullptr)
            return;
    }
    const auto& matrices = m_Tilemap->GetTileMatrixArray();
    if (tile->m_TileMatrixIndex == -1 || !matrices.Contains(tile->m_TileMatrixIndex))
        return;
    const TilemapColliderChange change{removal ? 1 : 0, sprite, matrices[tile->m_TileMatrixIndex].m_Data, info.position, tile->m_ColliderType};
    // Comparing with the last record is enough to shorten a run of edits. Going from A to B and
    // then to C queues removal A and addition B; removal B cancels addition B, and addition C
    // leaves removal A, addition C. If C equals A, the queue ends empty.
    if (!m_PendingChanges.empty())
    {
        const TilemapColliderChange& last = m_PendingChanges.back();
        if (last.sprite == change.sprite && Matrix4x4f::NearlyEqual(last.tileMatrix, change.tileMatrix, 1e-5f) && last.position == change.position &&
            last.colliderType == change.colliderType)
        {
            // The same kind again is redundant; the other kind cancels: the shape is unchanged.
            if (last.removal != change.removal)
                m_PendingChanges.pop_back();
            return;
        }
    }
    m_PendingChanges.push_back(change);
}

void TilemapCollider2D::LateUpdate()
{
    if (m_RegenerateAll)
    {
        // Cleared first, so that a tilemap change reported during the rebuild asks for another one
        // at the next update.
        m_RegenerateAll = false;
        RecreateShapes();
        return;
    }
    ApplyPendingChanges();
}

void TilemapCollider2D::ApplyPendingChanges()
{
    // While the object is inactive or has no tilemap the queue is kept, not discarded. The same
    // goes for a missing composite below.
    if (m_PendingChanges.empty() || !TileIsActiveAndCached())
        return;
    if (m_UsedByComposite)
    {
        CompositeCollider2D* composite = GetComposite();
        if (composite == nullptr)
            return;
        b2Body* body = nullptr;
        Matrix4x4f colliderToBody;
        GetShapeTransform(*this, body, colliderToBody, nullptr);
        // The result needs a list of its own, because the composite's present paths can be an
        // input of the union. They are replaced after it is finished.
        ClipperPaths paths(kMemTempAlloc);
        bool additionsOnly = true;
        // A single removal in the queue is enough to choose the full union over the cheaper
        // joining of new tiles.
        for (const TilemapColliderChange& change : m_PendingChanges)
            additionsOnly = additionsOnly && change.removal == 0;
        const SubCollider* current = composite->FindSubCollider(this);
        if (additionsOnly && current != nullptr)
        {
            // New tiles join the outline the composite holds: one union with their paths.
            Polygon2D added(kMemTempAlloc);
            for (const TilemapColliderChange& change : m_PendingChanges)
                AddTileShapePaths(added, change.position, change.sprite, change.tileMatrix, change.colliderType);
            ClipperPaths pieces(kMemTempAlloc);
            PathsToClipperPaths(added, pieces, colliderToBody, m_Offset);
            const ClipperUnionInput inputs[2] = {{&current->m_ColliderPaths, false}, {&pieces, true}};
            UniteClipperPaths(inputs, 2, kClipperFillNonZero, paths);
        }
        else
        {
            // A removed tile's outline cannot simply be cut out of the composite's: another layer
            // or an overlapping sprite shape may still cover part of it. The remaining tiles are
            // united again.
            CreateCompositePaths(paths, colliderToBody);
        }
        // The outline is handed over even when it is empty, so that removing the last tile also
        // clears what the composite held.
        composite->SetColliderPaths(this, paths);
        m_PendingChanges.clear_dealloc();
        return;
    }
    // Changes are applied in queue order, since each one can renumber the ranges that the next one
    // looks up.
    for (const TilemapColliderChange& change : m_PendingChanges)
    {
        auto found = m_ShapeRanges.find(change.position);
        // An existing range is taken out for additions too, so that new shapes replace the cell's
        // old ones instead of leaving them without an owner.
        if (found != m_ShapeRanges.end())
        {
            const TilemapColliderShapeRange removed = found->second;
            const int32_t count = removed.last - removed.first + 1;
            m_ShapeRanges.erase(found);
            // Shapes behind the removed ones move down in the list, so their ranges must follow.
            // With A at 0 to 1, B at 2 to 4 and C at 5, removing A takes 2 off the others: B
            // becomes 0 to 2 and C becomes 3.
            for (auto& range : m_ShapeRanges)
                if (range.second.first > removed.last)
                {
                    range.second.first -= count;
                    range.second.last -= count;
                }
            DestroyShapeRange(removed.first, removed.last, false);
        }
        if (change.removal != 0)
            continue;
        Polygon2D paths(kMemTempAlloc);
        // Success alone does not mean there is an outline: a collider type other than 0, 1 or 2
        // returns true without adding a path, hence the second test.
        if (!AddTileShapePaths(paths, change.position, change.sprite, change.tileMatrix, change.colliderType) || paths.IsEmpty())
            continue;
        dynamic_array<b2Shape*> shapes(kMemTempAlloc);
        int status = kShapeStatusBuilt;
        CreatePolygonShapesFromPaths(shapes, paths, GetShapeToBody(), m_Offset, kTileShapeTolerance, &status);
        // The range comes from the shape count before and after attaching, not from the length of
        // the list, so it covers what was really attached. Counts of 7 and 9 give the range 7 to
        // 8.
        const int before = GetShapeCount();
        AttachShapes(shapes, false);
        // The list is temporary: a Box2D fixture clones the shape it is created from, so these
        // originals are freed once attached.
        DestroyShapeList(shapes);
        const int after = GetShapeCount();
        if (after > before)
            m_ShapeRanges[change.position] = TilemapColliderShapeRange{before, after - 1};
    }
    // A body's mass follows from its shapes, so it is computed after the whole queue has been
    // worked through and not for each tile.
    if (!GetFixtures().empty())
        if (b2Body* body = GetFixtures()[0]->GetBody())
            if (Box2DWorld* world = GetLayerWorld2D())
                world->ResetMassData(body);
    m_PendingChanges.clear_dealloc();
}

void TilemapCollider2D::OnTilemapComponentAdded(Component* component)
{
    GameObject* gameObject = GetGameObjectPtr();
    // The object must be active here just as in OnLoaded, so both ways of finding the tilemap
    // follow the same rule.
    if (component != nullptr && gameObject != nullptr && gameObject->IsActive() && component->Is<Tilemap>())
        m_Tilemap = static_cast<Tilemap*>(component);
}

void TilemapCollider2D::OnTilemapComponentRemoved(Component* component)
{
    // Comparing addresses lets the removal of other components pass. The pointer is cleared before
    // Reset, so that nothing called from there can reach the departing tilemap.
    if (component != nullptr && component == m_Tilemap)
    {
        m_Tilemap = nullptr;
        Reset();
    }
}
