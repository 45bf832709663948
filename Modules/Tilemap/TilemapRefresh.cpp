// Tile refresh and bulk edits: a cell's look comes from its tile asset's tile data, refreshes are
// deferred while a batch of edits runs, and loading defers tile start-ups to the next update.
// Tile scripts may edit the tilemap from inside every callback, so no tile pointer or map iterator
// is kept across one: every cell is looked up again after the call.
#include "Modules/Tilemap/Tilemap.h"

#include "Modules/Grid/Grid.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Tells a usable asset from an empty one, loading it if necessary. An id can be nonzero and still
// fail here when its object is gone, and the code below then treats the cell as having no tile
// asset.
bool Resolves(int32_t instanceID)
{
    return instanceID != 0 && FindOrLoadObject(instanceID) != nullptr;
}

// These three decide when AddRef may treat a new value as equal to a stored one. Sprites compare
// by id, so nothing is loaded; matrices compare with a tolerance, colours with their own equality.
bool SameSprite(const PPtr<Sprite>& a, const PPtr<Sprite>& b) { return a.GetInstanceID() == b.GetInstanceID(); }
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return Matrix4x4f::NearlyEqual(a, b, 1e-5f); }
bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b) { return a == b; }

// Like the three helpers after it, gives false when no callbacks are set, when this one is null,
// or when the callback itself reports failure; callers cannot tell these apart.
bool CallRefreshTile(int32_t asset, const int3_storage& position, Tilemap& tilemap)
{
    const TilemapTileCallbacks* callbacks = GetTilemapTileCallbacks();
    return callbacks != nullptr && callbacks->refreshTile != nullptr && callbacks->refreshTile(asset, position, tilemap);
}

bool CallGetTileData(int32_t asset, const int3_storage& position, Tilemap& tilemap, TileData& data)
{
    const TilemapTileCallbacks* callbacks = GetTilemapTileCallbacks();
    return callbacks != nullptr && callbacks->getTileData != nullptr && callbacks->getTileData(asset, position, tilemap, data);
}

bool CallStartUp(int32_t asset, const int3_storage& position, Tilemap& tilemap, int32_t gameObject)
{
    const TilemapTileCallbacks* callbacks = GetTilemapTileCallbacks();
    return callbacks != nullptr && callbacks->startUp != nullptr && callbacks->startUp(asset, position, tilemap, gameObject);
}

bool CallGetTileAnimationData(int32_t asset, const int3_storage& position, Tilemap& tilemap, TileAnimationParams& data)
{
    const TilemapTileCallbacks* callbacks = GetTilemapTileCallbacks();
    return callbacks != nullptr && callbacks->getTileAnimationData != nullptr && callbacks->getTileAnimationData(asset, position, tilemap, data);
}

// Looks the object up without loading it, so an id whose object is already gone does nothing.
// Callers clear the tile's field first, because destroying can run scripts that reach the same
// cell again.
void DestroyInstantiated(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    if (Object* object = FindObjectByInstanceID(instanceID))
        DestroyObjectImmediate(object, false);
}

// The positions of every stored tile, taken before a walk whose callbacks may edit the map.
dynamic_array<int3_storage> TilePositions(const TilemapTileMap& tiles)
{
    dynamic_array<int3_storage> positions(kMemTempAlloc);
    positions.reserve(tiles.size());
    for (const auto& element : tiles.Raw())
        positions.push_back(element.first);
    return positions;
}
}

// Runs the old asset's callback before the new one's. It fetches no tile data itself; only when
// the new asset does not resolve does it clear the cell's data and animation directly.
void Tilemap::RunRefreshCallbacks(const int3_storage& position, int32_t previous, int32_t current)
{
    if (Resolves(previous))
        CallRefreshTile(previous, position, *this);
    if (Resolves(current))
    {
        CallRefreshTile(current, position, *this);
        return;
    }
    ClearTileData(position);
    TileAnimationParams none;
    SetTileAnimationData(position, none);
}

