// GL texture records, the call layer's texture operations, sparse textures and texture uploads.
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns engine texture descriptions (format number, dimension number, filter and wrap indices)
// into GL calls, and keeps a record per texture id holding the GL name, target, format and size.
// Uploads and region updates go through a scoped bind that puts the unit's earlier texture back.
// Storage is allocated either immutably or by mutable image calls, and the upload code tests the
// same two conditions, so the two must stay in step. Sparse textures have an extra table sorted by
// id: allocation fills it and tile updates read it. The target found for a foreign texture name
// depends on a strategy that is discovered once per dimension and then kept in static state.
const GLenum kMinFilterNoMips[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const GLenum kMinFilterMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
const GLenum kMagFilter[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// Index 3 needs device support, so lookups go through WrapIndex, which turns it into index 2 where
// mirror-once is missing.
const GLenum kWrap[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE};
// Indexed by the swizzle numbers of a format description: 0 to 3 pick a channel, 4 gives constant
// zero and 5 constant one.
const GLenum kSwizzle[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};

// These are the dimensions whose storage calls take a depth: 3D, 2D array and cube array. A plain
// cube (4) is left out because GL allocates it through the 2D calls.
bool IsLayeredDimension(int32_t dimension) { return dimension == 3 || dimension == 5 || dimension == 6; }
bool IsArrayTarget(GLenum target) { return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY; }

// The count must be at least 1. With 146 entries, -5 gives 0 and 200 gives 145, so a bad index
// reads an end row instead of memory outside the table.
int32_t ClampIndex(int32_t value, int32_t count) { return value < 0 ? 0 : (value >= count ? count - 1 : value); }

GfxFormat AsFormat(int32_t format) { return static_cast<GfxFormat>(uint32_t(format)); }

// Gives the number of mip levels to allocate. A 256 x 256 texture with 9 levels in a 4 x 4 block
// format drops 2 and keeps 7, the last one being 4 x 4.
int32_t LevelsInUse(int32_t format, int32_t mipCount)
{
    // Counts of 0 and 1 pass through unchanged, so the result is at least 1 only when mipCount is.
    if (mipCount < 2)
        return mipCount;
    const GfxFormatDesc& desc = GetGfxFormatDesc(AsFormat(format));
    int32_t block = std::max<int32_t>(1, std::max(desc.blockWidth, desc.blockHeight));
    // Levels smaller than one block are not allocated: log2 of the block size levels drop.
    int32_t dropped = 0;
    // Halving rounds down, so a block side of 12 goes 12, 6, 3, 1 and drops three levels.
    while (block > 1)
    {
        block >>= 1;
        ++dropped;
    }
    return std::max(1, mipCount - dropped);
}

// Binds on the active unit through the cache and restores what was bound there.
class ScopedTextureBind
{
public:
    // The previous texture goes back to its own target (a texture of another kind on this one is a
    // GL error); with none, this target is unbound.
    ScopedTextureBind(CallLayerGLES& layer, GLuint name, GLenum target)
        : m_Layer(layer), m_Unit(layer.GetActiveUnit() < 0 ? 0 : layer.GetActiveUnit()), m_Previous(layer.GetBoundTexture(m_Unit)),
          m_Target(m_Previous != 0 && layer.GetBoundTextureTarget(m_Unit) != 0 ? layer.GetBoundTextureTarget(m_Unit) : target)
    {
        // The previous binding has already been read in the initializer list; reading it after
        // this call would record the new texture as the one to restore.
        m_Layer.BindTexture(m_Unit, name, target);
    }
    ~ScopedTextureBind() { m_Layer.BindTexture(m_Unit, m_Previous, m_Target); }

private:
    // The order of these members matters: they are initialized as declared, m_Previous reads
    // m_Unit, and m_Target reads both.
    CallLayerGLES& m_Layer;
    int32_t m_Unit;
    GLuint m_Previous;
    GLenum m_Target;
};

GLenum PassedInternalFormat(const CallLayerGLES& layer, const GLFormatRow& row)
{
    // ES 2.0 takes the pixel format as the internal format.
    return layer.GetContextLevel() == kGLContextLevelES20 ? row.format : row.internalFormat;
}

// What a tile update needs to know about a sparse texture: its full size and page size in texels,
// how many levels are committed page by page, and its format.
struct SparseEntry
{
    int32_t width, height, tileWidth, tileHeight, sparseLevels, format;
};
struct SparseRow
{
    TextureID id;
    SparseEntry entry;
};
// Ordered by id.
class SparseTable
{
public:
    SparseTable() : m_Rows(kMemGfxDevice) {}
    // The pointer leads into the row array. Set and Erase shift rows, so it must not be used after
    // either of them.
    SparseEntry* Find(TextureID id)
    {
        SparseRow* row = LowerBound(id);
        return row != m_Rows.end() && row->id == id ? &row->entry : nullptr;
    }
    void Set(TextureID id, const SparseEntry& entry)
    {
        if (SparseEntry* found = Find(id))
        {
            *found = entry;
            return;
        }
        // The position is kept as an index because push_back may move the array, which would leave
        // a pointer dangling.
        const size_t at = size_t(LowerBound(id) - m_Rows.begin());
        m_Rows.push_back(SparseRow{id, entry});
        // Moves the new last row into its sorted place. With ids 3, 7, 9 and a new 5, the index is
        // 1 and 3, 7, 9, 5 becomes 3, 5, 7, 9.
        std::rotate(m_Rows.begin() + at, m_Rows.end() - 1, m_Rows.end());
    }
    void Erase(TextureID id)
    {
        SparseRow* row = LowerBound(id);
        if (row != m_Rows.end() && row->id == id)
            m_Rows.erase(row);
    }

private:
    // Finds the first row whose id is not below the key. That is the end of the array for an empty
    // table or a key above all rows, so callers compare with end() before reading it.
    SparseRow* LowerBound(TextureID id)
    {
        return std::lower_bound(m_Rows.begin(), m_Rows.end(), id, [](const SparseRow& row, TextureID key) { return row.id < key; });
    }
    dynamic_array<SparseRow> m_Rows;
};
// Null before creation and again after destruction. ForgetSparseTextureGLES and
// HasSparseTextureGLES accept null, while GetSparseTable creates the table on demand.
SparseTable* s_SparseTable = nullptr;

SparseTable& GetSparseTable()
{
    if (s_SparseTable == nullptr)
        CreateSparseTextureTable();
    return *s_SparseTable;
}

void CreateSparseTableCallback(void*) { CreateSparseTextureTable(); }
void DestroySparseTableCallback(void*) { DestroySparseTextureTable(); }
// Ties the table's life to runtime startup and shutdown; the two callbacks above only adapt the
// signatures.
RegisterRuntimeInitializeAndCleanup s_SparseTableRegistration(CreateSparseTableCallback, DestroySparseTableCallback, 0);

// Target discovery: one installed strategy per dimension 2..7.
enum TargetStrategy : int8_t
{
    // Must stay zero, because the zero-filled strategy array below relies on it to start out as
    // undiscovered.
    kStrategyUndiscovered = 0,
    kStrategyDefault,
    kStrategyAskDriver,
    kStrategyProbeBind,
    kStrategyProbeFramebuffer,
};
// Indexed directly by dimension. Entries 0 and 1 are never consulted, since QueryTextureTargetGLES
// turns those dimensions away first.
TargetStrategy s_TargetStrategies[8] = {};
}

// Calling this again while a table exists does nothing, so startup and on-demand creation can come
// in either order.
void CreateSparseTextureTable()
{
    if (s_SparseTable == nullptr)
        s_SparseTable = KAVRI_NEW(SparseTable, kMemGfxDevice)();
}

void DestroySparseTextureTable()
{
    KAVRI_DELETE(s_SparseTable, kMemGfxDevice);
    // Clearing the pointer lets a later GetSparseTable build a fresh table instead of using freed
    // memory.
    s_SparseTable = nullptr;
}

// Id 0 stands for no texture and is answered without touching the map.
TextureRecordGLES* FindTextureRecordGLES(TextureID id)
{
    if (id == 0)
        return nullptr;
    return static_cast<TextureRecordGLES*>(GetTextureIDMap().Find(id));
}

// Takes ownership of the record. If the map refuses it, the new record is deleted and the one
// already stored under the id is returned, so callers must go on with the result and not with the
// pointer they passed in.
TextureRecordGLES* InsertTextureRecordGLES(TextureID id, TextureRecordGLES* record)
{
    TextureIDMap& map = GetTextureIDMap();
    if (map.Insert(id, record))
        return record;
    KAVRI_DELETE(record, kMemGfxDevice);
    return static_cast<TextureRecordGLES*>(map.Find(id));
}

TextureRecordGLES* FindOrCreateTextureRecordGLES(TextureID id)
{
    // Ids from kTextureIDMapEmptyKey upwards cannot serve as keys. Callers therefore have to
    // expect null even though this function creates missing records.
    if (id == 0 || id >= kTextureIDMapEmptyKey)
        return nullptr;
    if (TextureRecordGLES* found = FindTextureRecordGLES(id))
        return found;
    return InsertTextureRecordGLES(id, KAVRI_NEW(TextureRecordGLES, kMemGfxDevice)());
}

// Zeroes the names without any GL delete call and leaves the records, with their sizes and
// formats, in the map. Code that finds a name of 0 afterwards generates a new one.
void ForgetAllTextureNamesGLES()
{
    if (!HasDeviceObjectIdMap())
        return;
    GetTextureIDMap().ForEach([](uint32_t, void* value) {
        TextureRecordGLES* record = static_cast<TextureRecordGLES*>(value);
        record->name = 0;
        record->viewName = 0;
    });
}

// Frees the record only. The GL texture is not deleted here, so its name has to be dealt with
// before the record goes.
void EraseTextureRecordGLES(TextureID id)
{
    TextureRecordGLES* record = FindTextureRecordGLES(id);
    if (record == nullptr)
        return;
    // Taken out of the map before it is freed, so the map never holds a pointer to a deleted
    // record.
    GetTextureIDMap().Erase(id);
    KAVRI_DELETE(record, kMemGfxDevice);
}

// Dimension 2 and any number not listed give GL_TEXTURE_2D, so the result is always a usable
// target.
GLenum GetGLTextureTargetOfDimension(int32_t dimension)
{
    switch (dimension)
    {
        case 3: return GL_TEXTURE_3D;
        case 4: return GL_TEXTURE_CUBE_MAP;
        case 5: return GL_TEXTURE_2D_ARRAY;
        case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
        case 7: return GL_TEXTURE_BUFFER;
        default: return GL_TEXTURE_2D;
    }
}

// The reverse of the mapping above, except that multisampled 2D also counts as dimension 2.
// Targets outside the fixed list are looked up in the layer's translation table, and -1 means
// unknown.
int32_t GetTextureDimensionOfGLTarget(const CallLayerGLES& layer, GLenum target)
{
    switch (target)
    {
        case GL_TEXTURE_2D:
        case GL_TEXTURE_2D_MULTISAMPLE: return 2;
        case GL_TEXTURE_3D: return 3;
        case GL_TEXTURE_CUBE_MAP: return 4;
        case GL_TEXTURE_2D_ARRAY: return 5;
        case GL_TEXTURE_CUBE_MAP_ARRAY: return 6;
        case GL_TEXTURE_BUFFER: return 7;
        default: break;
    }
    if (!layer.IsInitialized())
        return -1;
    const dynamic_array<GLTargetDimension>& rows = layer.GetTranslation().textureTargetDimensions;
    // A binary search, which gives right answers only while the rows are sorted by key.
    auto found = std::lower_bound(rows.begin(), rows.end(), target, [](const GLTargetDimension& row, GLenum key) { return row.key < key; });
    return found != rows.end() && found->key == target ? found->dimension : -1;
}

// Sizes are rounded up to whole blocks and anything below 1 counts as 1. With 4 x 4 blocks of 8
// bytes, a 10 x 6 level has 3 x 2 blocks and takes 48 bytes.
int64_t GetGraphicsFormatLevelSize(int32_t format, int32_t width, int32_t height, int32_t depth)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(AsFormat(format));
    const int64_t bw = std::max<int64_t>(1, desc.blockWidth);
    const int64_t bh = std::max<int64_t>(1, desc.blockHeight);
    const int64_t blocksX = (std::max(1, width) + bw - 1) / bw;
    const int64_t blocksY = (std::max(1, height) + bh - 1) / bh;
    return blocksX * blocksY * int64_t(desc.blockSize) * std::max(1, depth);
}

