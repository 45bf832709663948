// Tilemap storage: the tilemap-wide properties, per-tile access, the shared slots and the bounds,
// and the grid-layout operations answered through the grid.
#include "Modules/Tilemap/Tilemap.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/TilemapScripting.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <algorithm>
#include <new>

// Carries an integer made of kTilemap...Changed bits, so one message can report several kinds of
// change. The two messages below concern one cell and go out before and after its edit.
MessageIdentifier kTilemapChanged("OnTilemapChanged", 0, &kTypeRecordInt);
// Declared without a parameter type, as is the next one: SendTileMessage puts the address of a
// TileChangeInfo into the data, and receivers have to cast it themselves.
MessageIdentifier kTilemapTilePreChange("kOnTilemapTilePreChange", 0);
MessageIdentifier kTilemapTileChanged("kOnTilemapTileChanged", 0);

namespace
{
// Allocates and constructs in two steps so that the memory comes from the label given. A failed
// allocation returns null without running the constructor.
Object* ProduceTilemap(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Tilemap), 16);
    return memory != nullptr ? new (memory) Tilemap(label) : nullptr;
}

// Static initialisation makes this call, which hands the engine the producer, the size and the
// class start and stop functions. The bool gives the call a place to run and is mentioned in the
// constructor.
const bool s_TilemapFunctions = SetEngineClassFunctions(kTypeRecordTilemap, ProduceTilemap, sizeof(Tilemap), Tilemap::InitializeClass, nullptr, Tilemap::CleanupClass);

// The one table of the fixed orientations: local X, Y and Z of a tile map to these world axes.
const Matrix4x4f kTileOrientationMatrices[6] = {
    Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
    Matrix4x4f(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1),
    Matrix4x4f(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1),
    Matrix4x4f(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1),
    Matrix4x4f(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1),
    Matrix4x4f(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1),
};

// Kept as a bare pointer and not copied, so the table given to SetTilemapTileCallbacks has to
// outlive its use here.
const TilemapTileCallbacks* s_TileCallbacks = nullptr;
TilemapBeforeEditFunction s_BeforeEdit = nullptr;
// The system number from the hierarchy dispatch, shared by all tilemaps; -1 means not registered.
// The code that uses it tests for 0 or more first.
int s_HierarchySystem = -1;

// True when the id leads to an object, loading it if need be. This separates a usable tile asset
// from a nonzero id whose object can no longer be found.
bool Resolves(int32_t instanceID)
{
    return instanceID != 0 && FindOrLoadObject(instanceID) != nullptr;
}

// The comparisons here are handed to AddRef on the shared slot arrays to decide whether a value
// equals a stored one. References compare by id, so no object is loaded for the test.
bool SameObject(const PPtr<Object>& a, const PPtr<Object>& b) { return a.GetInstanceID() == b.GetInstanceID(); }
bool SameSprite(const PPtr<Sprite>& a, const PPtr<Sprite>& b) { return a.GetInstanceID() == b.GetInstanceID(); }
// Matrices compare with a tolerance of 1e-5, so tiny rounding differences do not count as a new
// matrix. Colors, in the next function, have to be exactly equal.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return Matrix4x4f::NearlyEqual(a, b, 1e-5f); }
bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b) { return a == b; }

Transform* TransformOfRef(const TransformHierarchyRef& ref)
{
    return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
}

// The cast relies on InitializeClass registering this handler for the Tilemap type. The grid
// pointer is usually the same as before, yet RefreshGrid still tells listeners, because the cell
// dimensions have changed.
void HandleGridDimensionsChanged(Object* receiver, int, MessageData*)
{
    static_cast<Tilemap*>(receiver)->RefreshGrid();
}

// After a reparenting, a different grid, or none, may lie above the tilemap, so each one affected
// searches again.
void OnTilemapHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfRef(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        // An entry without a hierarchy, a transform or a game object is skipped and the rest of
        // the batch is still handled.
        if (gameObject == nullptr)
            continue;
        // Walks the whole component list without stopping at the first match, so several tilemaps
        // on one game object would each be refreshed.
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component != nullptr && component->Is<Tilemap>())
                static_cast<Tilemap*>(component)->RefreshGrid();
        }
    }
}

// Null for a component that is not on a game object. The callers test for that instead of assuming
// a transform.
Transform* OwnTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}

const Matrix4x4f& GetTileOrientationMatrix(int32_t orientation)
{
    // The cast to unsigned folds both range checks into one: -1 becomes 4294967295 and fails the
    // test just as 6 does. Anything outside 0 to 5 gets entry 0, so the returned reference always
    // points into the static table.
    return kTileOrientationMatrices[uint32_t(orientation) < 6u ? orientation : 0];
}

void SetTilemapTileCallbacks(const TilemapTileCallbacks* callbacks) { s_TileCallbacks = callbacks; }
const TilemapTileCallbacks* GetTilemapTileCallbacks() { return s_TileCallbacks; }
// Installs one hook for all tilemaps; a second call replaces the first, and null turns it off.
void SetTilemapBeforeEditFunction(TilemapBeforeEditFunction function) { s_BeforeEdit = function; }
TilemapBeforeEditFunction GetTilemapBeforeEditFunction() { return s_BeforeEdit; }

