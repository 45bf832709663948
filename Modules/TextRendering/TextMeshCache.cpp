// The cached text meshes and the two cursor queries answered from them.
#include "Modules/TextRendering/TextMeshCache.h"

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Keeps finished text layouts as meshes, so that equal requests share one entry. GetCachedTextMesh
// normalizes the request, searches this list from the front and, on a miss, runs TextMeshGenerator
// and stores its mesh, rectangle and cursor positions. The two cursor queries work from an entry's
// stored positions without a new layout. The list owns its entries: a returned pointer holds only
// until PurgeCachedTextMeshes drops the entry for disuse or ClearCachedTextMeshes drops them all.
std::vector<CachedTextMesh*> s_Entries;

// Entries are constructed in place in memory from KAVRI_MALLOC, so the destructor is called by
// hand and the memory goes back under the same label. The mesh is an engine object and is deleted
// separately.
void DeleteEntry(CachedTextMesh* entry)
{
    if (entry->mesh != nullptr)
        DeleteObject(entry->mesh);
    entry->~CachedTextMesh();
    KAVRI_FREE(kMemFont, entry);
}

// Unlike TextMesh::GetFont there is no fallback to the built-in font: a missing object or one of
// another type gives null.
Font* ResolveFont(int32_t id)
{
    Object* object = FindObjectByInstanceID(id);
    if (object == nullptr && id != 0)
        object = LoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordFont) ? static_cast<Font*>(object) : nullptr;
}

void BuildMesh(const TextMeshGenerator& generator, CachedTextMesh& entry)
{
    if (entry.mesh != nullptr)
        entry.mesh->Clear(false);
    else
    {
        Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(mesh);
        mesh->Reset();
        CallOnLoaded(*mesh, 4);
        mesh->SetHideFlags(61);
        entry.mesh = mesh;
    }
    Mesh& mesh = *entry.mesh;
    // 0xFFFC is 65532, or 16383 whole quads, so the cut never splits a quad and each remaining
    // vertex can be named by a 16-bit index.
    const uint32_t count = uint32_t(std::min(generator.GetVertexCount(), 0xFFFC));
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    const TextVertex* vertices = generator.GetVertices();
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = Vector3f(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
        colors[i] = ColorRGBA32(vertices[i].color[0], vertices[i].color[1], vertices[i].color[2], vertices[i].color[3]);
        uvs[i] = Vector2f(vertices[i].uv[0][0], vertices[i].uv[0][1]);
    }
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUV2D(0, uvs.data(), count);
    // There is one submesh per material, and a material without indices keeps its empty submesh so
    // that the numbering still matches.
    mesh.SetSubMeshCount(uint32_t(generator.GetMaterialCount()), false);
    for (int32_t m = 0; m < generator.GetMaterialCount(); ++m)
    {
        const std::vector<uint16_t>& indices = generator.GetIndices(m);
        if (indices.empty())
            continue;
        // Indices beyond the cut vertex count would name vertices the mesh does not have.
        std::vector<uint16_t> kept;
        kept.reserve(indices.size());
        // Goes through whole triangles and drops one as soon as any of its corners lies beyond the
        // cut.
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            if (indices[t] < count && indices[t + 1] < count && indices[t + 2] < count)
                kept.insert(kept.end(), indices.begin() + t, indices.begin() + t + 3);
        mesh.SetIndices(kept.data(), uint32_t(kept.size()), uint32_t(m), 0, false, 0);
    }
    const Rectf& r = entry.rect;
    // The box is given as centre and half size: a rectangle at 0, 0 of 20 by 10 becomes centre
    // (10, 5) and extent (10, 5), flat in z. It comes from the text rectangle rather than from the
    // vertices, so entry.rect must be set before BuildMesh runs.
    mesh.SetLocalAABB(AABB(Vector3f(r.x + r.width / 2, r.y + r.height / 2, 0), Vector3f(r.width / 2, r.height / 2, 0)));
    mesh.NotifyBoundsChanged();
    entry.cursorPositions = generator.GetCursorPositions();
}