void Tilemap::RefreshTile(const int3_storage& position)
{
    if (m_Batching)
    {
        // The same cell may be queued many times; EndTileBatch removes the duplicates.
        m_PendingRefresh.push_back(position);
        return;
    }
    const TilemapTile* tile = m_Tiles.Find(position);
    // False covers an asset that does not resolve and a getTileData call that fails. Both end like
    // a missing tile, with data and animation cleared below.
    if (tile != nullptr && RefreshTileData(position, tile->m_TileIndex, false))
        return;
    ClearTileData(position);
    TileAnimationParams none;
    SetTileAnimationData(position, none);
}

// Asks the asset for the cell's data, stores it, then does the same for the animation. The asset's
// id is copied out first, since callbacks may change the asset array. The result says whether tile
// data was obtained, not whether the tile is still there afterwards.
bool Tilemap::RefreshTileData(const int3_storage& position, int32_t slot, bool skipAnimation)
{
    const int32_t asset = m_TileAssetArray.Contains(slot) ? m_TileAssetArray[slot].m_Data.GetInstanceID() : 0;
    if (!Resolves(asset))
        return false;
    TileData data;
    if (!CallGetTileData(asset, position, *this, data))
    {
        RemoveAnimationEntry(position);
        return false;
    }
    ApplyTileData(position, data);
    if (!skipAnimation)
    {
        TileAnimationParams params;
        if (CallGetTileAnimationData(asset, position, *this, params))
        {
            SetTileAnimationData(position, params);
            return true;
        }
    }
    // Reached when the asset gives no animation and also when skipAnimation is set, so skipping
    // the query still drops any animation the cell had.
    RemoveAnimationEntry(position);
    return true;
}

// Writes new tile data into a cell between two messages. A tile that was already initialized
// announces its old state before anything is written; a new one has no old state and sends only
// the final message. Listeners such as the tilemap collider rely on this to pair a removal with an
// addition.
void Tilemap::ApplyTileData(const int3_storage& position, const TileData& data)
{
    TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return;
    BeforeEdit();
    // Taken before any field is written, because it decides below whether transform and colour are
    // set regardless of the flags.
    const bool first = !tile->IsInitialized();
    if (!first)
    {
        SendTileMessage(kTilemapTilePreChange, position, kTileChangedData);
        if ((tile = m_Tiles.Find(position)) == nullptr)
            return;
        if (tile->m_InstantiatedObject != data.m_GameObject.GetInstanceID())
        {
            const int32_t instantiated = tile->m_InstantiatedObject;
            // Cleared before the destroy call, so code running during it does not find the id of a
            // dying object in the tile.
            tile->m_InstantiatedObject = 0;
            DestroyInstantiated(instantiated);
            if ((tile = m_Tiles.Find(position)) == nullptr)
                return;
        }
    }
    if (tile->m_TileSpriteIndex != -1)
        m_TileSpriteArray.Release(tile->m_TileSpriteIndex);
    // A sprite that does not resolve takes no slot; -1 marks that, and the release above checks
    // for it.
    tile->m_TileSpriteIndex = Resolves(data.m_Sprite.GetInstanceID()) ? m_TileSpriteArray.AddRef(data.m_Sprite, SameSprite) : -1;
    // After the first time, the asset's transform is applied only if the asset owns it. A cell
    // moved by 0.25 through SetTransformMatrix therefore keeps its offset when refreshed without
    // that flag. Colour follows the same rule below.
    if (first || (data.m_Flags & kTileFlagAssetOwnsTransform) != 0)
    {
        if (tile->m_TileMatrixIndex != -1)
            m_TileMatrixArray.Release(tile->m_TileMatrixIndex);
        tile->m_TileMatrixIndex = m_TileMatrixArray.AddRef(data.m_Transform, SameMatrix);
    }
    if (first || (data.m_Flags & kTileFlagAssetOwnsColor) != 0)
    {
        if (tile->m_TileColorIndex != -1)
            m_TileColorArray.Release(tile->m_TileColorIndex);
        tile->m_TileColorIndex = m_TileColorArray.AddRef(data.m_Color, SameColor);
    }
    tile->m_ObjectToInstantiate = data.m_GameObject;
    // The runtime animation flag describes what the cell is showing now, so it is never taken from
    // the asset, and a refresh resets it.
    tile->m_TileFlags = data.m_Flags & ~int32_t(kTileFlagRuntimeAnimatedSprite);
    tile->m_ColliderType = data.m_ColliderType;
    // While start-ups are pending, Update will instantiate for every stored tile; doing it here
    // too would create the object and run the start-up twice.
    if (!m_StartUpPending)
        InstantiateTileObject(position);
    // Sent last, so listeners read the finished tile. The tile pointer may be stale after
    // instantiation, hence the message goes by position.
    SendTileMessage(kTilemapTileChanged, position, kTileChangedData);
}