IMPLEMENT_OBJECT_SERIALIZE(Tilemap)

const TypeRecord* Tilemap::GetTypeRecord() { return &kTypeRecordTilemap; }

// Connects the class to the three sources it listens to: grid changes, reparenting and an engine
// event. The tests for an existing registration keep a repeated call from adding the hierarchy
// system or the event callback twice.
void Tilemap::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordTilemap, kGridDimensionsChanged, HandleGridDimensionsChanged, nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        if (s_HierarchySystem < 0)
            s_HierarchySystem = dispatch->RegisterSystem(kHierarchyChangeReparented, OnTilemapHierarchyChanged);
    // Event 21 drops the shared ITilemap: the next tile callback makes a new one.
    auto& dropped = GetEngineEventCallbacks().neverRaised21;
    if (!dropped.IsRegistered(ClearITilemapInstance))
        dropped.Register(ClearITilemapInstance);
}

// Undoes the hierarchy and event registrations. Each is tested first, so the function also works
// if InitializeClass found no dispatch.
void Tilemap::CleanupClass()
{
    auto& dropped = GetEngineEventCallbacks().neverRaised21;
    if (dropped.IsRegistered(ClearITilemapInstance))
        dropped.Unregister(ClearITilemapInstance);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        if (s_HierarchySystem >= 0)
            dispatch->UnregisterSystem(s_HierarchySystem);
    // Back to the unregistered value, so that a later InitializeClass registers again and no
    // tilemap uses the old number.
    s_HierarchySystem = -1;
}

Tilemap::Tilemap(MemLabel label)
    : GridLayout(label), m_Tiles(kMemTilemap), m_AnimatedTiles(kMemTilemap), m_TileAssetArray(kMemDynamicArray), m_TileSpriteArray(kMemDynamicArray),
      m_TileMatrixArray(kMemDynamicArray), m_TileColorArray(kMemDynamicArray), m_AnimationFrameRate(1.0f), m_Color(1, 1, 1, 1), m_Origin{0, 0, 0},
      m_Size{0, 0, 1}, m_TileAnchor(0.5f, 0.5f, 0.0f), m_TileOrientation(kTileOrientationXY), m_TileOrientationMatrix(Matrix4x4f::identity), m_UpdateNode(this),
      m_PendingRefresh(kMemTilemap), m_AnimationSpriteArray(kMemTilemap), m_VisibleRegions(kMemTilemap),
      m_Grid(nullptr), m_StartUpPending(false), m_Batching(false)
{
    (void)s_TilemapFunctions;
}

Tilemap::~Tilemap() = default;

// Has to run before stored tile data is written or moved: the hook lets work that is still reading
// the map finish first. Several methods reach it more than once in one edit, as SetTileAsset does
// through ClearTileData, so the hook has to cope with repeated calls.
void Tilemap::BeforeEdit()
{
    if (s_BeforeEdit != nullptr)
        s_BeforeEdit(*this);
}

void Tilemap::SendTilemapChanged(int32_t value)
{
    // Messages travel through the game object, so a tilemap without one changes silently.
    if (GetGameObjectPtr() == nullptr)
        return;
    MessageData data = {&kTypeRecordInt, intptr_t(value), 0};
    SendMessage(kTilemapChanged, &data);
}

void Tilemap::SendTileMessage(const MessageIdentifier& message, const int3_storage& position, uint32_t flags)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    // The info lives on this stack frame and its address goes out in the message. A receiver that
    // needs it after the call has to copy the fields.
    TileChangeInfo info{position, flags};
    MessageData data = {nullptr, reinterpret_cast<intptr_t>(&info), 0};
    SendMessage(message, &data);
}

void Tilemap::Reset()
{
    Super::Reset();
    m_StartUpPending = false;
    m_AnimationSpriteArray.clear_dealloc();
    m_VisibleRegions.clear_dealloc();
}

// Puts the script-visible properties back to the values the constructor gives them and empties the
// map. The fields are written directly, without their setters, so there is no message for each.
void Tilemap::ScriptReset()
{
    Super::ScriptReset();
    m_AnimationFrameRate = 1.0f;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    m_TileOrientation = kTileOrientationXY;
    m_TileOrientationMatrix = Matrix4x4f::identity;
    // Comes last because its closing message reports bounds, color and layout together, by which
    // time the fields above have their new values.
    ClearAllTiles();
}

// Joins the update loop through m_UpdateNode and asks to be told when this transform is
// reparented. The interest is held per transform slot and goes through the system number from
// InitializeClass.
void Tilemap::AddToManager()
{
    if (BehaviourManager* manager = GetUpdateBehaviourManager())
        manager->AddBehaviour(m_UpdateNode, kEngineExecutionOrder);
    Transform* transform = OwnTransform(*this);
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (transform != nullptr && dispatch != nullptr && s_HierarchySystem >= 0 && transform->GetHierarchy() != nullptr)
        dispatch->SetSystemInterested(transform->GetHierarchy(), transform->GetSlot(), s_HierarchySystem, true);
}