void Build(CachedTextMesh& entry)
{
    Font* font = ResolveFont(entry.fontInstanceID);
    // The entry then keeps a null mesh and no cursor positions, which the cursor queries and
    // TextMesh::ApplyToMesh check for.
    if (font == nullptr)
        return;
    const int32_t length = int32_t(entry.text.size());
    // The generator lays out one character fewer than the quads it is given, so the extra quad is
    // needed to keep the last character.
    std::vector<TextVertex> vertices((size_t(length) + 1) * 4);
    std::memset(vertices.data(), 0, vertices.size() * sizeof(TextVertex));
    TextGenerationSettings settings;
    settings.color = entry.color;
    settings.fontSize = entry.fontSize;
    // The height is the largest float, so only the wrap width limits the text.
    settings.extents = Vector2f(entry.wrapWidth, 3.402823466e+38f);
    settings.richText = entry.richText;
    settings.style = entry.fontStyle;
    settings.lineSpacing = entry.lineSpacing;
    settings.alignment = entry.alignment;
    // Converting a float that does not fit into an int is undefined, so infinite, NaN and very
    // large tab sizes become 4. Others lose their fraction: 2.9 becomes 2.
    settings.tabSize = std::isfinite(entry.tabSize) && std::fabs(entry.tabSize) < 1e6f ? int32_t(entry.tabSize) : 4;
    settings.pixelCorrect = entry.pixelCorrect;
    settings.pixelsPerPoint = entry.pixelsPerPoint;
    TextMeshGenerator generator(entry.text.data(), length, *font, settings, vertices.data(), int32_t(vertices.size()));
    generator.Prepare();
    // Two triangles per character make six indices. The space is reserved before Layout produces
    // them.
    generator.ReserveIndices(0, size_t(length) * 6);
    generator.Layout(nullptr);
    entry.rect = generator.GetTextRect();
    BuildMesh(generator, entry);
}

// Exact equality means that a request containing NaN is never answered from the list and gets a
// new entry.
bool SameFloat(float a, float b) { return a == b; }

// Finds where the layout's origin lies inside r. Anchors 0 to 8 form a grid of three columns and
// three rows, so 5 is column 2, row 1; other values give 0, 0.
void GetOrigin(const CachedTextMesh& entry, const Rectf& r, float& x, float& y)
{
    const float h = entry.rect.height;
    x = y = 0.0f;
    if (entry.anchor < 0 || entry.anchor > 8)
        return;
    const int32_t column = entry.anchor % 3, row = entry.anchor / 3;
    // The text width plays no part here, because the alignment has already placed the lines around
    // x = 0.
    x = column == 0 ? r.x : column == 1 ? r.x + r.width / 2 : r.x + r.width;
    // The middle row equals r.y + (r.height - h) / 2: with r.y = 10, height 50 and h = 10 it is
    // (50 + 20 - 10) / 2 = 30.
    y = row == 0 ? r.y : row == 1 ? (r.height + 2 * r.y - h) / 2 : r.y + r.height - h;
    if (entry.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
}
}