// Replaces the cell's spawned object with a fresh clone, then runs the asset's start-up.
// Destroying and cloning can both run scripts, so the tile is looked up again after each.
void Tilemap::InstantiateTileObject(const int3_storage& position)
{
    TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return;
    const int32_t old = tile->m_InstantiatedObject;
    tile->m_InstantiatedObject = 0;
    DestroyInstantiated(old);
    if ((tile = m_Tiles.Find(position)) == nullptr)
        return;
    int32_t created = 0;
    Object* original = tile->m_ObjectToInstantiate.GetInstanceID() != 0 ? FindOrLoadObject(tile->m_ObjectToInstantiate.GetInstanceID()) : nullptr;
    if (original != nullptr)
    {
        Object* clone = InstantiateObject(*original, Vector3f(0, 0, 0), Quaternionf::identity());
        if (clone != nullptr && clone->Is<GameObject>())
        {
            GameObject& gameObject = *static_cast<GameObject*>(clone);
            created = gameObject.GetInstanceID();
            Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
            if (Transform* transform = gameObject.GetTransform())
            {
                if (own != nullptr)
                    Transform::SetParent(transform, own, Transform::kWorldPositionStays);
                // Has to follow SetParent: the cell position is local to the tilemap, and before
                // parenting it would be taken relative to the scene. Parenting keeps the world
                // rotation and scale, and this line then overrides the position.
                transform->SetLocalPosition(CellToLocal(position));
            }
            if ((tile = m_Tiles.Find(position)) != nullptr)
                tile->m_InstantiatedObject = created;
        }
    }
    // Start-up also runs for tiles without an object, with 0 as the id. The asset is read afresh
    // because the cell may have changed during the cloning.
    CallStartUp(GetTileAsset(position), position, *this, created);
}

// Cells removed by a callback during the walk are skipped, as InstantiateTileObject finds no tile
// there.
void Tilemap::InstantiateAllTileObjects()
{
    for (const int3_storage& position : TilePositions(m_Tiles))
        InstantiateTileObject(position);
}

void Tilemap::EndTileBatch()
{
    // Must come first: with the flag still set, RefreshTile would queue every position again
    // instead of refreshing it.
    m_Batching = false;
    // Refreshes may ask for further refreshes: take the set as it is, then refresh in map order.
    dynamic_array<int3_storage> pending(kMemTilemap);
    pending.swap(m_PendingRefresh);
    // unique drops only adjacent duplicates, so the sort is needed for more than the order. A cell
    // edited three times in a batch is refreshed once.
    std::sort(pending.begin(), pending.end(), TileCellLess());
    const auto end = std::unique(pending.begin(), pending.end());
    for (auto it = pending.begin(); it != end; ++it)
        RefreshTile(*it);
}

// Sets as many cells as both arrays cover: five positions with three assets change three cells.
void Tilemap::SetTileAssets(const int3_storage* positions, size_t positionCount, const int32_t* tileAssets, size_t tileAssetCount)
{
    // Only the call that opened the batch closes it. When nested in another bulk edit, the
    // refreshes wait for the outermost one.
    const bool outer = !m_Batching;
    m_Batching = true;
    const size_t count = std::min(positionCount, tileAssetCount);
    for (size_t i = 0; i < count; ++i)
        SetTileAsset(positions[i], tileAssets[i]);
    if (outer)
        EndTileBatch();
}