// This only reserves a name. The texture gets its kind from the first target it is bound to, and
// the caller must delete it.
GLuint GenTextureGLES(CallLayerGLES& layer)
{
    GLuint name = 0;
    layer.gl.glGenTextures(1, &name);
    return name;
}

// Gives a texture its storage and returns the number of levels in use, which can be lower than
// mipCount for block formats. Contents are undefined until an upload follows.
int32_t AllocateTextureStorageGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t format, int32_t mipCount, int32_t width,
    int32_t height, int32_t depth, int32_t samples)
{
    const GraphicsCapsGL& glCaps = layer.GetCaps().glCaps;
    const int32_t levels = LevelsInUse(format, mipCount);
    const int32_t dimension = GetTextureDimensionOfGLTarget(layer, target);
    ScopedTextureBind bind(layer, name, target);
    const bool multisampled = target == GL_TEXTURE_2D_MULTISAMPLE && glCaps.hasMultisampleTextures;
    // Immutable storage cannot be specified twice; GL would raise an error. A repeated upload to
    // the same texture therefore keeps what it has and returns here.
    if (glCaps.hasTextureStorage && layer.gl.glGetTexParameteriv != nullptr)
    {
        GLint immutable = 0;
        layer.gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return levels;
    }
    // Multisample targets have no sampler parameters, and setting one is a GL error.
    if (!multisampled)
    {
        layer.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount >= 2 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        layer.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (glCaps.hasBaseLevel)
            layer.gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // Keeps sampling away from the dropped levels: with 7 of 9 levels in use the last level is
        // 6. Without the limit a mipmapped filter would find the texture incomplete.
        if (glCaps.hasMipMaxLevel)
            layer.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(format, 146)];
    const bool compressed = IsCompressedGfxFormat(AsFormat(format));
    if ((row.flags & kGLFormatImmutable) != 0 && glCaps.hasTextureStorage)
    {
        // A cube map takes the 2D call below, where a single call allocates all six faces. For
        // layered targets the depth is the layer count, or the slice count for 3D.
        if (IsLayeredDimension(dimension))
            layer.gl.glTexStorage3D(target, levels, row.internalFormat, width, height, depth);
        else if (multisampled && layer.gl.glTexStorage2DMultisample != nullptr)
            layer.gl.glTexStorage2DMultisample(target, samples, row.internalFormat, width, height, GL_TRUE);
        else
            layer.gl.glTexStorage2D(target, levels, row.internalFormat, width, height);
        return levels;
    }
    // From here on the storage is mutable, and only level 0 is specified by the calls that follow.
    const GLenum internalFormat = PassedInternalFormat(layer, row);
    if (multisampled)
        layer.gl.glTexImage2DMultisample(target, samples, internalFormat, width, height, GL_TRUE);
    else if (IsLayeredDimension(dimension))
    {
        // Compressed layered textures only come with immutable storage (ES 3 and desktop).
        if (!compressed)
            layer.gl.glTexImage3D(target, 0, GLint(internalFormat), width, height, depth, 0, row.format, row.type, nullptr);
    }
    else
    {
        // Mutable cube faces are separate images, so each needs its own call. The six face targets
        // are consecutive enum values starting at positive X.
        const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
        for (int face = 0; face < faces; ++face)
        {
            const GLenum faceTarget = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
            if (compressed)
                layer.gl.glCompressedTexImage2D(faceTarget, 0, row.internalFormat, width, height, 0, 0, nullptr);
            else
                layer.gl.glTexImage2D(faceTarget, 0, GLint(internalFormat), width, height, 0, row.format, row.type, nullptr);
        }
    }
    // The calls above defined level 0 only, so this creates the remaining levels and makes the
    // chain complete for the mipmapped filter set earlier.
    if (mipCount >= 2 && !multisampled)
        layer.gl.glGenerateMipmap(target);
    return levels;
}