// Mirrors AddToManager in reverse order. The interest has to be switched off for the same
// hierarchy, slot and system that it was switched on for.
void Tilemap::RemoveFromManager()
{
    Transform* transform = OwnTransform(*this);
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (transform != nullptr && dispatch != nullptr && s_HierarchySystem >= 0 && transform->GetHierarchy() != nullptr)
        dispatch->SetSystemInterested(transform->GetHierarchy(), transform->GetSlot(), s_HierarchySystem, false);
    if (BehaviourManager* manager = GetUpdateBehaviourManager())
        manager->RemoveBehaviour(m_UpdateNode);
}

// --- Grid layout ---

Vector3f Tilemap::GetCellSize() const { return m_Grid != nullptr ? m_Grid->GetCellSize() : Vector3f(1, 1, 1); }
// The layout queries in this section answer from the grid. Without one they fall back to fixed
// values: a cell size of 1, no gap, and zero for layouts and conversions, so callers need no null
// test but cannot tell such a zero from a real one.
Vector3f Tilemap::GetCellGap() const { return m_Grid != nullptr ? m_Grid->GetCellGap() : Vector3f(0, 0, 0); }
int32_t Tilemap::GetCellLayout() const { return m_Grid != nullptr ? m_Grid->GetCellLayout() : 0; }
int32_t Tilemap::GetCellSwizzle() const { return m_Grid != nullptr ? m_Grid->GetCellSwizzle() : 0; }
Vector3f Tilemap::CellToLocal(const int3_storage& cell) const { return m_Grid != nullptr ? m_Grid->CellToLocal(cell) : Vector3f(0, 0, 0); }
int3_storage Tilemap::LocalToCell(const Vector3f& local) const { return m_Grid != nullptr ? m_Grid->LocalToCell(local) : int3_storage{0, 0, 0}; }
Vector3f Tilemap::CellToLocalInterpolated(const Vector3f& cell) const
{
    return m_Grid != nullptr ? m_Grid->CellToLocalInterpolated(cell) : Vector3f(0, 0, 0);
}
Vector3f Tilemap::LocalToCellInterpolated(const Vector3f& local) const
{
    return m_Grid != nullptr ? m_Grid->LocalToCellInterpolated(local) : Vector3f(0, 0, 0);
}
Vector3f Tilemap::CellToWorld(const int3_storage& cell) const
{
    // Goes from cell to local through the grid and from local to world through the tilemap's own
    // transform. Without a grid the result is the world position of the tilemap's local origin,
    // not the world's zero point.
    return m_Grid != nullptr ? LocalToWorld(CellToLocal(cell)) : LocalToWorld(Vector3f(0, 0, 0));
}
int3_storage Tilemap::WorldToCell(const Vector3f& world) const
{
    // The reverse path, in the opposite order: world to local by the transform first, then local
    // to cell by the grid.
    return m_Grid != nullptr ? LocalToCell(WorldToLocal(world)) : int3_storage{0, 0, 0};
}
Vector3f Tilemap::LocalToWorld(const Vector3f& local) const
{
    const Transform* transform = OwnTransform(*this);
    // With no transform to apply, the point is returned unchanged.
    return transform != nullptr ? transform->TransformPoint(local) : local;
}
Vector3f Tilemap::WorldToLocal(const Vector3f& world) const
{
    const Transform* transform = OwnTransform(*this);
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}
AABB Tilemap::GetBoundsLocal(const int3_storage& cell) const
{
    return m_Grid != nullptr ? m_Grid->GetBoundsLocal(cell) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
AABB Tilemap::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    return m_Grid != nullptr ? m_Grid->GetBoundsLocal(origin, size) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
int32_t Tilemap::GetCellShapeVertexCount() const { return m_Grid != nullptr ? m_Grid->GetCellShapeVertexCount() : 0; }
const float* Tilemap::GetCellShapeVertices() const { return m_Grid != nullptr ? m_Grid->GetCellShapeVertices() : nullptr; }
Vector3f Tilemap::GetLayoutCellCenter() const { return m_Grid != nullptr ? m_Grid->GetLayoutCellCenter() : Vector3f(0, 0, 0); }

void Tilemap::SetCellSize(const Vector3f& size)
{
    // The cell setters here store nothing in the tilemap. They forward to the shared grid, so a
    // change reaches whatever else uses that grid; without a grid the value is dropped and a
    // warning logged against this object.
    if (m_Grid == nullptr)
        ReportLogEntry("SetCellSize failed on Tilemap as it is not attached to a Grid.", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    else
        m_Grid->SetCellSize(size);
}
void Tilemap::SetCellGap(const Vector3f& gap)
{
    if (m_Grid == nullptr)
        ReportLogEntry("SetCellGap failed on Tilemap as it is not attached to a Grid.", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    else
        m_Grid->SetCellGap(gap);
}
void Tilemap::SetCellLayout(int32_t layout)
{
    if (m_Grid == nullptr)
        ReportLogEntry("SetCellLayout failed on Tilemap as it is not attached to a Grid.", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    else
        m_Grid->SetCellLayout(layout);
}
void Tilemap::SetCellSwizzle(int32_t swizzle)
{
    if (m_Grid == nullptr)
        ReportLogEntry("SetCellSwizzle failed on Tilemap as it is not attached to a Grid.", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    else
        m_Grid->SetCellSwizzle(swizzle);
}

// Searches from the tilemap's own game object upwards and returns the nearest grid that is in its
// manager. With nothing found up to the root, the result is null.
Grid* Tilemap::FindGrid() const
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        Component* found = owner != nullptr ? owner->GetComponentOfType(&kTypeRecordGrid) : nullptr;
        // A grid that is not added to its manager does not end the search, so an active one higher
        // up can still be found.
        if (found != nullptr && static_cast<Grid*>(found)->IsAddedToManager())
            return static_cast<Grid*>(found);
    }
    return nullptr;
}

// Looks up the grid afresh and caches it in m_Grid, which the layout functions rely on.
void Tilemap::RefreshGrid()
{
    Grid* grid = FindGrid();
    if (grid != m_Grid)
        m_Grid = grid;
    // Sent even when the grid is the same as before: a change of its cell size or gap leaves the
    // pointer alone but still moves the tiles.
    SendTilemapChanged(kTilemapLayoutChanged);
}

// --- Tilemap-wide properties ---

void Tilemap::SetOrigin(const int3_storage& origin)
{
    // The setters of this section share one order: leave if nothing changes, call BeforeEdit,
    // write, send the message. Writing before BeforeEdit would change data that may still be read,
    // and sending earlier would show listeners the old value.
    if (origin == m_Origin)
        return;
    BeforeEdit();
    m_Origin = origin;
    SendTilemapChanged(kTilemapBoundsChanged);
}

// Sets the box alone. Tiles outside it are kept until ResizeBounds, and a size of 0 on an axis is
// accepted.
void Tilemap::SetSize(const int3_storage& size)
{
    if (size == m_Size)
        return;
    BeforeEdit();
    m_Size = size;
    SendTilemapChanged(kTilemapBoundsChanged);
}

AABB Tilemap::GetLocalBounds() const
{
    // Origin and size are in cells and are passed as floats; the grid turns them into local units.
    // Without a grid the box is empty and lies at zero.
    return GetBoundsLocal(Vector3f(float(m_Origin.x), float(m_Origin.y), float(m_Origin.z)), Vector3f(float(m_Size.x), float(m_Size.y), float(m_Size.z)));
}

void Tilemap::SetColor(const ColorRGBAf& color)
{
    if (color == m_Color)
        return;
    BeforeEdit();
    m_Color = color;
    SendTilemapChanged(kTilemapColorChanged);
}

void Tilemap::SetTileAnchor(const Vector3f& anchor)
{
    // Compares squared length, so 1e-12 stands for a distance of 1e-6. The negated form also
    // leaves for an anchor holding NaN, because the comparison is then false, and so keeps NaN out
    // of the map.
    if (!(SqrMagnitude(anchor - m_TileAnchor) > 1e-12f))
        return;
    BeforeEdit();
    m_TileAnchor = anchor;
    SendTilemapChanged(kTilemapColorChanged | kTilemapLayoutChanged);
}

void Tilemap::SetOrientation(int32_t orientation)
{
    if (orientation == m_TileOrientation)
        return;
    BeforeEdit();
    m_TileOrientation = orientation;
    SendTilemapChanged(kTilemapColorChanged | kTilemapLayoutChanged);
}

Matrix4x4f Tilemap::GetOrientationMatrix() const
{
    // Entries 0 to 5 come from the fixed table, and other values use the custom matrix. The
    // unsigned cast sends negative values to the custom matrix as well, whereas
    // GetTileOrientationMatrix gives them entry 0.
    return uint32_t(m_TileOrientation) < 6u ? kTileOrientationMatrices[m_TileOrientation] : m_TileOrientationMatrix;
}

void Tilemap::SetOrientationMatrix(const Matrix4x4f& matrix)
{
    if (Matrix4x4f::NearlyEqual(matrix, m_TileOrientationMatrix, 1e-5f))
        return;
    BeforeEdit();
    m_TileOrientationMatrix = matrix;
    // The new matrix is kept in any case, but under a fixed orientation it has no effect yet, so
    // listeners are not woken. They hear of it when SetOrientation switches to the custom one.
    if (m_TileOrientation == kTileOrientationCustom)
        SendTilemapChanged(kTilemapColorChanged | kTilemapLayoutChanged);
}

int32_t Tilemap::GetLayoutGrid() const { return m_Grid != nullptr ? m_Grid->GetInstanceID() : 0; }

// Converts the anchor from a fraction of the cell size to a fraction of the stride, which is size
// plus gap. With size 1, gap 0.25 and anchor 0.5 the result is 0.5 * 1 / 1.25 = 0.4. With no gap
// the anchor is unchanged.
Vector3f Tilemap::GetTileAnchorInCells() const
{
    if (m_Grid == nullptr)
        return m_TileAnchor;
    const Vector3f size = m_Grid->GetCellSize();
    const Vector3f stride = size + m_Grid->GetCellGap();
    Vector3f result;
    // A stride near zero, for instance size 1 with gap -1, would divide by nothing, so that axis
    // keeps the plain anchor.
    for (int axis = 0; axis < 3; ++axis)
        result[axis] = std::fabs(stride[axis]) < 1e-6f ? m_TileAnchor[axis] : m_TileAnchor[axis] * size[axis] / stride[axis];
    return result;
}

Vector3f Tilemap::GetCellStride() const
{
    return m_Grid != nullptr ? m_Grid->GetCellSize() + m_Grid->GetCellGap() : Vector3f(0, 0, 0);
}

Vector3f Tilemap::GetCellsLocalSize(const Vector3f& size) const
{
    // The box stores half sizes, hence the doubling. It is measured from cell zero, so the
    // tilemap's own origin plays no part.
    return GetBoundsLocal(Vector3f(0, 0, 0), size).m_Extent * 2.0f;
}

// --- Per tile ---

int32_t Tilemap::GetTileAsset(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    // A tile holds an index into the shared asset slots, not the asset itself. Both an empty cell
    // and an index without a valid slot give 0.
    return tile != nullptr && m_TileAssetArray.Contains(tile->m_TileIndex) ? m_TileAssetArray[tile->m_TileIndex].m_Data.GetInstanceID() : 0;
}

int32_t Tilemap::GetSprite(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return 0;
    // An animating tile shows its current frame, which is what a script asking for the sprite sees.
    if ((tile->m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0)
        return m_AnimationSpriteArray.Contains(tile->m_AnimationSpriteIndex) ? m_AnimationSpriteArray[tile->m_AnimationSpriteIndex].m_Data.GetInstanceID() : 0;
    // The sprite stored for the tile, used when no animation is running. It lives in a different
    // slot array from the frames above, so the two indices must not be mixed.
    return m_TileSpriteArray.Contains(tile->m_TileSpriteIndex) ? m_TileSpriteArray[tile->m_TileSpriteIndex].m_Data.GetInstanceID() : 0;
}

Matrix4x4f Tilemap::GetTransformMatrix(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    // An empty cell reads as identity, the same as a tile without a valid matrix slot, so callers
    // cannot use this to find out whether a tile exists. GetTileColor does likewise with white.
    return tile != nullptr && m_TileMatrixArray.Contains(tile->m_TileMatrixIndex) ? m_TileMatrixArray[tile->m_TileMatrixIndex].m_Data : Matrix4x4f::identity;
}

ColorRGBAf Tilemap::GetTileColor(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    return tile != nullptr && m_TileColorArray.Contains(tile->m_TileColorIndex) ? m_TileColorArray[tile->m_TileColorIndex].m_Data : ColorRGBAf(1, 1, 1, 1);
}

int32_t Tilemap::GetTileFlags(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    return tile != nullptr ? tile->m_TileFlags : 0;
}

int32_t Tilemap::GetColliderType(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    return tile != nullptr ? tile->m_ColliderType : 0;
}

int32_t Tilemap::GetInstantiatedObject(const int3_storage& position) const
{
    const TilemapTile* tile = m_Tiles.Find(position);
    return tile != nullptr ? tile->m_InstantiatedObject : 0;
}

// The common frame for changing one property of an existing tile: BeforeEdit, the message before,
// the change itself, the message after. Callers check first that there is something to change, so
// an edit without effect neither waits nor sends anything.
template<class Edit>
void Tilemap::EditTile(const int3_storage& position, uint32_t changeFlags, Edit edit)
{
    BeforeEdit();
    SendTileMessage(kTilemapTilePreChange, position, changeFlags);
    // Looked up again instead of using the caller's pointer, because receivers of the message
    // above may have changed the map. If the tile has gone, the edit is skipped and no message
    // after it is sent.
    TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return;
    edit(*tile);
    SendTileMessage(kTilemapTileChanged, position, changeFlags);
}

void Tilemap::SetTransformMatrix(const int3_storage& position, const Matrix4x4f& matrix)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    // A tile whose asset owns the transform refuses changes from outside, without an error.
    // SetTileColor does the same with the color flag.
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagAssetOwnsTransform) != 0)
        return;
    EditTile(position, kTileChangedTransform, [&](TilemapTile& t) {
        // The tile gives up its hold on the old slot before it takes one for the new value.
        // Leaving this out would keep the old slot counted as used, with no tile pointing at it.
        m_TileMatrixArray.Release(t.m_TileMatrixIndex);
        t.m_TileMatrixIndex = m_TileMatrixArray.AddRef(matrix, SameMatrix);
    });
}

void Tilemap::SetTileColor(const int3_storage& position, const ColorRGBAf& color)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagAssetOwnsColor) != 0)
        return;
    EditTile(position, kTileChangedColor, [&](TilemapTile& t) {
        m_TileColorArray.Release(t.m_TileColorIndex);
        t.m_TileColorIndex = m_TileColorArray.AddRef(color, SameColor);
    });
}