void Tilemap::SetTileAssetsBlock(const int3_storage& position, const int3_storage& size, const int32_t* tileAssets, size_t tileAssetCount)
{
    // Sizes and cell counts in 64 bits: a product of 32-bit sizes must not wrap.
    const int64_t extent[3] = {std::llabs(int64_t(size.x)), std::llabs(int64_t(size.y)), std::llabs(int64_t(size.z))};
    // A negative size runs from the position towards smaller coordinates. For a size of 0 the step
    // is irrelevant, since the loops do not run.
    const int64_t step[3] = {size.x > 0 ? 1 : -1, size.y > 0 ? 1 : -1, size.z > 0 ? 1 : -1};
    const uint64_t count = uint64_t(extent[0]) * uint64_t(extent[1]) * uint64_t(extent[2]);
    if (uint64_t(tileAssetCount) < count)
    {
        ErrorStringObject("Number of tiles passed in does not match block dimensions.", GetInstanceID());
        return;
    }
    if (count > 1)
    {
        EnsureBoundsContain(position);
        // Gives the last cell of the block on one axis: from 5, size 3 ends at 5 + 3 - 1 = 7 and
        // size -3 at 5 - 3 + 1 = 3. The sum is clamped to the 32-bit range.
        auto far = [](int32_t p, int32_t s, int64_t st) { return int32_t(std::clamp<int64_t>(int64_t(p) + s - st, INT32_MIN, INT32_MAX)); };
        EnsureBoundsContain(int3_storage{far(position.x, size.x, step[0]), far(position.y, size.y, step[1]), far(position.z, size.z, step[2])});
    }
    const bool outer = !m_Batching;
    m_Batching = true;
    // Assets are consumed with z fastest, then x, then y. A size of (2, 1, 2) fills (0,0,0),
    // (0,0,1), (1,0,0), (1,0,1), the order in which GetTileAssetsBlock returns them.
    size_t index = 0;
    for (int64_t y = 0; y < extent[1]; ++y)
        for (int64_t x = 0; x < extent[0]; ++x)
            for (int64_t z = 0; z < extent[2]; ++z)
            {
                const int3_storage cell{int32_t(position.x + x * step[0]), int32_t(position.y + y * step[1]), int32_t(position.z + z * step[2])};
                SetTileAsset(cell, tileAssets[index++]);
            }
    if (outer)
        EndTileBatch();
}

dynamic_array<int32_t> Tilemap::GetTileAssetsBlock(const int3_storage& position, const int3_storage& size) const
{
    dynamic_array<int32_t> result(kMemDynamicArray);
    // Defined for sizes of zero or more; a negative size reads an empty block.
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return result;
    const uint64_t count = uint64_t(size.x) * uint64_t(size.y) * uint64_t(size.z);
    if (count > kMaxFillCells)
    {
        ErrorStringObject("The block is too large to read.", GetInstanceID());
        return result;
    }
    // Cells without a stored tile stay 0, because the walk below visits stored tiles only.
    result.resize_initialized(size_t(count), 0);
    const auto& tiles = m_Tiles.Raw();
    for (int64_t y = position.y; y < int64_t(position.y) + size.y; ++y)
    {
        // Relies on the map being ordered by y, then x, then z: each row is entered at its first
        // possible tile and left as soon as x passes the block.
        for (auto it = tiles.lower_bound(int3_storage{position.x, int32_t(y), INT32_MIN}); it != tiles.end() && it->first.y == y && int64_t(it->first.x) < int64_t(position.x) + size.x; ++it)
        {
            const int3_storage& p = it->first;
            // The row walk meets tiles of every z layer, so those outside the block are passed
            // over here, not used to end the walk.
            if (p.z < position.z || int64_t(p.z) >= int64_t(position.z) + size.z)
                continue;
            // For size (2, 2, 3), the cell at offset (1, 1, 2) lands at 2 + 1 × 3 + 1 × 2 × 3 =
            // 11, the last of 12 elements.
            const uint64_t element = uint64_t(p.z - position.z) + uint64_t(p.x - position.x) * uint64_t(size.z) + uint64_t(y - position.y) * uint64_t(size.x) * uint64_t(size.z);
            const TilemapTile& tile = it->second.value;
            result[size_t(element)] = m_TileAssetArray.Contains(tile.m_TileIndex) ? m_TileAssetArray[tile.m_TileIndex].m_Data.GetInstanceID() : 0;
        }
    }
    return result;
}

