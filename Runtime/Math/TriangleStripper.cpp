// Strip growth in three directions per start triangle, winding fixes and joining of strips.
#include "Runtime/Math/TriangleStripper.h"

#include "Runtime/Math/RadixSorter.h"
#include "Runtime/Math/TriangleAdjacency.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    // Converts a triangle list into one long triangle strip. Init builds the adjacency; Compute
    // then picks untagged triangles, those with the fewest neighbours first, and has
    // ComputeBestStrip grow a strip from each through TrackStrip until every triangle is tagged.
    // ConnectAllStrips finally joins the strips with repeated indices, keeping the winding intact.
    // Stripify wraps these steps and copies the result out, because the strip's memory belongs to
    // the stripper. Init must succeed before Compute, and m_Tags is the record of used triangles
    // that the growth steps share.
    template<typename T>
    T* AllocateArray(uint32_t count)
    {
        // A count of zero still requests one element, so a null result can be read as running out
        // of memory and not as empty input.
        return static_cast<T*>(KavriMalloc((count == 0 ? 1 : count) * sizeof(T), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    }

    // Takes the pointer by reference and clears it, so a second call on the same pointer does
    // nothing.
    template<typename T>
    void FreeArray(T*& array)
    {
        if (array != nullptr)
            KavriFree(array, kMemNewDelete);
        array = nullptr;
    }

    template<typename T>
    void DeleteObject(T*& object)
    {
        if (object != nullptr)
            KAVRI_DELETE(object, kMemNewDelete);
        object = nullptr;
    }

    void Reverse(uint32_t* values, uint32_t count)
    {
        // Here j is one past the upper element. Comparing i + 1 with j, instead of starting at
        // count - 1, keeps a count of zero from wrapping around.
        for (uint32_t i = 0, j = count; i + 1 < j; ++i, --j)
        {
            uint32_t swap = values[i];
            values[i] = values[j - 1];
            values[j - 1] = swap;
        }
    }
}

TriangleStripper::~TriangleStripper()
{
    Release();
}

// Also invalidates the pointers handed out in a StripResult, which refer to m_TotalLength and
// m_SingleStrip.
void TriangleStripper::Release()
{
    DeleteObject(m_Adjacency);
    FreeArray(m_Tags);
    DeleteObject(m_StripLengths);
    DeleteObject(m_StripIndices);
    DeleteObject(m_SingleStrip);
    m_StripCount = 0;
    m_TotalLength = 0;
}

// The 16-bit indices win when both arrays are given. The adjacency stores its own vertex
// references, so the caller's arrays are not needed afterwards. After a failure m_Adjacency is
// null, which makes Compute return false.
bool TriangleStripper::Init(uint32_t triangleCount, const uint32_t* indices32, const uint16_t* indices16)
{
    Release();
    m_Adjacency = KAVRI_NEW(TriangleAdjacency, kMemNewDelete)();
    if (m_Adjacency == nullptr)
        return false;
    if (!m_Adjacency->Build(indices16, indices16 != nullptr ? nullptr : indices32, triangleCount))
    {
        DeleteObject(m_Adjacency);
        return false;
    }
    return true;
}

// Walks from triangle to triangle across the edge formed by the two newest vertices, and returns
// the number of indices written, which is the number of triangles plus two. For (0, 1, 2) and (0,
// 2, 3), starting with 1, 2 yields 0, crosses edge 2-0 and yields 3: the strip 1 2 0 3.
uint32_t TriangleStripper::TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t* indices, uint32_t* triangles, uint8_t* tags, uint32_t parity) const
{
    const StripTriangle* all = m_Adjacency->GetTriangles();
    uint32_t length = 2;
    indices[0] = oldest;
    indices[1] = middle;
    for (;;)
    {
        const StripTriangle& current = all[triangle];
        const uint32_t newest = current.OppositeVertex(oldest, middle);
        indices[length++] = newest;
        *triangles++ = triangle;
        // Tagging before the neighbour is examined also stops a triangle that is linked to itself.
        tags[triangle] = 1;

        const int edge = current.FindEdge(middle, newest);
        if (edge < 0)
            break;
        const uint32_t link = current.link[edge];
        if (link == kStripBoundaryLink)
            break;
        const uint32_t neighbour = LinkedTriangle(link);
        // Every second triangle of a strip is read with reversed winding, so the direction in
        // which the neighbour must hold the shared edge alternates. A parity of 0 on entry means
        // that the start triangle is read in its own winding.
        parity ^= 1u;
        // The neighbour must continue the strip with a consistent winding.
        const bool consistent = parity ? all[neighbour].HasDirectedEdge(newest, middle) : all[neighbour].HasDirectedEdge(middle, newest);
        if (!consistent || tags[neighbour])
            break;
        oldest = middle;
        middle = newest;
        triangle = neighbour;
    }
    return length;
}