// Generates and allocates in one step. The caller owns the returned name, and levelsOut may be
// null when the level count is of no interest.
GLuint CreateTextureGLES(CallLayerGLES& layer, GLenum target, int32_t format, int32_t mipCount, int32_t samples, int32_t width,
    int32_t height, int32_t depth, int32_t* levelsOut)
{
    const GLuint name = GenTextureGLES(layer);
    const int32_t levels = AllocateTextureStorageGLES(layer, name, target, format, mipCount, width, height, depth, samples);
    if (levelsOut != nullptr)
        *levelsOut = levels;
    return name;
}

// Uploads one whole level. faceOrLayer is the face of a cube map or the layer of an array; for 2D
// and 3D textures it has no effect.
void UploadTextureLevelGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t faceOrLayer, int32_t format, int32_t level,
    int32_t width, int32_t height, int32_t depth, int32_t dataSize, const void* data)
{
    ScopedTextureBind bind(layer, name, target);
    const int32_t dimension = GetTextureDimensionOfGLTarget(layer, target);
    const GLenum uploadTarget = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrLayer) : target;
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(format, 146)];
    const bool compressed = IsCompressedGfxFormat(AsFormat(format));
    const bool arrayLike = dimension == 5 || dimension == 6;
    // The same test that AllocateTextureStorageGLES uses. Immutable storage may only be filled by
    // sub-image calls, while mutable levels are defined here by the full image calls.
    const bool immutable = (row.flags & kGLFormatImmutable) != 0 && layer.GetCaps().glCaps.hasTextureStorage;
    if (compressed)
    {
        // Array layers go in through sub-image calls whether or not storage is immutable, so an
        // array must be allocated before its first upload.
        if (arrayLike)
            layer.gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.internalFormat, dataSize, data);
        else if (immutable)
            layer.gl.glCompressedTexSubImage2D(uploadTarget, level, 0, 0, width, height, row.internalFormat, dataSize, data);
        else
            layer.gl.glCompressedTexImage2D(uploadTarget, level, row.internalFormat, width, height, 0, dataSize, data);
        return;
    }
    // One layer at a time: faceOrLayer is the z offset and the depth is 1. A 3D texture instead
    // receives all slices of the level in one call.
    if (arrayLike)
        layer.gl.glTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.format, row.type, data);
    else if (dimension == 3)
    {
        if (immutable)
            layer.gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.format, row.type, data);
        else
            layer.gl.glTexImage3D(target, level, GLint(PassedInternalFormat(layer, row)), width, height, depth, 0, row.format, row.type, data);
    }
    else if (immutable)
        layer.gl.glTexSubImage2D(uploadTarget, level, 0, 0, width, height, row.format, row.type, data);
    else
        layer.gl.glTexImage2D(uploadTarget, level, GLint(PassedInternalFormat(layer, row)), width, height, 0, row.format, row.type, data);
}