void Tilemap::SetTileFlags(const int3_storage& position, int32_t flags)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr || tile->m_TileFlags == flags)
        return;
    EditTile(position, kTileChangedFlags, [&](TilemapTile& t) { t.m_TileFlags = flags & ~int32_t(kTileFlagRuntimeAnimatedSprite); });
}

void Tilemap::AddTileFlags(const int3_storage& position, int32_t flags)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    // Leaves only if all the requested bits are there. With bits 1 set and 5 requested, 1 & 5 is
    // 1, not 5, so the edit goes ahead.
    if (tile == nullptr || (tile->m_TileFlags & flags) == flags)
        return;
    // The run-time animation bit is masked out of the request, so this call cannot mark a tile as
    // animating.
    EditTile(position, kTileChangedFlags, [&](TilemapTile& t) { t.m_TileFlags |= flags & ~int32_t(kTileFlagRuntimeAnimatedSprite); });
}

void Tilemap::RemoveTileFlags(const int3_storage& position, int32_t flags)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    // Here one matching bit is enough to go on, as removing it changes the tile; requested bits
    // that are not set do no harm.
    if (tile == nullptr || (tile->m_TileFlags & flags) == 0)
        return;
    // The mask is applied to the bits to remove, so the run-time animation bit stays as it is even
    // when a caller asks for its removal.
    EditTile(position, kTileChangedFlags, [&](TilemapTile& t) { t.m_TileFlags &= ~(flags & ~int32_t(kTileFlagRuntimeAnimatedSprite)); });
}