CachedTextMesh* GetCachedTextMesh(const TextMeshRequest& request)
{
    Font* font = request.font != nullptr ? request.font : GetBuiltinFont();
    int32_t fontSize = request.fontSize, fontStyle = request.fontStyle;
    bool overrideWarning = false;
    // Size and style are normalized before the search, so that requests with the same outcome
    // share an entry. A dynamic font caps the size, while any other font ignores both values.
    if (font != nullptr && font->GetImpl().IsDynamic())
        fontSize = std::min(fontSize, kMaxFontSize);
    else
    {
        overrideWarning = fontSize != 0 || fontStyle != 0;
        fontSize = fontStyle = 0;
    }
    int32_t alignment = request.alignment;
    // Alignment 3 takes the anchor's column, so anchor 5 gives 5 % 3 = 2.
    if (alignment == 3 && request.anchor >= 0 && request.anchor <= 8)
        alignment = request.anchor % 3;
    const int32_t fontID = font != nullptr ? font->GetInstanceID() : 0;
    const int32_t length = std::max(request.length, 0);
    const int32_t frame = GetFontFrameCount();
    for (CachedTextMesh* entry : s_Entries)
    {
        if (entry->fontInstanceID != fontID)
            continue;
        // Anchor 9 in a request accepts an entry with any anchor and alignment. If none matches,
        // the new entry is stored with anchor 0.
        if (request.anchor != 9 && (entry->anchor != request.anchor || entry->alignment != alignment))
            continue;
        if (!SameFloat(entry->wrapWidth, request.wrapWidth) || !SameFloat(entry->tabSize, request.tabSize) || !SameFloat(entry->lineSpacing, request.lineSpacing))
            continue;
        // The length is checked before the contents, and an empty text never reads request.text.
        // Each UTF-16 unit takes two bytes.
        if (int32_t(entry->text.size()) != length || (length > 0 && std::memcmp(entry->text.data(), request.text, size_t(length) * 2) != 0))
            continue;
        if (entry->fontSize != fontSize || !SameFloat(entry->pixelsPerPoint, request.pixelsPerPoint) || entry->fontStyle != fontStyle
            || entry->richText != request.richText || entry->pixelCorrect != request.pixelCorrect
            || std::memcmp(&entry->color, &request.color, sizeof(ColorRGBA32)) != 0)
            continue;
        // Marking the entry as used in this frame keeps the purge away from it.
        entry->lastUsedFrame = frame;
        return entry;
    }
    // The warning comes only on a miss, so a text that stays cached does not repeat it on each
    // request.
    if (overrideWarning)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextMesh* entry = new (KAVRI_MALLOC(kMemFont, sizeof(CachedTextMesh))) CachedTextMesh();
    entry->fontInstanceID = fontID;
    entry->anchor = request.anchor == 9 ? 0 : request.anchor;
    entry->pixelCorrect = request.pixelCorrect;
    entry->wrapWidth = request.wrapWidth;
    entry->alignment = alignment;
    entry->lineSpacing = request.lineSpacing;
    entry->tabSize = request.tabSize;
    entry->richText = request.richText;
    entry->fontSize = fontSize;
    entry->pixelsPerPoint = request.pixelsPerPoint;
    entry->fontStyle = fontStyle;
    entry->color = request.color;
    if (length > 0)
        entry->text.assign(request.text, request.text + length);
    // The entry is stored even when Build finds no font, so callers always receive one but must
    // check its mesh for null.
    Build(*entry);
    entry->lastUsedFrame = frame;
    s_Entries.push_back(entry);
    return entry;
}

Vector2f GetCursorPixelPosition(const CachedTextMesh& entry, const Rectf& rect, int32_t cursorIndex)
{
    float x, y;
    GetOrigin(entry, rect, x, y);
    if (entry.cursorPositions.empty())
        return Vector2f(x, y);
    int32_t index = std::max(cursorIndex, 0);
    // An index equal to the text length is valid and means the place after the last character.
    index = std::min(index, int32_t(entry.text.size()));
    // Indices whose quad would pass the 16-bit vertex range go back to the character limit: 16382
    // gives 65532 and passes, 16383 gives 65536 and does not.
    if (int64_t(index) * 4 + 4 > 65535)
        index = kMaxTextMeshCharacters;
    // The layout may have stored fewer positions than the text has characters, so the list's own
    // size has the last word.
    index = std::min(index, int32_t(entry.cursorPositions.size()) - 1);
    const Vector2f& c = entry.cursorPositions[size_t(index)];
    return Vector2f(x + c.x, y + c.y);
}