// Overwrites part of a level whose storage must already exist. z and depth count for 3D targets
// only, and compressed formats need offsets that fall on block boundaries.
void UpdateTextureRegionGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t format, int32_t level, int32_t x, int32_t y,
    int32_t z, int32_t width, int32_t height, int32_t depth, int32_t dataSize, const void* data)
{
    ScopedTextureBind bind(layer, name, target);
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(format, 146)];
    if (IsCompressedGfxFormat(AsFormat(format)))
        layer.gl.glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, dataSize, data);
    else if (target == GL_TEXTURE_3D)
        layer.gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
    else
        layer.gl.glTexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
}

// A buffer texture has no storage of its own: it reads the given buffer through the row's internal
// format. Where the entry point is missing, nothing happens.
void AttachTextureBufferGLES(CallLayerGLES& layer, GLuint name, int32_t format, GLuint buffer)
{
    if (layer.gl.glTexBuffer == nullptr)
        return;
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(format, 146)];
    ScopedTextureBind bind(layer, name, GL_TEXTURE_BUFFER);
    layer.gl.glTexBuffer(GL_TEXTURE_BUFFER, row.internalFormat, buffer);
}

// Rebuilds the lower levels from the base level, so it has to run after the base level has its
// final contents.
void GenerateMipmapsGLES(CallLayerGLES& layer, GLuint name, GLenum target)
{
    ScopedTextureBind bind(layer, name, target);
    layer.gl.glGenerateMipmap(target);
}

// Copies slice by slice and level by level without binding either texture, since the GL call takes
// names. The sizes are those of sourceLevel. On devices without the copy call it returns and the
// destination stays as it was.
void CopyTextureGLES(CallLayerGLES& layer, GLuint sourceName, GLenum sourceTarget, GLuint destinationName, GLenum destinationTarget,
    int32_t sourceLevel, int32_t sourceSlice, int32_t destinationLevel, int32_t destinationSlice, int32_t sliceCount,
    int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    if (layer.GetCaps().copyTextureSupport == 0 || layer.gl.glCopyImageSubData == nullptr)
        return;
    const bool volume = sourceTarget == GL_TEXTURE_3D;
    // Each step halves the size but never goes below 1: 16 x 4 is copied as 16 x 4, 8 x 2, 4 x 1,
    // 2 x 1. Depth shrinks for 3D sources only; other kinds copy one slice per call.
    for (int32_t slice = 0; slice < sliceCount; ++slice)
        for (int32_t j = 0; j < mipCount; ++j)
            layer.gl.glCopyImageSubData(sourceName, sourceTarget, sourceLevel + j, 0, 0, sourceSlice + slice, destinationName,
                destinationTarget, destinationLevel + j, 0, 0, destinationSlice + slice, std::max(1, width >> j),
                std::max(1, height >> j), volume ? std::max(1, depth >> j) : 1);
}

// Changes the caller's variable to the deleted marker, so deleting the same variable again does
// nothing. A name of 0 was never created and is skipped too.
void DeleteTextureGLES(CallLayerGLES& layer, GLuint& name, GLenum target)
{
    if (name == 0 || name == kDeletedGLName)
        return;
    const int32_t active = layer.GetActiveUnit();
    // At least unit 0 is searched even if the caps report no units, and never more than
    // kGLMaxTextureUnits.
    const int32_t units = std::min(kGLMaxTextureUnits, std::max(1, layer.GetCaps().maxTexUnits));
    // The cache must let go of the name before GL does. GL may hand the same number out again, and
    // a stale entry would then pass for a binding of the new texture.
    for (int32_t unit = 0; unit < units; ++unit)
        if (layer.GetBoundTexture(unit) == name)
            layer.BindTexture(unit, 0, target);
    // Puts back the unit that was active before the loop. A negative value means that none was
    // known, so there is nothing to restore.
    if (active >= 0)
        layer.SetActiveUnit(active);
    layer.gl.glDeleteTextures(1, &name);
    name = kDeletedGLName;
}

// Filter 2 differs from 1 only with mips, where it also blends between levels. A texture without
// mips must not get a mipmapped filter, as GL would treat it as incomplete.
GLenum GetGLMinFilter(int32_t filter, bool hasMips)
{
    const int32_t index = ClampIndex(filter, 3);
    return hasMips ? kMinFilterMips[index] : kMinFilterNoMips[index];
}

GLenum GetGLMagFilter(int32_t filter) { return kMagFilter[ClampIndex(filter, 3)]; }

namespace
{
// Clamps first and checks support second: a wrap value of 7 becomes 3, then 2 (mirrored repeat) on
// devices without mirror-once.
int32_t WrapIndex(const GraphicsCaps& caps, int32_t wrap)
{
    const int32_t index = ClampIndex(wrap, 4);
    return index == 3 && !caps.supportsTextureWrapMirrorOnce ? 2 : index;
}
}