void Tilemap::SetColliderType(const int3_storage& position, int32_t colliderType)
{
    const TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr || tile->m_ColliderType == colliderType)
        return;
    EditTile(position, kTileChangedColliderType, [&](TilemapTile& t) { t.m_ColliderType = colliderType; });
}

// Places, replaces or erases the tile of one cell, then grows the bounds and runs the refresh
// callbacks. The asset's slot is handled here, while sprite, matrix and color slots are released
// in ClearTileData when the tile is erased.
void Tilemap::SetTileAsset(const int3_storage& position, int32_t tileAsset)
{
    // Decides between placing and erasing: 0 and an id whose object cannot be found both mean
    // erase. It is worked out once, so the two halves of the function cannot disagree.
    const bool resolves = Resolves(tileAsset);
    TilemapTile* tile = nullptr;
    int32_t previous = 0;
    if (resolves)
    {
        // Waited for before the map changes shape: the renderer's jobs may be walking it.
        BeforeEdit();
        bool inserted = false;
        // A new cell starts from a default tile and has no earlier asset, so previous stays 0. An
        // existing one keeps its sprite, matrix and color slots and changes only its asset here.
        tile = &m_Tiles.FindOrInsert(position, TilemapTile(), inserted);
        if (!inserted)
        {
            previous = m_TileAssetArray.Contains(tile->m_TileIndex) ? m_TileAssetArray[tile->m_TileIndex].m_Data.GetInstanceID() : 0;
            // The same asset again is no change: the slot keeps its count and no callbacks run.
            // This has to come before the release below.
            if (previous == tileAsset)
                return;
            m_TileAssetArray.Release(tile->m_TileIndex);
        }
    }
    else
    {
        tile = m_Tiles.Find(position);
        // Erasing an empty cell ends here, with no wait, no growth of the bounds and no callbacks.
        if (tile == nullptr)
            return;
        previous = m_TileAssetArray.Contains(tile->m_TileIndex) ? m_TileAssetArray[tile->m_TileIndex].m_Data.GetInstanceID() : 0;
        if (previous == tileAsset)
            return;
        BeforeEdit();
        m_TileAssetArray.Release(tile->m_TileIndex);
    }
    if (resolves)
        tile->m_TileIndex = m_TileAssetArray.AddRef(PPtr<Object>(tileAsset), SameObject);
    else
    {
        // Has to come before the erase: it needs the tile to find the slots to release and the
        // object to destroy, and its messages go out while the cell still exists. The asset slot
        // was already released above.
        ClearTileData(position);
        m_Tiles.Erase(position);
    }
    EnsureBoundsContain(position);
    // Runs last, once the map and bounds are in their new state, and receives both the old and the
    // new id.
    RunRefreshCallbacks(position, previous, tileAsset);
}