// Tries the three edges of the start triangle, growing each strip both ways, and keeps the
// longest. Only the winner is tagged in m_Tags and appended to the lists.
bool TriangleStripper::ComputeBestStrip(uint32_t triangle, Candidate candidates[3], uint8_t* tagsCopy, uint32_t& stripTriangles)
{
    const uint32_t triangleCount = m_Adjacency->GetTriangleCount();
    const StripTriangle& start = m_Adjacency->GetTriangles()[triangle];
    const uint32_t A = start.vertex[0], B = start.vertex[1], C = start.vertex[2];
    const uint32_t starts[3][2] = {{A, B}, {C, A}, {B, C}};

    int best = 0;
    for (int j = 0; j < 3; ++j)
    {
        Candidate& candidate = candidates[j];
        std::memset(candidate.indices, 0xFF, (triangleCount + 5) * sizeof(uint32_t));
        std::memset(candidate.triangles, 0xFF, (triangleCount + 2) * sizeof(uint32_t));
        // Each attempt marks a fresh copy, so the triangles of a losing strip remain available.
        std::memcpy(tagsCopy, m_Tags, triangleCount);

        const uint32_t forward = TrackStrip(triangle, starts[j][0], starts[j][1], candidate.indices, candidate.triangles, tagsCopy, 0);
        // Reversing puts the start triangle last, which lets the second walk continue past the
        // strip's original first vertex.
        Reverse(candidate.indices, forward);
        Reverse(candidate.triangles, forward - 2);
        // The second walk rewrites the last three indices and the last triangle with the same
        // values before it extends them; hence the 3 subtracted from the length. Its parity starts
        // at 1 because the start triangle is now read backwards.
        const uint32_t backward = TrackStrip(triangle, candidate.indices[forward - 3], candidate.indices[forward - 2],
            candidate.indices + forward - 3, candidate.triangles + forward - 3, tagsCopy, 1);
        candidate.forwardLength = forward;
        candidate.length = forward + backward - 3;
        // On a tie the earlier edge is kept.
        if (candidate.length > candidates[best].length)
            best = j;
    }

    Candidate& winner = candidates[best];
    // Taken before an index may be repeated below, so it counts real triangles only.
    stripTriangles = winner.length - 2;
    for (uint32_t i = 0; i < stripTriangles; ++i)
        m_Tags[winner.triangles[i]] = 1;

    // An odd forward length would start the strip with a reversed first triangle.
    uint32_t* indices = winner.indices;
    uint32_t length = winner.length;
    // After the reversal the start triangle is read backwards at position forwardLength - 3, which
    // is right only at odd positions. An odd forwardLength makes that position even.
    if (winner.forwardLength & 1u)
    {
        // With one or two triangles, swapping the middle indices flips the winding and keeps the
        // same triangles: c b a d becomes c a b d.
        if (length == 3 || length == 4)
        {
            uint32_t swap = indices[1];
            indices[1] = indices[2];
            indices[2] = swap;
        }
        else
        {
            // Reversing an odd-length strip corrects the winding. With an even length the
            // positions change parity as well and cancel the effect, so the first index is
            // repeated to shift everything by one: 6 indices become 7. The spare room in the
            // buffer covers this.
            Reverse(indices, length);
            if ((length - winner.forwardLength) & 1u)
            {
                std::memmove(indices + 1, indices, length * sizeof(uint32_t));
                ++length;
            }
        }
    }

    for (uint32_t i = 0; i < length; ++i)
        m_StripIndices->Append(indices[i]);
    m_StripLengths->Append(length);
    // The appends are not checked one by one; a failure shows up here.
    return m_StripIndices->IsValid() && m_StripLengths->IsValid();
}