// Sets parameters on whatever texture is bound to the target on the active unit, so the caller
// must bind the right one first.
void ApplySamplerStateGLES(CallLayerGLES& layer, GLenum target, const TextureSamplerStateGLES& state, int32_t sRGBDecode)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return;
    const GraphicsCaps& caps = layer.GetCaps();
    layer.gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(kWrap[WrapIndex(caps, state.wrapU)]));
    layer.gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(kWrap[WrapIndex(caps, state.wrapV)]));
    if (caps.has3DTextures)
        layer.gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(kWrap[WrapIndex(caps, state.wrapW)]));
    layer.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(GetGLMagFilter(state.filter)));
    layer.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(GetGLMinFilter(state.filter, state.hasMips)));
    // The request is capped at the device limit, so 16 on a device with 8 sets 8. A value of 0 or
    // less leaves the texture's present setting untouched.
    if (caps.hasAnisoFilter && state.anisotropy > 0)
        layer.gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(state.anisotropy, caps.maxAnisoLevel)));
    if (caps.glCaps.hasMipLodBias)
        layer.gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, state.mipBias);
    // Mode 1 turns depth comparison off and mode 0 turns it on with less-or-equal. Any other value
    // leaves the texture's compare state as it was.
    if (caps.glCaps.supportsShadowMapRenderTextures)
    {
        if (state.compareMode == 1)
            layer.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (state.compareMode == 0)
        {
            layer.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            layer.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // A value of 0 makes sampling return the stored sRGB values undecoded; any other value asks
    // for conversion to linear.
    if (caps.glCaps.hasSRGBDecode)
        layer.gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBDecode == 0 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT);
}

// Works on the bound texture, like ApplySamplerStateGLES. A swizzle of {0, 0, 0, 5} shows red in
// all three colour channels with alpha fixed at one.
void SetTextureSwizzleGLES(CallLayerGLES& layer, GLenum target, const uint32_t swizzle[4])
{
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        layer.gl.glTexParameteri(target, names[i], GLint(kSwizzle[ClampIndex(int32_t(swizzle[i]), 6)]));
}

// Builds a sampler object, whose settings replace those of the texture on any unit it is bound to.
// The caller owns it and releases it with DeleteSamplerGLES.
GLuint CreateSamplerGLES(CallLayerGLES& layer, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy,
    bool depthCompare)
{
    const GraphicsCaps& caps = layer.GetCaps();
    GLuint sampler = 0;
    layer.gl.glGenSamplers(1, &sampler);
    layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(kWrap[WrapIndex(caps, wrapU)]));
    layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(kWrap[WrapIndex(caps, wrapV)]));
    if (caps.has3DTextures)
        layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(kWrap[WrapIndex(caps, wrapW)]));
    layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GetGLMagFilter(filter)));
    // Passing false picks a filter without mipmaps, so textures read through this sampler are
    // minified from their base level.
    layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(GetGLMinFilter(filter, false)));
    if (caps.hasAnisoFilter && anisotropy > 0)
        layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    // Nothing needs setting in the other case, because a new sampler starts with comparison off.
    if (depthCompare && caps.glCaps.supportsShadowMapRenderTextures)
    {
        layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        layer.gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return sampler;
}

// Follows the same rule as DeleteTextureGLES: 0 and the deleted marker are skipped, and the
// variable is marked afterwards.
void DeleteSamplerGLES(CallLayerGLES& layer, GLuint& sampler)
{
    if (sampler == 0 || sampler == kDeletedGLName)
        return;
    layer.gl.glDeleteSamplers(1, &sampler);
    sampler = kDeletedGLName;
}

// Works on the texture bound to the target. The page size is written to tileWidth and tileHeight
// even when the size is refused, but sparseLevels is written on success only.
bool CreateSparseTextureGLES(CallLayerGLES& layer, GLenum target, int32_t format, int32_t mipCount, int32_t width, int32_t height,
    int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels)
{
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(format, 146)];
    GLint x = 0, y = 0;
    layer.gl.glGetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &x);
    layer.gl.glGetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &y);
    tileWidth = x;
    tileHeight = y;
    // Page sizes are tested before the remainders, which avoids a division by zero. With 128-texel
    // pages a width of 1024 passes, while 1000 leaves 104 and is refused.
    if (x <= 0 || y <= 0 || width % x != 0 || height % y != 0)
    {
        ReportLogEntry(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                           x, y, width, height).c_str(), 0, __FILE__, 1475, kLogModeError);
        return false;
    }
    // The sparse flag must be set before the storage call, because it cannot be changed once
    // storage is immutable. The number of sparse levels is known only afterwards.
    layer.gl.glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, 1);
    layer.gl.glTexStorage2D(target, mipCount, row.internalFormat, width, height);
    GLint levels = 0;
    layer.gl.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &levels);
    sparseLevels = levels;
    // Levels from this one on are too small for pages of their own and form the mip tail, which is
    // committed once here. CommitSparsePageGLES is therefore called only for the levels before it.
    if (mipCount > levels && layer.gl.glTexPageCommitment != nullptr)
        layer.gl.glTexPageCommitment(target, levels, 0, 0, 0, std::max(1, width >> levels), std::max(1, height >> levels), 1, GL_TRUE);
    return true;
}

