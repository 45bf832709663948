// The slow paths of the read cursor: block changes, range checks and large raw reads.
#include "Runtime/Serialization/CachedStreamReader.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ResourceImage.h"

void CachedStreamReader::Init(CacheReaderBase& cache, uint32_t startPosition, uint32_t size)
{
    const CacheReaderBinding binding = CacheReaderBinding::Of(cache);
    Init(binding, cache.GetFileLength(), startPosition, size);
}

void CachedStreamReader::Init(const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size)
{
    m_Cache = binding.cache;
    m_MemoryCache = binding.memoryCache;
    m_CacheSize = binding.cacheSize;
    m_MinimumPosition = startPosition;
    // Saturate instead of wrapping: a wrapped end would lie before the start.
    const uint64_t end = uint64_t(startPosition) + size;
    m_MaximumPosition = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    m_ReadableEnd = fileLength < m_MaximumPosition ? fileLength : m_MaximumPosition;
    const uint32_t block = startPosition / m_CacheSize;
    if (m_MemoryCache != nullptr && startPosition < fileLength && m_CacheSize >= sizeof(uint64_t) && !m_OutOfBoundsRead && !m_Windowed)
    {
        // Straight into the window the block-wise set-up below ends in: a start inside the data
        // lies in a block that holds bytes, so it passes every check, and the window holds the
        // block's one lock.
        uint8_t* const data = m_MemoryCache->LockWholeBuffer();
        m_WindowMove = block * m_CacheSize;
        m_Windowed = true;
        m_Block = 0;
        m_BlockStart = data;
        m_BlockEnd = data + m_ReadableEnd;
        m_Cursor = data + startPosition;
        return;
    }
    LockBlock(block);
    // Placed even when the check fails, so that End reports the start rather than a stray value.
    m_Cursor = m_BlockStart + (startPosition - m_Block * m_CacheSize);
    if (!m_OutOfBoundsRead && !CursorInLockedBlock())
        ValidateRange(startPosition, 0);
    if (m_MemoryCache != nullptr)
        OpenWindow();
}

void CachedStreamReader::OpenWindow()
{
    // A cursor past its locked block (after a run of whole blocks read straight from the store)
    // stays with the blocks until a move brings it back into one.
    const uintptr_t offset = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
    if (m_Windowed || m_OutOfBoundsRead || m_Block == kNoBlock || m_BlockStart == nullptr || m_CacheSize < sizeof(uint64_t) || offset > m_CacheSize)
        return;
    uint8_t* const start = m_BlockStart - size_t(m_Block) * m_CacheSize;
    m_WindowMove = m_Block * m_CacheSize;
    m_Windowed = true;
    m_Block = 0;
    m_BlockStart = start;
    m_BlockEnd = start + m_ReadableEnd;
}

void CachedStreamReader::CloseWindow()
{
    const uint32_t position = GetAbsolutePosition();
    const uint32_t block = WindowBlock();
    m_Windowed = false;
    // Locked as a block change locks it, and released again: the window held the one lock.
    LockBlock(block);
    m_MemoryCache->UnlockCacheBlock(block);
    m_Cursor = m_BlockStart + (position - block * m_CacheSize);
}

uint64_t CachedStreamReader::WindowBlockEnd() const
{
    const uint64_t blockEnd = (uint64_t(WindowBlock()) + 1) * m_CacheSize;
    return blockEnd < m_ReadableEnd ? blockEnd : m_ReadableEnd;
}

size_t CachedStreamReader::BytesLeftInWindowBlock() const
{
    const uint64_t position = GetAbsolutePosition();
    const uint64_t end = WindowBlockEnd();
    return position <= end ? size_t(end - position) : 0;
}

uint32_t CachedStreamReader::End()
{
    if (m_Windowed)
    {
        // A window that ends inside the bound range needs no block locked again to be checked:
        // the position passes, and the block CloseWindow would lock is released at once.
        const uint32_t position = GetAbsolutePosition();
        if (!m_OutOfBoundsRead && position >= m_MinimumPosition && position <= m_ReadableEnd)
        {
            m_Windowed = false;
            m_MemoryCache->UnlockCacheBlock(0);
            m_Block = kNoBlock;
            return position;
        }
        CloseWindow();
    }
    const uint32_t position = GetAbsolutePosition();
    if (!m_OutOfBoundsRead && !(CursorInLockedBlock() && position >= m_MinimumPosition))
        ValidateRange(position, 0);
    if (m_Block != kNoBlock)
        UnlockBlock();
    m_Block = kNoBlock;
    return position;
}