// Gives back the sprite, matrix and color slots and marks them unset, so a second call does not
// release them twice. The asset slot is not included: SetTileAsset and ResizeBounds release it
// themselves.
void Tilemap::ReleaseTileSlots(TilemapTile& tile)
{
    if (tile.m_TileSpriteIndex != -1)
        m_TileSpriteArray.Release(tile.m_TileSpriteIndex);
    if (tile.m_TileMatrixIndex != -1)
        m_TileMatrixArray.Release(tile.m_TileMatrixIndex);
    if (tile.m_TileColorIndex != -1)
        m_TileColorArray.Release(tile.m_TileColorIndex);
    tile.m_TileSpriteIndex = tile.m_TileMatrixIndex = tile.m_TileColorIndex = -1;
}

// Empties a tile but leaves its entry in the map. SetTileAsset erases the entry afterwards.
void Tilemap::ClearTileData(const int3_storage& position)
{
    if (m_Tiles.Find(position) == nullptr)
        return;
    BeforeEdit();
    SendTileMessage(kTilemapTilePreChange, position, kTileChangedData);
    // Searched for again, since receivers of the message before it may have altered the map.
    TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return;
    ReleaseTileSlots(*tile);
    // The id is copied and cleared from the tile before the object is destroyed, so whatever runs
    // during the destruction no longer finds the object through this cell. The tile pointer is not
    // used after that point.
    const int32_t instantiated = tile->m_InstantiatedObject;
    tile->m_InstantiatedObject = 0;
    tile->m_ColliderType = 0;
    tile->m_TileFlags = 0;
    if (instantiated != 0)
        if (Object* object = FindObjectByInstanceID(instantiated))
            DestroyObjectImmediate(object, false);
    SendTileMessage(kTilemapTileChanged, position, kTileChangedData);
}