// Offsets and sizes are in texels, not in tiles, and have to match the page grid. Uncommitting a
// page drops its contents.
void CommitSparsePageGLES(CallLayerGLES& layer, GLenum target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
    int32_t height, int32_t depth, bool commit)
{
    if (layer.gl.glTexPageCommitment != nullptr)
        layer.gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// The strategies are static and shared by all layers. After this call the next query of each
// dimension runs its tests again.
void ResetTextureTargetDiscoveryGLES()
{
    for (TargetStrategy& strategy : s_TargetStrategies)
        strategy = kStrategyUndiscovered;
}

namespace
{
// Answers for one texture with one strategy and falls back to the dimension's usual target when
// the strategy finds nothing. The dimension must be 2 to 7, since it indexes the extra targets
// from 2.
GLenum AnswerWith(CallLayerGLES& layer, TargetStrategy strategy, int32_t dimension, GLuint name)
{
    const GLenum fallback = GetGLTextureTargetOfDimension(dimension);
    const dynamic_array<GLenum>& extras = layer.GetTranslation().extraTextureTargets[dimension - 2];
    switch (strategy)
    {
        case kStrategyAskDriver:
        {
            GLint target = 0;
            layer.gl.glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
            // A reported target is accepted only if it maps back to the dimension asked for.
            return GetTextureDimensionOfGLTarget(layer, GLenum(target)) == dimension ? GLenum(target) : fallback;
        }
        case kStrategyProbeBind:
        {
            // Old errors are cleared first, so that the check after each bind speaks of that bind
            // alone.
            while (layer.gl.glGetError() != GL_NO_ERROR)
            {
            }
            // The usual target is tried first, followed by up to seven extra ones; further extras
            // are ignored.
            GLenum candidates[8] = {fallback};
            int count = 1;
            for (GLenum extra : extras)
                if (count < 8)
                    candidates[count++] = extra;
            GLenum found = fallback;
            for (int i = 0; i < count; ++i)
            {
                // GL fixes a texture's target at its first bind and raises an error for any other
                // one. The name must therefore have been bound before: a fresh name would accept
                // the first candidate and be stuck with it. These raw calls bypass the cache,
                // which is why the unit is rebound below.
                layer.gl.glBindTexture(candidates[i], name);
                const bool ok = layer.gl.glGetError() == GL_NO_ERROR;
                layer.gl.glBindTexture(candidates[i], 0);
                if (ok)
                {
                    found = candidates[i];
                    break;
                }
            }
            // The unit's binding as the cache knows it.
            const int32_t unit = std::max(0, layer.GetActiveUnit());
            if (layer.GetBoundTexture(unit) != 0)
                layer.gl.glBindTexture(fallback, layer.GetBoundTexture(unit));
            return found;
        }
        case kStrategyProbeFramebuffer:
        {
            // The attach calls used here cover 2D and 3D textures only, so other dimensions get
            // the usual target.
            if (dimension != 2 && dimension != 3)
                return fallback;
            GLenum candidates[8] = {fallback};
            int count = 1;
            for (GLenum extra : extras)
                if (count < 8)
                    candidates[count++] = extra;
            // Remembered so that the probe framebuffer can be swapped out again at the end. The
            // probe uses the read binding and leaves the draw binding alone.
            const ContextBoundName previous = layer.GetBoundFramebuffer(1);
            layer.BindFramebuffer(1, layer.GetProbeFramebuffer());
            GLenum found = fallback;
            for (int i = 0; i < count; ++i)
            {
                if (dimension == 3)
                    layer.gl.glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidates[i], name, 0, 0);
                else
                    layer.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidates[i], name, 0);
                // Completeness decides the match here; the error flag is merely cleared so that it
                // does not surface in a later check.
                const bool complete = layer.gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
                // A wrong target is an error of the attach, not of anything later.
                while (layer.gl.glGetError() != GL_NO_ERROR)
                {
                }
                if (complete)
                {
                    found = candidates[i];
                    break;
                }
            }
            // The probe holds no texture afterwards.
            layer.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            layer.BindFramebuffer(1, previous);
            return found;
        }
        default: return fallback;
    }
}
}

// The first query of a dimension works out which strategy to trust, and later ones go straight to
// AnswerWith. Dimensions outside 2 to 7 get GL_TEXTURE_2D.
GLenum QueryTextureTargetGLES(CallLayerGLES& layer, int32_t dimension, GLuint name)
{
    if (dimension < 2 || dimension > 7)
        return GL_TEXTURE_2D;
    TargetStrategy& strategy = s_TargetStrategies[dimension];
    if (strategy == kStrategyUndiscovered)
    {
        // Set before testing, so if there are no extra targets or no strategy passes, the default
        // stays and the tests are not repeated.
        strategy = kStrategyDefault;
        const dynamic_array<GLenum>& extras = layer.GetTranslation().extraTextureTargets[dimension - 2];
        if (!extras.empty())
        {
            // One test texture per candidate; the first strategy that names each one rightly wins.
            struct Test
            {
                GLuint name;
                GLenum target;
            };
            Test tests[8];
            int count = 0;
            const GLenum candidates0 = GetGLTextureTargetOfDimension(dimension);
            GLenum candidates[8] = {candidates0};
            int candidateCount = 1;
            for (GLenum extra : extras)
                if (candidateCount < 8)
                    candidates[candidateCount++] = extra;
            for (int i = 0; i < candidateCount; ++i)
            {
                GLuint test = GenTextureGLES(layer);
                // External textures take their storage from outside, so the test texture is only
                // bound, which is enough to fix its target. The others get a 1 x 1 image with one
                // level.
                if (candidates[i] != GL_TEXTURE_EXTERNAL_OES)
                    AllocateTextureStorageGLES(layer, test, candidates[i], 7, 1, 1, 1, 1, 1);
                else
                    layer.gl.glBindTexture(candidates[i], test);
                tests[count++] = Test{test, candidates[i]};
            }
            const TargetStrategy order[3] = {kStrategyAskDriver, kStrategyProbeBind, kStrategyProbeFramebuffer};
            for (TargetStrategy candidate : order)
            {
                // This strategy needs direct state access; without it the two probing strategies
                // are still tried.
                if (candidate == kStrategyAskDriver &&
                    (!layer.GetCaps().glCaps.hasDirectStateAccess || layer.gl.glGetTextureParameteriv == nullptr))
                    continue;
                // A strategy has to name every test texture correctly, and the loop stops at the
                // first miss. One that always gave the usual target would fail on the extra ones.
                bool all = true;
                for (int i = 0; i < count && all; ++i)
                    all = AnswerWith(layer, candidate, dimension, tests[i].name) == tests[i].target;
                if (all)
                {
                    strategy = candidate;
                    break;
                }
            }
            for (int i = 0; i < count; ++i)
            {
                // External test textures were bound with a raw call that the cache did not see, so
                // they are deleted the same way. The others go through DeleteTextureGLES to clear
                // their cache entries.
                if (tests[i].target == GL_TEXTURE_EXTERNAL_OES)
                    layer.gl.glDeleteTextures(1, &tests[i].name);
                else
                    DeleteTextureGLES(layer, tests[i].name, tests[i].target);
            }
        }
    }
    // Reached on the first query too, right after discovery, so the first answer already uses the
    // chosen strategy.
    return AnswerWith(layer, strategy, dimension, name);
}

