// Uniform value cache, the reading of prepared values and the uploads of changed values.
#include "Runtime/GfxDevice/opengles/GLSLUniformsGLES.h"

#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <algorithm>
#include <cstring>

namespace
{
using ValueParameter = GpuProgramParameters::ValueParameter;

// Carries a program's prepared values to GL in two stages. ApplyGPUProgramParameters walks the
// byte stream once, storing loose values in GLSLUniformCache as 4-byte units, writing block values
// to the constant buffers as std140 bytes, and passing textures, buffers and samplers to the
// device. UploadChangedUniforms then sends the entries whose stamp is recent enough. The cache
// must be built from the same parameter list, since stream numbers, cache entries and locations
// share one index. A section is read to its end even where its values are dropped, because the
// next one starts there.
constexpr uint32_t kNaNUnit = 0x7FC00000u;
constexpr size_t kStackScratchBytes = 1996;
bool s_CacheEnabled = true;

// An arraySize of 0 or less counts as one element, so the element count is never zero.
uint32_t ElementCount(const ValueParameter& p) { return uint32_t(std::max(p.arraySize, 1)); }
bool IsMatrix(const ValueParameter& p) { return (p.flags & 1) != 0; }
uint32_t UnitsPerElement(const ValueParameter& p) { return uint32_t(p.rows) * p.columns; }

// Bytes per element of a prepared value: a 4x4 matrix, one scalar or a 4-component vector.
size_t PreparedElementBytes(const ValueParameter& p) { return IsMatrix(p) ? 64 : p.columns == 1 ? 4 : 16; }

constexpr uint16_t kPreparedSectionEnd = 0xFFFF;
constexpr uint32_t kPreparedBufferSectionEnd = 0xFFFFFFFFu;
constexpr const char* kMalformedPreparedValues = "OpenGL: the prepared values of a program do not fit its parameters; the rest of them is ignored";

// The stream holds floats for integer types too, so those are converted by value and truncated
// towards zero: 3.7 becomes the unit 3, not the bits of 3.7f.
uint32_t ToUnit(float value, int32_t type)
{
    uint32_t unit;
    if (type == kShaderValueFloat)
        std::memcpy(&unit, &value, 4);
    else
    {
        const int32_t converted = int32_t(value);
        std::memcpy(&unit, &converted, 4);
    }
    return unit;
}

// The packed form of `count` stream elements: scalars one unit each, vectors their first
// `columns` components, 4x4 matrices 16 floats, 3x3 matrices the upper-left 3x3. False for
// matrix shapes the cache does not hold.
bool Pack(const ValueParameter& p, const float* data, uint32_t count, uint32_t* out)
{
    if (IsMatrix(p))
    {
        if (p.rows == 4 && p.columns == 4)
        {
            std::memcpy(out, data, size_t(count) * 64);
            return true;
        }
        if (p.rows != 3 || p.columns != 3)
            return false;
        // Each matrix arrives as 16 floats and leaves as 9. For e = 1, c = 2 the floats 24 to 26
        // go to units 15 to 17; the fourth row and column are dropped.
        for (uint32_t e = 0; e < count; ++e)
            for (int c = 0; c < 3; ++c)
                std::memcpy(out + e * 9 + c * 3, data + e * 16 + c * 4, 12);
        return true;
    }
    if (p.columns == 1)
    {
        for (uint32_t e = 0; e < count; ++e)
            out[e] = ToUnit(data[e], p.type);
        return true;
    }
    // Vectors take four floats each in the stream whatever their width, so element 1 of a
    // 3-component array is read from float 4 and written to unit 3.
    for (uint32_t e = 0; e < count; ++e)
        for (uint32_t c = 0; c < p.columns; ++c)
            out[e * p.columns + c] = ToUnit(data[e * 4 + c], p.type);
    return true;
}

// A block value in its std140 form: arrays of scalars and vectors take 16 bytes per element,
// a single element only its own bytes; matrices are 4-component columns.
size_t PackForBlock(const ValueParameter& p, const float* data, uint32_t count, uint8_t* out)
{
    if (IsMatrix(p))
    {
        if (p.rows == 4 && p.columns == 4)
        {
            std::memcpy(out, data, size_t(count) * 64);
            return size_t(count) * 64;
        }
        if (p.rows != 3 || p.columns != 3)
            return 0;
        // Clearing first gives the padding word of each column a fixed value. Columns are 16 bytes
        // apart, so column 2 of matrix 1 starts at byte 80.
        std::memset(out, 0, size_t(count) * 48);
        for (uint32_t e = 0; e < count; ++e)
            for (int c = 0; c < 3; ++c)
                std::memcpy(out + e * 48 + c * 16, data + e * 16 + c * 4, 12);
        // The last column's padding is not part of the member.
        return size_t(count) * 48 - 4;
    }
    const uint32_t columns = p.columns;
    const size_t floatsIn = columns == 1 ? 1 : 4;
    // A lone element must not write padding, because std140 lets the next member start inside it:
    // a 3-component vector returns 12 bytes, and a float may sit at byte 12. Two such elements
    // take 32 bytes.
    if (count == 1)
    {
        for (uint32_t c = 0; c < columns; ++c)
        {
            const uint32_t unit = ToUnit(data[c], p.type);
            std::memcpy(out + c * 4, &unit, 4);
        }
        return size_t(columns) * 4;
    }
    std::memset(out, 0, size_t(count) * 16);
    for (uint32_t e = 0; e < count; ++e)
        for (uint32_t c = 0; c < columns; ++c)
        {
            const uint32_t unit = ToUnit(data[e * floatsIn + c], p.type);
            std::memcpy(out + e * 16 + c * 4, &unit, 4);
        }
    return size_t(count) * 16;
}

// Scratch space on the stack when it fits, else a temporary block.
class Scratch
{
public:
    explicit Scratch(size_t bytes) : m_Heap(bytes > kStackScratchBytes ? KAVRI_MALLOC(kMemTempAlloc, bytes) : nullptr) {}
    ~Scratch()
    {
        if (m_Heap != nullptr)
            KAVRI_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would free the same heap block twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void* Get() { return m_Heap != nullptr ? m_Heap : static_cast<void*>(m_Stack); }

private:
    alignas(16) uint8_t m_Stack[kStackScratchBytes + 4];
    void* m_Heap;
};

// Reads the prepared values of one program without passing their end.
class PreparedReader
{
public:
    PreparedReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Position(0) {}
    size_t Remaining() const { return m_Size - m_Position; }
    const uint8_t* Current() const { return m_Data + m_Position; }
    // The next bytes, null when fewer are left.
    const uint8_t* Take(size_t bytes)
    {
        // Comparing with what is left avoids adding to the position, which could wrap. The
        // position never passes the size, so Remaining cannot wrap either. A failed take moves
        // nothing.
        if (Remaining() < bytes)
            return nullptr;
        const uint8_t* at = m_Data + m_Position;
        m_Position += bytes;
        return at;
    }
    bool ReadWord(uint32_t& word)
    {
        const uint8_t* at = Take(4);
        if (at != nullptr)
            std::memcpy(&word, at, 4);
        return at != nullptr;
    }
    bool ReadHeader(uint16_t& number, uint16_t& count)
    {
        const uint8_t* at = Take(4);
        if (at == nullptr)
            return false;
        std::memcpy(&number, at, 2);
        std::memcpy(&count, at + 2, 2);
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
};

// One value section up to its end header: each record's data goes to set(number, parameter,
// data, count). False when a record names no parameter of the list or its data is cut short.
template<typename Set>
bool ReadValueSection(PreparedReader& reader, const dynamic_array<ValueParameter>& values, Set&& set)
{
    for (;;)
    {
        uint16_t number = 0;
        uint16_t count = 0;
        if (!reader.ReadHeader(number, count))
            return false;
        if (number == kPreparedSectionEnd)
            return true;
        if (number >= values.size())
            return false;
        const ValueParameter& p = values[number];
        // The length follows the record's count, not the parameter's array size, so surplus
        // elements are stepped over too. Three vectors take 48 bytes.
        const uint8_t* data = reader.Take(PreparedElementBytes(p) * count);
        if (data == nullptr)
            return false;
        set(size_t(number), p, reinterpret_cast<const float*>(data), uint32_t(count));
    }
}

// A counted section of fixed-size entries (textures, samplers): null when it does not fit.
const uint32_t* TakeCountedSection(PreparedReader& reader, size_t entryBytes)
{
    // Kept before the count is read, because the returned pointer starts at the count word.
    const uint8_t* section = reader.Current();
    uint32_t count = 0;
    // The product is formed in 64 bits so that a huge count cannot wrap a 32-bit size_t and pass
    // the check.
    if (!reader.ReadWord(count) || uint64_t(count) * entryBytes > reader.Remaining())
        return nullptr;
    reader.Take(size_t(count) * entryBytes);
    return reinterpret_cast<const uint32_t*>(section);
}

// Packs one loose record and stores it. Elements beyond the parameter's array are dropped; a
// matrix shape Pack refuses leaves the entry and its stamp as they were.
void SetLooseValues(GLSLUniformCache& cache, size_t index, const ValueParameter& p, const float* data, uint32_t count, uint32_t stamp)
{
    count = std::min(count, ElementCount(p));
    const uint32_t units = count * UnitsPerElement(p);
    Scratch scratch(size_t(units) * 4);
    uint32_t* packed = static_cast<uint32_t*>(scratch.Get());
    if (Pack(p, data, count, packed))
        cache.Store(index, packed, units, stamp);
}
}

// Takes effect with the next Store, for the caches of all programs; existing values and stamps
// stay.
void SetGLSLUniformCacheEnabled(bool enabled) { s_CacheEnabled = enabled; }

// Lays the parameters end to end: a float array of 3 followed by a 4x4 matrix gives offsets 0 and
// 3 and 19 units in total. An entry never stored keeps stamp 0, so any lastStamp above 0 skips it.
void GLSLUniformCache::Build(const GpuProgramParameters& parameters)
{
    m_Entries.clear();
    uint32_t offset = 0;
    for (const ValueParameter& p : parameters.GetValues())
    {
        m_Entries.push_back(Entry{p.nameId, offset, 0});
        offset += ElementCount(p) * UnitsPerElement(p);
    }
    m_Values.resize_initialized(offset, kNaNUnit);
}

void GLSLUniformCache::Store(size_t index, const uint32_t* units, uint32_t count, uint32_t stamp)
{
    if (index >= m_Entries.size())
        return;
    Entry& entry = m_Entries[index];
    // The next entry's offset, or the end of the values for the last entry, bounds the copy so
    // that a parameter cannot spill into its neighbour.
    const uint32_t end = index + 1 < m_Entries.size() ? m_Entries[index + 1].offset : uint32_t(m_Values.size());
    count = std::min(count, end - entry.offset);
    uint32_t* stored = m_Values.data() + entry.offset;
    // The comparison is on bits, so 0.0 and -0.0 differ. An equal value returns before the stamp
    // is touched, which is what spares the upload. One 4x4 matrix is 16 units and is compared; two
    // are 32 and get the new stamp regardless.
    if (s_CacheEnabled && count <= 16 && std::memcmp(stored, units, size_t(count) * 4) == 0)
        return;
    std::memcpy(stored, units, size_t(count) * 4);
    entry.stamp = stamp;
}

// Once fits turns false nothing more is read, but what was applied before that point stays
// applied.
bool ApplyGPUProgramParameters(const GLSLUniformTarget& target, GLSLUniformCache& cache, uint32_t stamp,
    const GpuProgramParameters& parameters, const uint8_t* prepared, size_t size, bool bindConstantBuffers)
{
    if (prepared == nullptr)
        return true;
    PreparedReader reader(prepared, size);
    bool fits = ReadValueSection(reader, parameters.GetValues(), [&](size_t index, const ValueParameter& p, const float* data, uint32_t count) {
        SetLooseValues(cache, index, p, data, count, stamp);
    });
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        if (!fits)
            break;
        // The size takes part in the lookup along with the name. With a negative result the
        // section is still read, but its values are dropped.
        const int32_t destination = target.constantBuffers.Find(buffer.nameId, uint32_t(buffer.size));
        if (destination >= 0 && bindConstantBuffers)
            target.constantBuffers.SetBinding(destination, buffer.bindIndex);
        fits = ReadValueSection(reader, buffer.values, [&](size_t, const ValueParameter& p, const float* data, uint32_t count) {
            if (destination < 0)
                return;
            const uint32_t elements = std::min<uint32_t>(count, ElementCount(p));
            // 64 bytes per element is the largest form, a 4x4 matrix; 3x3 matrices need 48 and
            // vectors at most 16.
            Scratch scratch(size_t(elements) * 64);
            uint8_t* packed = static_cast<uint8_t*>(scratch.Get());
            const size_t bytes = PackForBlock(p, data, elements, packed);
            // Here index is a byte offset in the block. A value that would pass the end is dropped
            // whole without an error: a 4x4 matrix at offset 16 of a 64-byte buffer would end at
            // 80.
            if (bytes != 0 && p.index >= 0 && uint64_t(p.index) + bytes <= uint64_t(buffer.size))
                target.constantBuffers.Write(destination, uint32_t(p.index), packed, uint32_t(bytes));
        });
    }
    const uint32_t* textures = fits ? TakeCountedSection(reader, sizeof(SamplerTextureBinding)) : nullptr;
    fits = textures != nullptr;
    if (fits && target.device != nullptr)
        ApplyPreparedTextures(textures, target.device, target.stage);
    const dynamic_array<GpuProgramParameters::BufferParameter>& buffers = parameters.GetBuffers();
    // Pairs of parameter number and handle. The end mark is a single word without a handle, so it
    // is tested before the second read.
    for (uint32_t number = 0; fits;)
    {
        uint32_t handle = 0;
        if (!reader.ReadWord(number))
            fits = false;
        else if (number == kPreparedBufferSectionEnd)
            break;
        else if (number >= buffers.size() || !reader.ReadWord(handle))
            fits = false;
        else if (target.device != nullptr)
            target.device->BindPreparedBuffer(handle, buffers[number].index);
    }
    const uint32_t* samplers = fits ? TakeCountedSection(reader, sizeof(GpuProgramParameters::SamplerParameter)) : nullptr;
    fits = samplers != nullptr;
    if (fits && target.device != nullptr)
        ApplyPreparedSamplers(samplers, target.device, target.stage);
    if (!fits)
        ErrorString(kMalformedPreparedValues);
    return fits;
}

// The glUniform calls write to the program in use, so the variant that owns the locations must be
// current.
void UploadChangedUniforms(CallLayerGLES& api, const GLSLUniformCache& cache, uint32_t lastStamp,
    const GpuProgramParameters& parameters, const dynamic_array<int32_t>& locations)
{
    const dynamic_array<ValueParameter>& values = parameters.GetValues();
    const size_t count = std::min({cache.GetEntryCount(), values.size(), locations.size()});
    for (size_t k = 0; k < count; ++k)
    {
        // An equal stamp is sent too: with lastStamp 5, entries stamped 5 and 6 go out and 4 does
        // not. GL reports a uniform the variant does not use as location -1.
        if (cache.GetEntry(k).stamp < lastStamp || locations[k] < 0)
            continue;
        const ValueParameter& p = values[k];
        const GLint location = locations[k];
        // The whole array goes out even if the last Store covered only its first elements, as
        // there is one stamp per parameter.
        const GLsizei n = GLsizei(ElementCount(p));
        const uint32_t* units = cache.GetUnits(k);
        const GLfloat* floats = reinterpret_cast<const GLfloat*>(units);
        const GLint* ints = reinterpret_cast<const GLint*>(units);
        const GLuint* uints = reinterpret_cast<const GLuint*>(units);
        if (IsMatrix(p))
        {
            if (p.rows == 4 && p.columns == 4)
            {
                // With this flag the matrix is sent as an array of vectors, four per matrix: two
                // matrices make 8 vectors from the same 32 floats.
                if ((p.flags & 2) != 0)
                    api.gl.glUniform4fv(location, 4 * n, floats);
                else
                    api.gl.glUniformMatrix4fv(location, n, GL_FALSE, floats);
            }
            else if (p.rows == 3 && p.columns == 3)
                api.gl.glUniformMatrix3fv(location, n, GL_FALSE, floats);
            continue;
        }
        if (p.rows != 1)
            continue;
        if (p.type == kShaderValueFloat)
        {
            switch (p.columns)
            {
                case 1: api.gl.glUniform1fv(location, n, floats); break;
                case 2: api.gl.glUniform2fv(location, n, floats); break;
                case 3: api.gl.glUniform3fv(location, n, floats); break;
                case 4: api.gl.glUniform4fv(location, n, floats); break;
                default: break;
            }
        }
        else if (p.type == kShaderValueUInt)
        {
            switch (p.columns)
            {
                case 1: api.gl.glUniform1uiv(location, n, uints); break;
                case 2: api.gl.glUniform2uiv(location, n, uints); break;
                case 3: api.gl.glUniform3uiv(location, n, uints); break;
                case 4: api.gl.glUniform4uiv(location, n, uints); break;
                default: break;
            }
        }
        else
        {
            // Types other than float and unsigned go out as signed integers, matching the
            // conversion in ToUnit.
            switch (p.columns)
            {
                case 1: api.gl.glUniform1iv(location, n, ints); break;
                case 2: api.gl.glUniform2iv(location, n, ints); break;
                case 3: api.gl.glUniform3iv(location, n, ints); break;
                case 4: api.gl.glUniform4iv(location, n, ints); break;
                default: break;
            }
        }
    }
}
