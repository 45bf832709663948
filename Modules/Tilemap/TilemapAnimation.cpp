// Tile animation: entries advance only over the regions a renderer reported as visible since the
// last update, and a frame change shows the frame's sprite through the runtime-only sprite slot.
#include "Modules/Tilemap/Tilemap.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>

namespace
{
// Compares instance IDs only, so looking for an existing slot in the shared array never needs the
// sprite itself.
bool SameSprite(const PPtr<Sprite>& a, const PPtr<Sprite>& b) { return a.GetInstanceID() == b.GetInstanceID(); }

// The frame an animation time shows. A negative time (a negative start time or speed reaching
// below zero) shows frame 0 instead of wrapping through the unsigned conversion.
uint32_t FrameAt(float time, float frameRate)
{
    // Worked in double and cut down to a whole frame: time 1.3 at 2 frames per second gives 2.6,
    // so frame 2.
    const double frame = double(time) * double(frameRate);
    // Written as a negated comparison so that NaN also lands on frame 0.
    if (!(frame > 0.0))
        return 0;
    // Converting a larger double to uint32_t would be undefined, so the frame stops at the highest
    // value.
    if (frame >= 4294967295.0)
        return 4294967295u;
    return uint32_t(frame);
}
}

// Takes the sprite list by swapping, so the caller's params come back holding the entry's former
// list. An empty list removes the entry instead.
void Tilemap::SetTileAnimationData(const int3_storage& position, TileAnimationParams& params)
{
    BeforeEdit();
    SendTileMessage(kTilemapTilePreChange, position, kTileChangedAnimation);
    // Looked up only after the message, since a handler may add or erase entries and leave an
    // earlier pointer dangling.
    TileAnimationData* entry = m_AnimatedTiles.Find(position);
    if (params.m_AnimatedSprites.empty())
    {
        if (entry != nullptr)
            m_AnimatedTiles.Erase(position);
        return;
    }
    if (entry == nullptr)
        entry = &m_AnimatedTiles.Insert(position, TileAnimationData());
    entry->m_AnimatedSprites.swap(params.m_AnimatedSprites);
    entry->m_AnimationSpeed = params.m_AnimationSpeed;
    entry->m_AnimationTimeOffset = params.m_AnimationStartTime;
    entry->m_CurrentTime = params.m_AnimationStartTime;
    // Zero makes the first step count from the clock's start, not from this call: start time 0.5,
    // speed 2 and a clock at 3 give 0.5 + 2 * 3 = 6.5.
    entry->m_LastUpdateTime = 0.0;
    // No real frame equals -1, so the first step that advances the entry sets a sprite even for
    // frame 0.
    entry->m_CurrentFrame = -1;
    SendTileMessage(kTilemapTileChanged, position, kTileChangedAnimation);
}