// Inline into the block changes, as LockBlock.
[[gnu::always_inline]] inline void CachedStreamReader::UnlockBlock()
{
    if (m_MemoryCache != nullptr)
        m_MemoryCache->UnlockCacheBlock(m_Block);
    else
        m_Cache->UnlockCacheBlock(m_Block);
}

// Inline into the block changes: one is made every few hundred bytes.
[[gnu::always_inline]] inline void CachedStreamReader::LockBlock(uint32_t block)
{
    m_Block = block;
    if (m_MemoryCache != nullptr)
        m_MemoryCache->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    else
        m_Cache->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    m_LockedBlockEnd = m_BlockEnd;
    ClampBlockEnd();
}

[[gnu::always_inline]] inline void CachedStreamReader::ClampBlockEnd()
{
    HoldBlockEndTo(uint64_t(m_Block) * m_CacheSize);
    if (m_OutOfBoundsRead)
        CloseFastPaths();
}

void CachedStreamReader::InitReleasingKept(KeptBlock& kept, const CacheReaderBinding& binding, uint32_t fileLength, uint32_t startPosition, uint32_t size)
{
    // Released before the next block is locked, as End and Init would have it.
    ReleaseKeptBlock(kept);
    Init(binding, fileLength, startPosition, size);
}

uint32_t CachedStreamReader::EndKeepingSlow(KeptBlock& kept)
{
    ReleaseKeptBlock(kept);
    if (m_Windowed || m_MemoryCache != nullptr)
        return End();
    const uint32_t position = GetAbsolutePosition();
    if (!m_OutOfBoundsRead && !(CursorInLockedBlock() && position >= m_MinimumPosition))
        ValidateRange(position, 0);
    if (m_Block != kNoBlock)
    {
        if (m_OutOfBoundsRead)
            UnlockBlock();
        else
            kept = KeptBlock{m_Cache, m_Block, m_BlockStart, m_LockedBlockEnd};
    }
    m_Block = kNoBlock;
    return position;
}

void CachedStreamReader::ReleaseKeptBlock(KeptBlock& kept)
{
    if (kept.block == kNoBlock)
        return;
    kept.cache->UnlockCacheBlock(kept.block);
    kept.block = kNoBlock;
}

void CachedStreamReader::CloseFastPaths()
{
    // An empty block sends every later read to the slow path, which yields zeros: otherwise a
    // small value that still lies inside the block would be read after the error.
    m_BlockEnd = m_BlockStart;
}

void CachedStreamReader::LockCurrentBlock()
{
    if (m_Windowed)
        CloseWindow();
    LockBlock(m_Block);
    if (m_MemoryCache != nullptr)
        OpenWindow();
}

void CachedStreamReader::MoveTo(uint32_t position)
{
    // Most moves stay in the locked block or step to the next one: no division for those.
    const uint64_t blockBegin = uint64_t(m_Block) * m_CacheSize;
    const uint64_t offset = uint64_t(position) - blockBegin;
    uint32_t block;
    if (m_Block == kNoBlock || position < blockBegin || offset >= 2 * uint64_t(m_CacheSize))
        block = position / m_CacheSize;
    else
        block = offset < m_CacheSize ? m_Block : m_Block + 1;
    if (block != m_Block)
    {
        if (m_Block != kNoBlock)
            UnlockBlock();
        LockBlock(block);
    }
    m_Cursor = m_BlockStart + (position - block * m_CacheSize);
}

bool CachedStreamReader::ValidateRange(uint64_t position, uint64_t size)
{
    // 64-bit sums: a position near 4 GiB plus a size must not wrap back into range.
    const uint64_t end = position + size;
    // The bound range inside the data passes without asking the cache for its length.
    if (__builtin_expect(!m_OutOfBoundsRead && end <= m_ReadableEnd && position >= m_MinimumPosition, 1))
        return true;
    // A failing check empties the locked block: the window goes first.
    if (m_Windowed)
        CloseWindow();
    const uint64_t fileLength = m_Cache->GetFileLength();
    if (__builtin_expect(end <= fileLength && end <= m_MaximumPosition && position >= m_MinimumPosition, 1))
    {
        if (m_OutOfBoundsRead)
            CloseFastPaths();
        return !m_OutOfBoundsRead;
    }
    ReportOutOfBounds(end > fileLength, end > m_MaximumPosition, position < m_MinimumPosition);
    return false;
}

// Out of line: the message is built only for damaged data, and the check every block change
// makes stays small.
void CachedStreamReader::ReportOutOfBounds(bool pastFile, bool pastEnd, bool beforeStart)
{
    const bool failures[3] = {pastFile, pastEnd, beforeStart};
    for (bool failed : failures)
    {
        if (!failed)
            continue;
        EngineString message("The file '");
        message += m_Cache->GetPathName();
        message += "' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]";
        ErrorString(message.c_str());
        m_OutOfBoundsRead = true;
    }
    CloseFastPaths();
}