// Uploads a full image with all faces or layers and mips. In the source data the levels of one
// face follow each other tightly, and faces lie faceStride bytes apart. The record must already
// have its name and target.
void UploadTextureImageGLES(CallLayerGLES& layer, TextureRecordGLES& record, int32_t format, const uint8_t* pixels, int32_t faceStride,
    int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    layer.BindTexture(0, record.name, record.target);
    const GraphicsCaps& caps = layer.GetCaps();
    int32_t upload = int32_t(ToInt(caps.GetFallbackFormat(AsFormat(format))));
    const bool compressed = IsCompressedGfxFormat(AsFormat(format));
    // Decompression goes to RGBA bytes: a compressed format the device lacks is uploaded so.
    if (upload != format && compressed)
    {
        PrintConsole("WARNING: %d format is not supported, decompressing texture\n", format);
        upload = IsSRGBGfxFormat(AsFormat(format)) ? int32_t(ToInt(GfxFormat::kRGBA8_SRGB)) : int32_t(ToInt(GfxFormat::kRGBA8_UNorm));
    }
    // The swizzle belongs to the requested format. Decompressed data is already in RGBA order, so
    // it is left without one.
    if (caps.glCaps.hasTextureSwizzle && upload == format)
        SetTextureSwizzleGLES(layer, record.target, GetGfxFormatDesc(AsFormat(format)).swizzle);
    // The record describes what GL holds: after decompression that is the RGBA8 format, not the
    // compressed one asked for.
    record.format = upload;
    record.width = width;
    record.height = height;
    record.depth = depth;
    const GLFormatRow& row = layer.GetTranslation().formats[ClampIndex(upload, 146)];
    const bool arrayTarget = IsArrayTarget(record.target);
    // These textures are filled by sub-image calls, so storage has to come first. In the other
    // case each level upload defines its own image.
    if (((row.flags & kGLFormatImmutable) != 0 && caps.glCaps.hasTextureStorage) || arrayTarget)
        record.mipCount = AllocateTextureStorageGLES(layer, record.name, record.target, upload, mipCount, width, height, depth, 1);
    else
        record.mipCount = mipCount;
    int32_t faces = 1;
    int32_t faceDepth = depth;
    if (record.target == GL_TEXTURE_CUBE_MAP)
    {
        record.depth = 6;
        faces = 6;
        faceDepth = 1;
    }
    else if (arrayTarget)
    {
        // Each layer is uploaded like a face of depth 1, with the loop index serving as the layer
        // number.
        faces = depth;
        faceDepth = 1;
    }
    uint8_t* converted = nullptr;
    const TextureFormat sourceTextureFormat = GetTextureFormatOfGfxFormat(AsFormat(format));
    if (upload != format)
    {
        // One buffer serves all levels, as level 0 is the largest. The extra 4 texels leave room
        // for the rounding below: a width of 10 decodes at 12 and the buffer allows 14.
        const int64_t top = GetGraphicsFormatLevelSize(upload, width + 4, height + 4, faceDepth);
        converted = static_cast<uint8_t*>(KAVRI_MALLOC(kMemGfxDevice, size_t(top)));
    }
    const uint8_t* face = pixels;
    for (int32_t f = 0; f < faces; ++f)
    {
        const uint8_t* source = face;
        int32_t w = width, h = height, d = faceDepth;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            // Source and upload sizes differ when the data is decompressed: the first moves the
            // read position, the second goes to GL.
            const int32_t sourceSize = int32_t(GetGraphicsFormatLevelSize(format, w, h, d));
            const int32_t uploadSize = int32_t(GetGraphicsFormatLevelSize(upload, w, h, d));
            const uint8_t* data = source;
            if (converted != nullptr && source != nullptr)
            {
                // Blocks decode whole: the buffer holds the level rounded up to 4 x 4, then
                // rows are packed to the level's width.
                const int32_t paddedWidth = (w + 3) & ~3;
                // If decoding fails, the level is filled with 0xFF, which is opaque white. Packing
                // runs from the top row down and uses memmove because rows can overlap: at width
                // 6, padded to 8, row 1 moves from byte 32 to byte 24.
                if (!DecodeCompressedImage(sourceTextureFormat, TextureFormat::kRGBA32, w, h, source, paddedWidth, h, converted))
                    std::memset(converted, 0xFF, size_t(uploadSize));
                else if (paddedWidth != w)
                    for (int32_t y = 1; y < h; ++y)
                        std::memmove(converted + size_t(y) * w * 4, converted + size_t(y) * paddedWidth * 4, size_t(w) * 4);
                data = converted;
            }
            UploadTextureLevelGLES(layer, record.name, record.target, f, upload, level, w, h, d, uploadSize, data);
            if (source != nullptr)
                source += sourceSize;
            // Sizes halve and stop at 1, so 10 x 6 goes on as 5 x 3, 2 x 1, 1 x 1. Only 3D
            // textures lose depth per level; layer counts stay the same.
            w = std::max(1, w >> 1);
            h = std::max(1, h >> 1);
            if (record.target == GL_TEXTURE_3D)
                d = std::max(1, d >> 1);
        }
        if (face != nullptr)
            face += faceStride;
    }
    if (converted != nullptr)
        KAVRI_FREE(kMemGfxDevice, converted);
}