// --- Whole map ---

void Tilemap::EnsureBoundsContain(const int3_storage& position)
{
    // Most edits land inside the bounds: nothing grows.
    if (int64_t(position.x) >= m_Origin.x && int64_t(position.x) < int64_t(m_Origin.x) + m_Size.x && int64_t(position.y) >= m_Origin.y &&
        int64_t(position.y) < int64_t(m_Origin.y) + m_Size.y && int64_t(position.z) >= m_Origin.z && int64_t(position.z) < int64_t(m_Origin.z) + m_Size.z)
        return;
    // Kept for the comparison at the end, which sends the message only if the box really changed.
    const int3_storage oldOrigin = m_Origin;
    const int3_storage oldSize = m_Size;
    // Worked out in 64 bits, because an origin plus a size can pass the 32-bit range.
    int64_t origin[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
    int64_t size[3] = {m_Size.x, m_Size.y, m_Size.z};
    const int64_t cell[3] = {position.x, position.y, position.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Growing downwards moves the origin and adds the same distance to the size, so the far
        // edge stays put. Origin 0 and size 4 with cell -3 become origin -3 and size 7.
        if (cell[axis] < origin[axis])
        {
            size[axis] += origin[axis] - cell[axis];
            origin[axis] = cell[axis];
        }
    }
    bool beyond = false;
    for (int axis = 0; axis < 3; ++axis)
        beyond |= cell[axis] + 1 > origin[axis] + size[axis];
    // Growth upwards moves the far edge to one past the cell. From the empty box of size (0, 0,
    // 1), cell (5, 0, 0) gives size (6, 1, 1). The maximum leaves axes that already reach far
    // enough as they are.
    if (beyond)
        for (int axis = 0; axis < 3; ++axis)
            size[axis] = std::max(origin[axis] + size[axis], cell[axis] + 1) - origin[axis];
    // Sizes are kept in 32 bits; a box that would not fit is held at the largest one.
    for (int axis = 0; axis < 3; ++axis)
        size[axis] = std::min<int64_t>(size[axis], INT32_MAX);
    m_Origin = int3_storage{int32_t(origin[0]), int32_t(origin[1]), int32_t(origin[2])};
    m_Size = int3_storage{int32_t(size[0]), int32_t(size[1]), int32_t(size[2])};
    if (!(m_Origin == oldOrigin) || !(m_Size == oldSize))
        SendTilemapChanged(kTilemapBoundsChanged);
}

// Packs the shared slot arrays and shrinks the box to the tiles present. Packing moves slots, so
// the tiles' indices have to be rewritten in the same call, before anyone reads through them.
void Tilemap::CompressBounds()
{
    BeforeEdit();
    dynamic_array<int32_t> assets(kMemTempAlloc), sprites(kMemTempAlloc), matrices(kMemTempAlloc), colors(kMemTempAlloc);
    // Each table is filled by its own array and maps an old index to the new one, so a tile's
    // indices must go through the matching table.
    m_TileAssetArray.Compact(assets);
    m_TileSpriteArray.Compact(sprites);
    m_TileMatrixArray.Compact(matrices);
    m_TileColorArray.Compact(colors);
    // The unset index -1 turns into 4294967295 as unsigned, falls outside the table and comes out
    // as -1 again.
    auto remap = [](const dynamic_array<int32_t>& table, int32_t index) { return uint32_t(index) < table.size() ? table[index] : -1; };
    // Starts inverted, lowest at the maximum and highest at the minimum, so the first tile sets
    // both corners.
    int3_storage low{INT32_MAX, INT32_MAX, INT32_MAX};
    int3_storage high{INT32_MIN, INT32_MIN, INT32_MIN};
    for (TilemapCellEntry<TilemapTile>& entry : m_Tiles)
    {
        TilemapTile& tile = entry.value;
        tile.m_TileIndex = remap(assets, tile.m_TileIndex);
        tile.m_TileSpriteIndex = remap(sprites, tile.m_TileSpriteIndex);
        tile.m_TileMatrixIndex = remap(matrices, tile.m_TileMatrixIndex);
        tile.m_TileColorIndex = remap(colors, tile.m_TileColorIndex);
        low = int3_storage{std::min(low.x, entry.key.x), std::min(low.y, entry.key.y), std::min(low.z, entry.key.z)};
        high = int3_storage{std::max(high.x, entry.key.x), std::max(high.y, entry.key.y), std::max(high.z, entry.key.z)};
    }
    // With no tiles the corners are still inverted and describe no box. The result is then the
    // empty box that a new tilemap has, with depth 1.
    if (m_Tiles.empty())
    {
        SetOrigin(int3_storage{0, 0, 0});
        SetSize(int3_storage{0, 0, 1});
        return;
    }
    // The corners go through the setters, so a message is sent only for a value that changed, and
    // up to two may be sent.
    SetOrigin(low);
    // Tiles may span the whole 32-bit range: the size is worked out in 64 bits and held at the
    // largest one 32 bits keep, as the bounds growth does.
    auto span = [](int32_t lowest, int32_t highest) { return int32_t(std::min<int64_t>(int64_t(highest) - lowest + 1, INT32_MAX)); };
    // Both corners are inside the box, hence the + 1 in span: lowest -2 and highest 3 give 6
    // cells.
    SetSize(int3_storage{span(low.x, high.x), span(low.y, high.y), span(low.z, high.z)});
}

void Tilemap::RemoveAnimationEntry(const int3_storage& position)
{
    m_AnimatedTiles.Erase(position);
}

// Removes the tiles outside the current box and leaves the box alone. No message is sent per cell;
// one for the whole map follows if anything went.
void Tilemap::ResizeBounds()
{
    BeforeEdit();
    bool removed = false;
    auto& tiles = m_Tiles.Raw();
    for (auto it = tiles.begin(); it != tiles.end();)
    {
        const int3_storage& p = it->first;
        const int64_t cell[3] = {p.x, p.y, p.z};
        const int64_t origin[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
        const int64_t size[3] = {m_Size.x, m_Size.y, m_Size.z};
        bool outside = false;
        // The far edge is exclusive: with origin 0 and size 4, cells 0 to 3 stay and cell 4 goes.
        // A size of 0 on any axis therefore removes each tile.
        for (int axis = 0; axis < 3; ++axis)
            outside |= cell[axis] < origin[axis] || cell[axis] >= origin[axis] + size[axis];
        if (!outside)
        {
            ++it;
            continue;
        }
        TilemapTile& tile = it->second.value;
        // The counts are given back while the entry still exists, as its indices are lost with the
        // erase below.
        m_TileAssetArray.Release(tile.m_TileIndex);
        ReleaseTileSlots(tile);
        const int32_t instantiated = tile.m_InstantiatedObject;
        // Copied by value because p refers into the entry that the next statement erases.
        const int3_storage position = p;
        // Erasing invalidates the iterator, so the loop goes on from the one returned; the
        // increment above is for tiles that stay.
        it = tiles.erase(it);
        RemoveAnimationEntry(position);
        if (instantiated != 0)
            if (Object* object = FindObjectByInstanceID(instantiated))
                DestroyObjectImmediate(object, false);
        removed = true;
    }
    if (removed)
        SendTilemapChanged(kTilemapColorChanged | kTilemapLayoutChanged);
}

// Empties the tiles, the animations and the shared slots together. They belong together, as tiles
// left behind would hold indices into cleared arrays. The message goes out even if the map was
// already empty.
void Tilemap::ClearAllTiles()
{
    BeforeEdit();
    m_Origin = int3_storage{0, 0, 0};
    m_Size = int3_storage{0, 0, 1};
    m_Tiles.clear();
    m_AnimatedTiles.clear();
    m_TileAssetArray.clear_dealloc();
    m_TileSpriteArray.clear_dealloc();
    m_TileMatrixArray.clear_dealloc();
    m_TileColorArray.clear_dealloc();
    m_AnimationSpriteArray.clear_dealloc();
    m_VisibleRegions.clear_dealloc();
    SendTilemapChanged(kTilemapBoundsChanged | kTilemapColorChanged | kTilemapLayoutChanged);
}

// Searches the shared slots instead of the cells, so the cost depends on the number of slots and
// not on the size of the map.
bool Tilemap::ContainsTileAsset(int32_t tileAsset) const
{
    if (!Resolves(tileAsset))
        return false;
    // The count has to be tested, as a slot may stay in the array with no tile using it.
    for (const TilemapRefCountedData<PPtr<Object>>& slot : m_TileAssetArray)
        if (slot.m_RefCount > 0 && slot.m_Data.GetInstanceID() == tileAsset)
            return true;
    return false;
}

// Counts slots in use, not cells: three cells sharing one slot add 1. Slots whose asset no longer
// resolves are left out.
int32_t Tilemap::GetUsedTilesCount() const
{
    int32_t count = 0;
    for (const TilemapRefCountedData<PPtr<Object>>& slot : m_TileAssetArray)
        count += slot.m_RefCount > 0 && Resolves(slot.m_Data.GetInstanceID()) ? 1 : 0;
    return count;
}

// Returns one entry per slot, with 0 for slots that are unused or do not resolve, so an entry's
// position equals its slot index. The list can be longer than GetUsedTilesCount, and callers have
// to skip the zeros.
dynamic_array<int32_t> Tilemap::GetUsedTiles() const
{
    dynamic_array<int32_t> used(kMemDynamicArray);
    for (const TilemapRefCountedData<PPtr<Object>>& slot : m_TileAssetArray)
        used.push_back(slot.m_RefCount > 0 && Resolves(slot.m_Data.GetInstanceID()) ? slot.m_Data.GetInstanceID() : 0);
    return used;
}

// Returns the number of slots, not -1, when nothing matches. Callers have to compare the result
// with that number before using it as an index.
int32_t Tilemap::FindTileAssetIndex(int32_t tileAsset) const
{
    for (size_t i = 0; i < m_TileAssetArray.size(); ++i)
        if (m_TileAssetArray[i].m_Data.GetInstanceID() == tileAsset)
            return int32_t(i);
    return int32_t(m_TileAssetArray.size());
}