[[gnu::always_inline]] inline bool CachedStreamReader::ReadIntoNextBlock(uint8_t* destination, size_t size)
{
    const uintptr_t offset = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
    const uint64_t endInBlock = uint64_t(offset) + size;
    if (m_OutOfBoundsRead || m_Block == kNoBlock || uintptr_t(m_BlockEnd - m_BlockStart) != m_CacheSize || offset > m_CacheSize || endInBlock <= m_CacheSize ||
        endInBlock > 2 * uint64_t(m_CacheSize))
        return false;
    const uint64_t position = uint64_t(m_Block) * m_CacheSize + offset;
    if (position < m_MinimumPosition || position + size > m_ReadableEnd)
        return false;
    // Every byte lies in the data: the next block holds the tail.
    const size_t head = m_CacheSize - offset;
    CopyBlockPiece(destination, m_Cursor, head);
    UnlockBlock();
    LockBlock(m_Block + 1);
    CopyBlockPiece(destination + head, m_BlockStart, size - head);
    m_Cursor = m_BlockStart + (size - head);
    return true;
}

[[gnu::always_inline]] inline bool CachedStreamReader::ReadIntoNextMemoryBlock(uint8_t* destination, size_t size)
{
    uint8_t* const cursor = m_Cursor;
    uint8_t* const blockEnd = m_BlockEnd;
    const uintptr_t blockSize = m_CacheSize;
    const uintptr_t offset = uintptr_t(cursor) - uintptr_t(m_BlockStart);
    const uint64_t endInBlock = uint64_t(offset) + size;
    if (m_MemoryCache == nullptr || m_OutOfBoundsRead || m_Block == kNoBlock || uintptr_t(blockEnd - m_BlockStart) != blockSize || offset > blockSize ||
        endInBlock <= blockSize || endInBlock > 2 * uint64_t(blockSize))
        return false;
    const uint64_t nextBegin = (uint64_t(m_Block) + 1) * blockSize;
    const uint64_t position = nextBegin - blockSize + offset;
    if (position < m_MinimumPosition || position + size > m_ReadableEnd)
        return false;
    // The next block holds the tail and lies in the data: the memory cache would hand out the bytes
    // after this block, up to the data's end, which the bound range's end then clamps. Its lock
    // count, one down and one up, stays as it is.
    const uint64_t left = m_ReadableEnd - nextBegin;
    ++m_Block;
    m_BlockStart = blockEnd;
    m_BlockEnd = blockEnd + (left < blockSize ? left : blockSize);
    m_Cursor = cursor + size;
    CopyBlockPiece(destination, cursor, size);
    return true;
}

void CachedStreamReader::Read(void* destination, size_t size)
{
    if (m_MemoryCache != nullptr)
        ReadThroughWindow(destination, size, &CachedStreamReader::ReadInBlocks);
    else
        ReadInBlocks(destination, size);
}

void CachedStreamReader::ReadThroughWindow(void* destination, size_t size, void (CachedStreamReader::*readInBlocks)(void*, size_t))
{
    if (m_Windowed)
        CloseWindow();
    (this->*readInBlocks)(destination, size);
    OpenWindow();
}

void CachedStreamReader::ReadInBlocks(void* destination, size_t size)
{
    if (!ReadIntoNextMemoryBlock(static_cast<uint8_t*>(destination), size))
        ReadOutsideMemoryBlock(destination, size);
}