// Flood fill from the position, limited to the given rectangle and the tilemap's bounds, on the
// position's z layer. Neighbours are the four cells sharing an edge. A start outside the rectangle
// changes no tile, though the bounds have already grown to contain it.
void Tilemap::BoxFillTileAsset(const int3_storage& position, int32_t tileAsset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    if (startY > endY || startX > endX)
        return;
    EnsureBoundsContain(position);
    const bool outer = !m_Batching;
    m_Batching = true;
    const int64_t minX = std::max<int64_t>(m_Origin.x, startX);
    const int64_t minY = std::max<int64_t>(m_Origin.y, startY);
    const int64_t maxX = std::min<int64_t>(int64_t(m_Origin.x) + m_Size.x - 1, endX);
    const int64_t maxY = std::min<int64_t>(int64_t(m_Origin.y) + m_Size.y - 1, endY);
    const bool inside = position.x >= minX && position.x <= maxX && position.y >= minY && position.y <= maxY;
    if (inside)
    {
        // Being inside implies that neither range is empty, so the subtraction cannot go negative.
        const uint64_t width = uint64_t(maxX - minX + 1);
        const uint64_t height = uint64_t(maxY - minY + 1);
        const uint64_t cells = width * height;
        // Reports without returning, so that the batch opened above is still closed at the end.
        if (cells > kMaxFillCells)
            ErrorStringObject("The fill area is too large: a fill may visit at most 268435456 cells.", GetInstanceID());
        else
        {
            // Read before the first write, since the start cell is itself overwritten.
            const int32_t target = GetTileAsset(position);
            const bool targetResolves = Resolves(target);
            // One bit per cell, rounded up to whole words: 33 cells take 2.
            dynamic_array<uint32_t> visited(size_t((cells + 31) / 32), 0u, kMemTempAlloc);
            dynamic_array<uint64_t> stack(kMemTempAlloc);
            stack.push_back(uint64_t(position.y - minY) * width + uint64_t(position.x - minX));
            auto push = [&](int64_t x, int64_t y) {
                if (x < minX || x > maxX || y < minY || y > maxY)
                    return;
                const uint64_t number = uint64_t(y - minY) * width + uint64_t(x - minX);
                if ((visited[size_t(number / 32)] & (1u << (number % 32))) == 0)
                    stack.push_back(number);
            };
            while (!stack.empty())
            {
                const uint64_t number = stack.back();
                stack.pop_back();
                uint32_t& word = visited[size_t(number / 32)];
                const uint32_t bit = 1u << (number % 32);
                // Cells are marked when popped, not when pushed, so one can be on the stack
                // several times; later copies stop here. Without the marks, filling an area with
                // the asset it already holds would never end.
                if ((word & bit) != 0)
                    continue;
                word |= bit;
                // Reverses the numbering used by push. With minX = -2 and width 5, number 7 is
                // column 2 of row 1, so x = 0 and y = minY + 1.
                const int64_t x = minX + int64_t(number % width);
                const int64_t y = minY + int64_t(number / width);
                const int3_storage cell{int32_t(x), int32_t(y), position.z};
                const int32_t current = GetTileAsset(cell);
                // When the start cell has no usable asset, any other cell without one matches too,
                // even if their stored ids differ.
                if (current == target || (!targetResolves && !Resolves(current)))
                {
                    SetTileAsset(cell, tileAsset);
                    push(x, y - 1);
                    push(x, y + 1);
                    push(x - 1, y);
                    push(x + 1, y);
                }
            }
        }
    }
    if (outer)
        EndTileBatch();
}

// Uses the tilemap's whole x and y bounds as the rectangle. They are grown first because the
// arguments are read from them: origin -2 with size 5 gives a last cell of 2.
void Tilemap::FloodFillTileAsset(const int3_storage& position, int32_t tileAsset)
{
    EnsureBoundsContain(position);
    const auto last = [](int32_t origin, int32_t size) { return int32_t(std::clamp<int64_t>(int64_t(origin) + size - 1, INT32_MIN, INT32_MAX)); };
    BoxFillTileAsset(position, tileAsset, m_Origin.x, m_Origin.y, last(m_Origin.x, m_Size.x), last(m_Origin.y, m_Size.y));
}