// Binary search over the cursor positions. It relies on reading order: y never falls along the
// list, and x rises within a line.
int32_t GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point)
{
    if (entry.cursorPositions.empty())
        return 0;
    float ox, oy;
    GetOrigin(entry, rect, ox, oy);
    const Vector2f p(point.x - ox, point.y - oy);
    float lineHeight = 0.0f;
    // A font destroyed since the entry was built answers 0.
    Font* font = ResolveFont(entry.fontInstanceID);
    if (font == nullptr)
        return 0;
    lineHeight = font->m_LineSpacing;
    // The font's line spacing belongs to its own size, so it is scaled to the entry's: 12 at size
    // 10 becomes 24 at size 20.
    if (entry.fontSize != 0 && font->m_FontSize != 0)
        lineHeight = lineHeight * float(std::min(entry.fontSize, kMaxFontSize)) / float(font->m_FontSize);
    if (entry.pixelCorrect)
        lineHeight = std::floor(lineHeight + 0.5f);
    const std::vector<Vector2f>& cursors = entry.cursorPositions;
    const int32_t n = int32_t(cursors.size()) - 1;
    int32_t lo = 0, hi = n;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f& c = cursors[size_t(mid)];
        // A cursor's y is the top of its line, so the line covers c.y up to but not including c.y
        // + lineHeight. The search settles the line first and compares x only within it.
        if (c.y <= p.y - lineHeight)
            lo = mid + 1;
        else if (c.y > p.y)
            hi = mid - 1;
        else
        {
            const Vector2f& right = cursors[size_t(std::min(mid + 1, n))];
            // A neighbour on another line is replaced by a far-off x, so points well beyond either
            // end of a line still find its first or last cursor.
            const float rightX = right.y == c.y ? right.x : 10000.0f;
            // The borders lie halfway between cursors. With cursors at 0, 10 and 20, a point at 14
            // is between the borders 5 and 15 and gets index 1.
            if (p.x > (rightX + c.x) / 2)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f& left = cursors[size_t(std::max(mid - 1, 0))];
            const float leftX = left.y == c.y ? left.x : -10000.0f;
            if (p.x < (leftX + c.x) / 2)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // When the search runs out, hi is the last cursor before the point, or -1 if the point
    // precedes them all.
    return hi < 0 ? 0 : hi;
}

// Gives the shift that brings the anchor point of a rectangle starting at 0 to the origin. The y
// part is positive because TextMesh::ApplyToMesh flips the layout's y: a 20 by 10 rectangle with
// anchor 4 gives (-10, 5). Anchors outside 0 to 8 count as 0.
Vector2f GetTextAnchorOffset(int32_t anchor, const Rectf& rect)
{
    const int32_t column = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const int32_t row = anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
    const float w = rect.width, h = rect.height;
    return Vector2f(column == 0 ? 0.0f : column == 1 ? -w / 2 : -w, row == 0 ? 0.0f : row == 1 ? h / 2 : h);
}

void PurgeCachedTextMeshes()
{
    const int32_t frame = GetFontFrameCount();
    // Walking backwards means that an erase moves only entries already visited.
    for (size_t i = s_Entries.size(); i-- > 0;)
    {
        // An entry last used in frame 10 survives through frame 15 and goes in frame 16. The
        // difference is taken in 64 bits so that it cannot overflow.
        if (int64_t(frame) - s_Entries[i]->lastUsedFrame > 5)
        {
            DeleteEntry(s_Entries[i]);
            s_Entries.erase(s_Entries.begin() + ptrdiff_t(i));
        }
    }
}

void ClearCachedTextMeshes()
{
    std::vector<CachedTextMesh*> entries;
    // The shared list is already empty while the entries are deleted, so it never holds a pointer
    // to a deleted one.
    entries.swap(s_Entries);
    for (CachedTextMesh* entry : entries)
        DeleteEntry(entry);
}

size_t GetCachedTextMeshCount() { return s_Entries.size(); }