void CachedStreamReader::ReadOutsideMemoryBlock(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (ReadIntoNextBlock(out, size))
        return;
    if (size > m_CacheSize)
    {
        // More than a block holds: never inside the locked one.
        ReadBytesInBlocks(destination, size);
        return;
    }
    if (m_OutOfBoundsRead)
    {
        memset(destination, 0, size);
        return;
    }
    const uint32_t position = GetAbsolutePosition();
    if (!ValidateRange(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    // A value that straddles the end of the locked block starts in it: no move for its head.
    if (m_Block == kNoBlock || uintptr_t(m_Cursor) - uintptr_t(m_BlockStart) >= m_CacheSize)
        MoveTo(position);
    const size_t head = BytesLeftInBlock() < size ? BytesLeftInBlock() : size;
    memcpy(out, m_Cursor, head);
    if (head == size)
    {
        m_Cursor += size;
        return;
    }
    MoveTo(position + static_cast<uint32_t>(size));
    memcpy(out + head, m_BlockStart, size - head);
}

void CachedStreamReader::ReadBytesAcrossBlocks(void* destination, size_t size)
{
    if (m_MemoryCache != nullptr)
        ReadThroughWindow(destination, size, &CachedStreamReader::ReadBytesInBlocks);
    else
        ReadBytesInBlocks(destination, size);
}

void CachedStreamReader::ReadBytesInBlocks(void* destination, size_t size)
{
    if (!ReadIntoNextMemoryBlock(static_cast<uint8_t*>(destination), size))
        ReadBytesOutsideMemoryBlock(destination, size);
}

void CachedStreamReader::ReadBytesOutsideMemoryBlock(void* destination, size_t size)
{
    if (ReadIntoNextBlock(static_cast<uint8_t*>(destination), size))
        return;
    uint32_t position = GetAbsolutePosition();
    if (m_OutOfBoundsRead || !ValidateRange(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t remaining = size;
    // The cursor mostly stands in the locked block: no division, and no move, for the head.
    const uintptr_t inLocked = uintptr_t(m_Cursor) - uintptr_t(m_BlockStart);
    const bool inLockedBlock = m_Block != kNoBlock && inLocked < m_CacheSize;
    const uint32_t intoBlock = inLockedBlock ? uint32_t(inLocked) : position % m_CacheSize;
    if (intoBlock != 0)
    {
        if (!inLockedBlock)
            MoveTo(position);
        const size_t toBoundary = m_CacheSize - intoBlock;
        const size_t head = remaining < toBoundary ? remaining : toBoundary;
        memcpy(out, m_Cursor, head);
        m_Cursor += head;
        out += head;
        remaining -= head;
        position += static_cast<uint32_t>(head);
    }
    if (remaining >= m_CacheSize)
    {
        // Whole blocks go straight to the store; the locked block stays as it is.
        const uint64_t fileLength = m_Cache->GetFileLength();
        const uint64_t wanted = uint64_t(position) + remaining;
        const uint64_t reachable = (fileLength < wanted ? fileLength : wanted) - position;
        const size_t direct = static_cast<size_t>(reachable / m_CacheSize * m_CacheSize);
        if (direct > 0)
        {
            m_Cache->DirectRead(out, position, direct);
            m_Cursor += direct;
            out += direct;
            remaining -= direct;
            position += static_cast<uint32_t>(direct);
        }
    }
    while (remaining > 0)
    {
        // The whole range passed the check above, so a piece that lies in the block it moves to
        // is copied at once; any other goes through the checked path.
        const size_t piece = remaining < m_CacheSize ? remaining : m_CacheSize;
        MoveTo(position);
        if (!m_OutOfBoundsRead && BytesLeftInBlock() >= piece)
        {
            memcpy(out, m_Cursor, piece);
            m_Cursor += piece;
        }
        else
            ReadInBlocks(out, piece);
        out += piece;
        remaining -= piece;
        position += static_cast<uint32_t>(piece);
    }
}

void CachedStreamReader::SkipOutsideBlock(size_t size)
{
    if (m_OutOfBoundsRead)
        return;
    const uint64_t position = GetAbsolutePosition();
    const uint64_t target = position + size;
    if (m_Windowed)
    {
        // Inside the block it starts in, a skip keeps the block; past it, it is a move.
        const uint64_t blockEnd = WindowBlockEnd();
        const bool inBlock = position <= blockEnd && target <= blockEnd;
        if (inBlock || target <= m_ReadableEnd)
        {
            if (!inBlock)
                m_WindowMove = static_cast<uint32_t>(target);
            m_Cursor += size;
            return;
        }
    }
    if (ValidateRange(target, 0))
    {
        MoveTo(static_cast<uint32_t>(target));
        if (m_MemoryCache != nullptr)
            OpenWindow();
    }
}

void CachedStreamReader::SetAbsolutePositionOutsideBlock(uint32_t position)
{
    if (m_OutOfBoundsRead)
        return;
    if (m_Windowed && position >= m_MinimumPosition && position <= m_ReadableEnd)
    {
        m_Cursor = m_BlockStart + position;
        m_WindowMove = position;
        return;
    }
    if (ValidateRange(position, 0))
    {
        MoveTo(position);
        if (m_MemoryCache != nullptr)
            OpenWindow();
    }
}

void* CachedStreamReader::GetResourceImageData(int kind, uint32_t offset)
{
    if (kind >= 0 && kind < kResourceImageKindCount && m_ResourceImageGroup.resourceImages[kind] != nullptr)
        return static_cast<uint8_t*>(m_ResourceImageGroup.resourceImages[kind]->GetData()) + offset;
    EngineString message("Resource image for '");
    message += m_Cache->GetPathName();
    message += "' couldn't be loaded!";
    ErrorString(message.c_str());
    return nullptr;
}