// Replaces a rectangle of a 2D texture level. It makes the same choice between direct upload and
// decompression as UploadTextureImageGLES, so the data matches the format of the storage made
// there.
void UploadTextureSubImage2DGLES(CallLayerGLES& layer, GLuint name, int32_t level, const uint8_t* pixels, int32_t format, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    layer.BindTexture(0, name, GL_TEXTURE_2D);
    const int32_t upload = int32_t(ToInt(layer.GetCaps().GetFallbackFormat(AsFormat(format))));
    if (upload == format || !IsCompressedGfxFormat(AsFormat(format)))
    {
        UpdateTextureRegionGLES(layer, name, GL_TEXTURE_2D, format, level, x, y, 0, width, height, 1,
            int32_t(GetGraphicsFormatLevelSize(format, width, height, 1)), pixels);
        return;
    }
    const int32_t rgba = IsSRGBGfxFormat(AsFormat(format)) ? int32_t(ToInt(GfxFormat::kRGBA8_SRGB)) : int32_t(ToInt(GfxFormat::kRGBA8_UNorm));
    // Blocks decode whole, so the buffer is sized for full 4 x 4 blocks: a 6 x 5 region needs 8 x
    // 8 texels, or 256 bytes.
    const int32_t paddedWidth = (width + 3) & ~3;
    const int32_t paddedHeight = (height + 3) & ~3;
    uint8_t* converted = static_cast<uint8_t*>(KAVRI_MALLOC(kMemGfxDevice, size_t(paddedWidth) * paddedHeight * 4));
    if (!DecodeCompressedImage(GetTextureFormatOfGfxFormat(AsFormat(format)), TextureFormat::kRGBA32, width, height, pixels, paddedWidth,
            height, converted))
        std::memset(converted, 0xFF, size_t(paddedWidth) * paddedHeight * 4);
    // Closes the gap at the end of each row, since the upload expects width texels per row. Row 0
    // is already in place, and a width that is a multiple of 4 needs no move.
    for (int32_t row = 1; row < height && paddedWidth != width; ++row)
        std::memmove(converted + size_t(row) * width * 4, converted + size_t(row) * paddedWidth * 4, size_t(width) * 4);
    UpdateTextureRegionGLES(layer, name, GL_TEXTURE_2D, rgba, level, x, y, 0, width, height, 1, width * height * 4, converted);
    KAVRI_FREE(kMemGfxDevice, converted);
}

// Sets up the sparse texture for an id and returns its page size in texels. A result of 1 x 1 is
// also what failure returns.
SparseTextureSize QueryTextureAllocationGLES(CallLayerGLES& layer, TextureID id, int32_t width, int32_t height, int32_t format,
    int32_t mipCount)
{
    SparseTable& table = GetSparseTable();
    // The old entry goes first, so after a failure no stale page size is left and
    // UpdateTextureDataGLES ignores the id.
    table.Erase(id);
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
    if (record == nullptr)
        return SparseTextureSize{1, 1};
    if (record->name == 0)
    {
        record->name = GenTextureGLES(layer);
        record->target = GL_TEXTURE_2D;
    }
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    // CreateSparseTextureGLES does not bind anything itself, so the texture has to be bound before
    // the call.
    layer.BindTexture(0, record->name, record->target);
    int32_t tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    if (!CreateSparseTextureGLES(layer, record->target, format, mipCount, width, height, tileWidth, tileHeight, sparseLevels))
        return SparseTextureSize{1, 1};
    table.Set(id, SparseEntry{width, height, tileWidth, tileHeight, sparseLevels, format});
    return SparseTextureSize{tileWidth, tileHeight};
}

// Fills one tile of a sparse texture, or releases it when pixels is null. Ids without an entry in
// the sparse table are ignored.
void UpdateTextureDataGLES(CallLayerGLES& layer, TextureID id, int32_t tileX, int32_t tileY, int32_t level, const uint8_t* pixels,
    int32_t dataSize)
{
    SparseTable& table = GetSparseTable();
    const SparseEntry* found = table.Find(id);
    if (found == nullptr)
        return;
    const SparseEntry entry = *found;
    // Tile numbers become texel offsets: tile (2, 1) with 256 x 128 pages starts at (512, 128).
    const int32_t x = tileX * entry.tileWidth;
    const int32_t y = tileY * entry.tileHeight;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = GenTextureGLES(layer);
        record->target = GL_TEXTURE_2D;
    }
    layer.BindTexture(0, record->name, record->target);
    // The page must be committed before it is written, as writes to uncommitted pages are lost.
    // Levels in the mip tail were committed at creation and are skipped.
    if (level < entry.sparseLevels)
        CommitSparsePageGLES(layer, record->target, level, x, y, 0, entry.tileWidth, entry.tileHeight, 1, pixels != nullptr);
    if (pixels == nullptr)
        return;
    // A small level can be narrower than a tile: a 1024-wide texture is 128 wide at level 3, so
    // with 256-texel tiles only 128 are uploaded.
    const int32_t w = std::min(entry.tileWidth, std::max(1, entry.width >> level));
    const int32_t h = std::min(entry.tileHeight, std::max(1, entry.height >> level));
    UpdateTextureRegionGLES(layer, record->name, record->target, entry.format, level, x, y, 0, w, h, 1, dataSize, pixels);
}

// Tests the pointer instead of calling GetSparseTable, so that forgetting a texture does not
// create a table.
void ForgetSparseTextureGLES(TextureID id)
{
    if (s_SparseTable != nullptr)
        s_SparseTable->Erase(id);
}

bool HasSparseTextureGLES(TextureID id) { return s_SparseTable != nullptr && s_SparseTable->Find(id) != nullptr; }

// Registers an existing GL name under a texture id and returns that id, or 0 if the name is 0 or
// no id or record can be had. The surface may be null.
TextureID WrapNativeTextureGLES(RenderSurfaceBase* surface, GLuint name)
{
    if (name == 0)
        return 0;
    TextureID id = surface != nullptr ? surface->textureID : 0;
    // An id the surface already has is reused. A new one is written back to the surface, so
    // wrapping it again updates the same record.
    if (id == 0)
    {
        GfxDevice* device = GetGfxDevice();
        id = device != nullptr ? device->AllocateTextureID() : 0;
        if (id == 0)
            return 0;
        if (surface != nullptr)
            surface->textureID = id;
    }
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
    if (record == nullptr)
        return 0;
    record->name = name;
    // The surface's own format is used unless it is 0; without a surface, or with 0, the record
    // gets format 8.
    record->format = surface != nullptr && static_cast<const RenderSurfaceGLES*>(surface)->format != 0
        ? static_cast<const RenderSurfaceGLES*>(surface)->format
        : 8;
    record->width = surface != nullptr ? surface->width : 1;
    record->height = surface != nullptr ? surface->height : 1;
    record->depth = 1;
    record->mipCount = 1;
    return id;
}