void Tilemap::SetTileAnimationSprite(const int3_storage& position, int32_t sprite)
{
    if (m_Tiles.Find(position) == nullptr)
        return;
    BeforeEdit();
    SendTileMessage(kTilemapTilePreChange, position, kTileChangedAnimation);
    TilemapTile* tile = m_Tiles.Find(position);
    if (tile == nullptr)
        return;
    // The index refers to the animation array only while this flag is set; the old reference goes
    // before the index is overwritten.
    if ((tile->m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0)
        m_AnimationSpriteArray.Release(tile->m_AnimationSpriteIndex);
    tile->m_TileFlags |= kTileFlagRuntimeAnimatedSprite;
    // A zero ID or a sprite that cannot be loaded takes no reference and stores -1.
    tile->m_AnimationSpriteIndex = sprite != 0 && FindOrLoadObject(sprite) != nullptr ? m_AnimationSpriteArray.AddRef(PPtr<Sprite>(sprite), SameSprite) : -1;
    SendTileMessage(kTilemapTileChanged, position, kTileChangedAnimation);
}

void Tilemap::AnimateTiles()
{
    if (!IsInPlayMode())
        return;
    const TimeManager* time = GetTimeManagerIfPresent();
    if (time == nullptr)
        return;
    AnimateTilesAt(AnimationClock{time->GetCurTime(), time->GetDeltaTime(), time->GetTimeScale(), time->GetUnscaledDeltaTime()});
}

void Tilemap::AnimateTilesAt(const AnimationClock& clock)
{
    // With a time scale of zero the step still runs while unscaled time passes, so a tile set
    // during a pause can get its first sprite.
    const bool advancing = clock.deltaTime > 0.0f || (std::fabs(clock.timeScale) <= 1e-6f && clock.unscaledDeltaTime > 0.0f);
    if (!advancing || !(m_AnimationFrameRate > 0.0f))
        return;
    const double now = clock.now;
    // The regions are copied: a sprite change may reach a handler that reports a region.
    dynamic_array<TilemapVisibleRegion, 16> regions(m_VisibleRegions);
    for (const TilemapVisibleRegion& region : regions)
    {
        // The 64-bit counter lets a region end at INT32_MAX without the increment overflowing.
        for (int64_t y = region.min.y; y <= region.max.y; ++y)
        {
            // Searched afresh for each row, because the sprite changes of the row before may have
            // edited the map. The walk relies on keys being ordered by y first.
            auto& entries = m_AnimatedTiles.Raw();
            auto it = entries.lower_bound(int3_storage{INT32_MIN, int32_t(y), INT32_MIN});
            if (it == entries.end())
                break;
            // Straight on to the next row that holds an entry.
            if (it->first.y != y)
            {
                // The loop's increment then lands on that row: from row 2 with the next entry on
                // row 900, y becomes 899, then 900.
                y = int64_t(it->first.y) - 1;
                continue;
            }
            dynamic_array<int3_storage> changed(kMemTempAlloc);
            dynamic_array<int32_t> sprites(kMemTempAlloc);
            for (; it != entries.end() && it->first.y == y; ++it)
            {
                // Only x is tested here, so entries at every z of a visible cell advance.
                if (it->first.x < region.min.x || it->first.x > region.max.x)
                    continue;
                TileAnimationData& entry = it->second.value;
                const int32_t count = int32_t(entry.m_AnimatedSprites.size());
                if (!entry.m_IsLooping && entry.m_CurrentFrame == count - 1)
                    continue;
                if (!(entry.m_AnimationSpeed > 0.0f) || count == 0)
                    continue;
                // An entry covered by two overlapping regions is advanced by the first and skipped
                // by the second.
                if (std::fabs(float(now) - float(entry.m_LastUpdateTime)) <= 1e-6f)
                    continue;
                entry.m_CurrentTime = float(double(entry.m_CurrentTime) + double(entry.m_AnimationSpeed) * (now - entry.m_LastUpdateTime));
                entry.m_LastUpdateTime = now;
                uint32_t frame = FrameAt(entry.m_CurrentTime, m_AnimationFrameRate);
                // Compared in 64 bits so that the highest frame, 4294967295, cannot match the -1
                // marker.
                if (int64_t(frame) == int64_t(entry.m_CurrentFrame))
                    continue;
                if (frame >= uint32_t(count))
                {
                    const float period = float(count) / m_AnimationFrameRate;
                    // Drops whole periods, which keeps the time small and the float precise: 4
                    // sprites at rate 1 turn 6.5 into 2.5, and frame 6 becomes 2.
                    entry.m_CurrentTime = entry.m_CurrentTime - period * std::floor(entry.m_CurrentTime / period);
                    frame %= uint32_t(count);
                }
                entry.m_CurrentFrame = int32_t(frame);
                changed.push_back(it->first);
                sprites.push_back(entry.m_AnimatedSprites[frame].GetInstanceID());
            }
            // The sprite changes send messages whose handlers may edit the map: after the walk.
            for (size_t i = 0; i < changed.size(); ++i)
                SetTileAnimationSprite(changed[i], sprites[i]);
        }
    }
}

void Tilemap::AddVisibleRegion(const TilemapVisibleRegion& region)
{
    if (IsInPlayMode())
        m_VisibleRegions.push_back(region);
}

void Tilemap::RestartAnimations()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    m_AnimationSpriteArray.clear_dealloc();
    for (TilemapCellEntry<TileAnimationData>& entry : m_AnimatedTiles)
    {
        // Counting from now rather than zero makes each animation begin again at its own offset.
        entry.value.m_LastUpdateTime = now;
        entry.value.m_CurrentFrame = -1;
        entry.value.m_CurrentTime = entry.value.m_AnimationTimeOffset;
    }
}