// Replaces an asset throughout the map by editing the shared asset array instead of setting cell
// after cell. The asset to be replaced must resolve; the replacement need not, and
// RunRefreshCallbacks then clears the cells.
void Tilemap::SwapTileAsset(int32_t changed, int32_t replacement)
{
    if (!Resolves(changed))
    {
        ErrorStringObject("Target for SwapTileAsset is null.", GetInstanceID());
        return;
    }
    if (changed == replacement)
    {
        ErrorStringObject("Target for SwapTileAsset is the same as swapped asset.", GetInstanceID());
        return;
    }
    int32_t changedSlot = -1;
    int32_t replacementSlot = -1;
    for (size_t i = 0; i < m_TileAssetArray.size(); ++i)
    {
        if (m_TileAssetArray[i].m_Data.GetInstanceID() == changed)
            changedSlot = int32_t(i);
        if (m_TileAssetArray[i].m_RefCount > 0 && m_TileAssetArray[i].m_Data.GetInstanceID() == replacement)
            replacementSlot = int32_t(i);
    }
    if (changedSlot < 0)
        return;
    BeforeEdit();
    // Collected before the slots are merged; afterwards the changed tiles could not be told from
    // those that already used the replacement.
    dynamic_array<int3_storage> affected(kMemTempAlloc);
    for (TilemapCellEntry<TilemapTile>& entry : m_Tiles)
        if (entry.value.m_TileIndex == changedSlot)
            affected.push_back(entry.key);
    // With no live slot for the replacement, rewriting this one switches all its tiles at once,
    // their indices untouched.
    if (replacementSlot < 0)
        m_TileAssetArray[changedSlot].m_Data = PPtr<Object>(replacement);
    else
    {
        // The asset already has a slot, so the tiles move there with their references: 3 and 5
        // become 8. The old slot is left empty.
        m_TileAssetArray[replacementSlot].m_RefCount += m_TileAssetArray[changedSlot].m_RefCount;
        m_TileAssetArray[changedSlot].m_RefCount = 0;
        m_TileAssetArray[changedSlot].m_Data = PPtr<Object>();
        for (const int3_storage& position : affected)
            if (TilemapTile* tile = m_Tiles.Find(position))
                tile->m_TileIndex = replacementSlot;
    }
    // Runs once every tile has its new asset, so a callback that looks at neighbouring cells sees
    // the completed swap.
    for (const int3_storage& position : affected)
        RunRefreshCallbacks(position, changed, replacement);
}

// Goes to RefreshTileData directly, so it takes effect at once even inside a batch. Each tile is
// looked up again because an earlier refresh may have removed it.
void Tilemap::RefreshAllTiles()
{
    for (const int3_storage& position : TilePositions(m_Tiles))
        if (const TilemapTile* tile = m_Tiles.Find(position))
            RefreshTileData(position, tile->m_TileIndex, false);
}

void Tilemap::OnLoaded()
{
    Super::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    if ((mode & (0x1 | 0x4 | 0x8)) != 0)
    {
        if (GetGameObjectPtr() != nullptr)
            m_Grid = FindGrid();
        // Start-ups run tile callbacks and clone objects, so loading only raises this flag and the
        // next Update does the work.
        m_StartUpPending = true;
        if (IsInPlayMode())
            RestartAnimations();
    }
    // Separate from the block above: mode 0 only sends this message, while a mode with 0x10 and
    // 0x1 set does both.
    if (mode == 0 || (mode & 0x10) != 0)
        SendTilemapChanged(kTilemapColorChanged);
}

void Tilemap::Update()
{
    if (m_StartUpPending)
    {
        InstantiateAllTileObjects();
        // Lowered only after the walk; until then ApplyTileData leaves instantiation alone, so a
        // cell refreshed before its turn is not started twice.
        m_StartUpPending = false;
    }
    if (!m_VisibleRegions.empty())
        AnimateTiles();
    // Regions count for one update only; unless new ones are added before the next, no tile is
    // animated then.
    m_VisibleRegions.clear_dealloc();
}