// Can be repeated after one Init, but each call discards the strips that an earlier result points
// to.
bool TriangleStripper::Compute(StripResult& result)
{
    if (m_Adjacency == nullptr)
        return false;
    DeleteObject(m_StripLengths);
    DeleteObject(m_StripIndices);
    DeleteObject(m_SingleStrip);
    FreeArray(m_Tags);
    m_StripCount = 0;
    m_TotalLength = 0;

    const uint32_t triangleCount = m_Adjacency->GetTriangleCount();
    const StripTriangle* triangles = m_Adjacency->GetTriangles();
    m_StripLengths = KAVRI_NEW(BlockList, kMemNewDelete)();
    m_StripIndices = KAVRI_NEW(BlockList, kMemNewDelete)();
    m_Tags = AllocateArray<uint8_t>(triangleCount);
    uint32_t* neighbourCounts = AllocateArray<uint32_t>(triangleCount);
    uint8_t* tagsCopy = AllocateArray<uint8_t>(triangleCount);
    Candidate candidates[3];
    bool ok = m_StripLengths != nullptr && m_StripIndices != nullptr && m_Tags != nullptr && neighbourCounts != nullptr && tagsCopy != nullptr;
    // The loop goes on after a failed allocation so that every pointer is set when the cleanup
    // frees them.
    for (int j = 0; j < 3; ++j)
    {
        // Allocated once and reused for every start triangle.
        candidates[j].indices = AllocateArray<uint32_t>(triangleCount + 5);
        candidates[j].triangles = AllocateArray<uint32_t>(triangleCount + 2);
        candidates[j].length = 0;
        candidates[j].forwardLength = 0;
        ok = ok && candidates[j].indices != nullptr && candidates[j].triangles != nullptr;
    }

    if (ok)
    {
        std::memset(m_Tags, 0, triangleCount);
        for (uint32_t t = 0; t < triangleCount; ++t)
        {
            uint32_t count = 0;
            for (int e = 0; e < 3; ++e)
                count += triangles[t].link[e] != kStripBoundaryLink ? 1u : 0u;
            neighbourCounts[t] = count;
        }
        // Triangles with the fewest neighbours start first.
        RadixSorter sorter;
        sorter.Sort(neighbourCounts, triangleCount, true);
        const uint32_t* startOrder = sorter.GetRanks();
        ok = startOrder != nullptr || triangleCount == 0;

        uint32_t done = 0;
        uint32_t position = 0;
        // Tags are never cleared here and done counts the tagged triangles, so while done is below
        // triangleCount an untagged one still lies at or after position, and the inner scan stops
        // in time.
        while (ok && done < triangleCount)
        {
            while (m_Tags[startOrder[position]])
                ++position;
            const uint32_t first = startOrder[position];
            uint32_t stripTriangles = 0;
            ok = ComputeBestStrip(first, candidates, tagsCopy, stripTriangles);
            if (!ok)
                break;
            done += stripTriangles;
            ++m_StripCount;
        }
    }

    for (int j = 0; j < 3; ++j)
    {
        FreeArray(candidates[j].indices);
        FreeArray(candidates[j].triangles);
    }
    FreeArray(neighbourCounts);
    FreeArray(tagsCopy);
    FreeArray(m_Tags);
    if (!ok)
        return false;
    return ConnectAllStrips(result);
}

// Repeating the last index of one strip and the first of the next creates triangles without area
// between them. For 0 1 2 and 3 4 5 the result is 0 1 2 2 3 3 3 4 5, where the second strip starts
// at the even position 6.
bool TriangleStripper::ConnectAllStrips(StripResult& result)
{
    const uint32_t* lengths = m_StripLengths->Collapse();
    const uint32_t* indices = m_StripIndices->Collapse();
    if (m_StripCount > 0 && (lengths == nullptr || indices == nullptr))
        return false;

    m_SingleStrip = KAVRI_NEW(BlockList, kMemNewDelete)();
    if (m_SingleStrip == nullptr)
        return false;
    m_TotalLength = 0;

    const uint32_t* strip = indices;
    const uint32_t* previousStrip = nullptr;
    uint32_t previousLength = 0;
    for (uint32_t s = 0; s < m_StripCount; ++s)
    {
        const uint32_t* current = strip;
        uint32_t length = lengths[s];
        strip += length;
        if (s > 0)
        {
            const uint32_t totalBefore = m_TotalLength;
            m_SingleStrip->Append(previousStrip[previousLength - 1]);
            m_SingleStrip->Append(current[0]);
            m_TotalLength += 2;
            // An odd position would flip the winding of the strip that follows.
            if (totalBefore & 1u)
            {
                // A strip that already starts with a doubled index can lose one copy, which
                // corrects the parity without adding an index.
                if (current[0] == current[1])
                {
                    ++current;
                    --length;
                }
                else
                {
                    m_SingleStrip->Append(current[0]);
                    ++m_TotalLength;
                }
            }
        }
        for (uint32_t i = 0; i < length; ++i)
            m_SingleStrip->Append(current[i]);
        m_TotalLength += length;
        // Stored after the possible skip, so that pointer and length still lead to the strip's
        // last index.
        previousStrip = current;
        previousLength = length;
    }

    if (!m_SingleStrip->IsValid())
        return false;
    result.stripCount = 1;
    // Points at a member, so the result is usable only while the stripper lives and is not
    // computed again.
    result.stripLengths = &m_TotalLength;
    result.stripIndices = m_SingleStrip->Collapse();
    return m_TotalLength == 0 || result.stripIndices != nullptr;
}

bool Stripify(const uint32_t* indices, int32_t indexCount, dynamic_array<uint32_t>& outStrip)
{
    outStrip.clear();
    // Fewer than three indices hold no whole triangle: nothing to strip.
    if (indexCount < 3 || indices == nullptr)
        return false;

    TriangleStripper stripper;
    // The division drops leftover indices: 7 indices give 2 triangles.
    if (!stripper.Init(static_cast<uint32_t>(indexCount) / 3u, indices, nullptr))
        return false;
    StripResult result;
    if (!stripper.Compute(result) || result.stripCount != 1)
        return false;

    const uint32_t length = result.stripLengths[0];
    // The strip must be copied before returning, since the local stripper frees its lists on
    // destruction.
    outStrip.resize_uninitialized(length);
    if (length > 0)
        std::memcpy(outStrip.data(), result.stripIndices, length * sizeof(uint32_t));
    return true;
}
