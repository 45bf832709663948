// SubShader: shared passes, the flags the selection derives from them, the support test that
// removes passes, and render-queue texts.
#include "Runtime/Shaders/Asset/SubShader.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
    // Keeps a subshader's ordered list of reference-held passes and works out what selection needs
    // from their light-mode indices and tags. RemoveUnsupportedPasses drops what the device cannot
    // run but does not recompute the path mask or lighting flags, so UpdateFlags has to follow it,
    // as it has to follow CopyFrom. m_PassCount mirrors the size of m_Passes, and each change to
    // the list must keep the two equal. The queue tag's text goes through ParseRenderQueue into
    // m_RenderQueue, or into an error report when it cannot be read.
    constexpr int32_t kPassTypePaths[kPassTypeCount] = {
        kRenderPathNone, 0, 1, 1, 2, 2, 3, 3, kRenderPathNone, kRenderPathNone, 4, kRenderPathNone, 5, kRenderPathNone, kRenderPathNone,
    };

    struct QueueName
    {
        const char* name;
        int32_t value;
    };
    // The names are in capitals because the text is raised to capitals before the comparison. No
    // name is the beginning of another, so the order of the entries does not matter.
    constexpr QueueName kQueueNames[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };

    // Reads only the first count entries, so the callers' arrays may stay uninitialised beyond
    // that.
    bool Contains(const int32_t* values, int32_t count, int32_t value)
    {
        for (int32_t i = 0; i < count; ++i)
            if (values[i] == value)
                return true;
        return false;
    }
}

int32_t GetPassTypeRenderPath(int32_t passType)
{
    // Pass types 4 and 5 both give path 2, for example, and a type outside the table gives none. A
    // new pass type needs its own table entry: a missing one would be zero-filled and read as
    // kRenderPathVertex.
    return passType >= 0 && passType < kPassTypeCount ? kPassTypePaths[passType] : kRenderPathNone;
}

bool ParseRenderQueue(const EngineString& text, int32_t& queue)
{
    // Works on a copy, so the caller can still report the text as written. Only ASCII letters
    // change, whatever the locale.
    EngineString upper(text);
    for (size_t i = 0; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = char(upper[i] - 'a' + 'A');
    for (const QueueName& entry : kQueueNames)
    {
        const size_t length = std::strlen(entry.name);
        // The length is compared first so that memcmp does not read past a short text.
        if (upper.size() < length || std::memcmp(upper.c_str(), entry.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        // strtol does not clear errno on success, so an old ERANGE would make a good offset look
        // out of range.
        errno = 0;
        // "Geometry+10" gives 2000 + 10 = 2010 and "Transparent-1" gives 2999. strtol also skips
        // blanks before the number and stops at the first character that is not a digit, and text
        // after that point is not examined.
        const long offset = std::strtol(rest, &end, 10);
        // No digits followed the name, as in "GeometryX". No other entry can match, so the loop
        // runs out and the result is false.
        if (end == rest)
            continue;
        // An offset that leaves the 32-bit range names no queue (rather than wrapping around).
        const long long sum = (long long)entry.value + (long long)offset;
        // ERANGE covers digits too large for long; the bounds cover offsets that fit but push the
        // sum out, such as 4000 + 2147483647.
        if (errno == ERANGE || sum < INT32_MIN || sum > INT32_MAX)
            return false;
        queue = int32_t(sum);
        return true;
    }
    return false;
}

void ReportUndefinedRenderQueue(Shader* shader, const EngineString& text)
{
    const EngineString message = Format("Shader %s uses undefined Queue: '%s'", shader != nullptr ? shader->GetName() : "Unknown", text.c_str());
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, shader != nullptr ? shader->GetInstanceID() : 0);
}

SubShader::SubShader()
    : m_Passes(kMemDynamicArray)
    , m_PassCount(0)
    , m_Tags(kMemShader)
    , m_LOD(0)
    , m_PathMask(0)
    , m_HasForwardAddPass(false)
    , m_HasForwardBaseWithFlag(false)
    , m_ForwardAddNeedsShadows(false)
    , m_HasLightingPathPasses(false)
    , m_CastsShadows(true)
    , m_ShadowCasterPass(-1)
    , m_RenderQueue(-1)
{
}

SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(ShaderPass* pass)
{
    m_Passes.push_back(pass);
    ++m_PassCount;
}

ShaderTagID SubShader::GetTag(ShaderTagID tag) const
{
    const auto found = m_Tags.find(tag);
    return found != m_Tags.end() ? found->second : kShaderTagIDNone;
}

void SubShader::CopyFrom(const SubShader& source)
{
    // The old references must go before the array is overwritten, or nothing could release them. A
    // pass that the source also holds survives through the source's own reference.
    for (ShaderPass* pass : m_Passes)
        pass->Release();
    m_Passes = source.m_Passes;
    // The assignment copied bare pointers, so each pass needs a reference to balance the Release
    // in the destructor.
    for (ShaderPass* pass : m_Passes)
        pass->AddRef();
    m_PassCount = int32_t(m_Passes.size());
    m_Tags = source.m_Tags;
    m_LOD = source.m_LOD;
    m_CastsShadows = source.m_CastsShadows;
    // The index stays valid because the passes were copied in the same order.
    m_ShadowCasterPass = source.m_ShadowCasterPass;
    m_PathMask = 0;
    m_HasForwardAddPass = m_HasForwardBaseWithFlag = m_ForwardAddNeedsShadows = m_HasLightingPathPasses = false;
    m_RenderQueue = -1;
}

SubShader* SubShader::Clone() const
{
    SubShader* clone = new (KavriMallocAligned(sizeof(SubShader), kMemShader, 16, __FILE__, __LINE__)) SubShader();
    clone->CopyFrom(*this);
    return clone;
}

int32_t SubShader::FindShadowCasterPassIndex() const
{
    // The first pass with the ShadowCaster light mode wins; -1 means there is none.
    for (int32_t i = 0; i < m_PassCount; ++i)
        if (m_Passes[size_t(i)]->GetTag(kShaderTagLightMode) == kShaderTagShadowCaster)
            return i;
    return -1;
}

void SubShader::UpdateFlags(Shader* shader)
{
    m_PathMask = 0;
    m_HasLightingPathPasses = false;
    m_ForwardAddNeedsShadows = false;
    bool hasAlwaysPass = false;
    for (ShaderPass* pass : m_Passes)
    {
        const int32_t type = pass->GetState().GetLightModeIndex();
        const int32_t path = GetPassTypeRenderPath(type);
        // kRenderPathNone is 6, so without this test a pass without a path would set bit 6, which
        // stands for no path.
        if (path != kRenderPathNone)
            m_PathMask |= 1 << path;
        // 13 is bits 0, 2 and 3: vertex, forward and pre-pass. A subshader with only deferred
        // passes has mask 16, and 16 & 13 is 0, so the flag stays false.
        if ((m_PathMask & 13) != 0)
            m_HasLightingPathPasses = true;
        if (type == kPassForwardAdd)
        {
            m_HasForwardAddPass = true;
            // The presence of the ShadowSupport tag is enough; its value is not looked at.
            if (pass->GetState().UsesShadowKeywords() || pass->GetTags().find(kShaderTagShadowSupport) != pass->GetTags().end())
                m_ForwardAddNeedsShadows = true;
        }
        else if (type == kPassForwardBase && (pass->GetPassFlags() & kPassFlagOnlyDirectional) != 0)
            m_HasForwardBaseWithFlag = true;
        else if (type == kPassAlways)
            hasAlwaysPass = true;
    }
    // Always-passes count only when no pass has set a path bit. The mask then becomes 1 | 4 = 5,
    // but m_HasLightingPathPasses stays false because it was settled inside the loop.
    if (m_PathMask == 0 && hasAlwaysPass)
        m_PathMask = (1 << kRenderPathVertex) | (1 << kRenderPathForward);
    m_ShadowCasterPass = FindShadowCasterPassIndex();
    if (GetTag(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        m_CastsShadows = false;
    m_RenderQueue = -1;
    const ShaderTagID queue = GetTag(kShaderTagQueue);
    if (queue != kShaderTagIDNone)
    {
        const EngineString text = GetShaderTagName(queue);
        // A failed parse leaves the -1 set above, so the subshader has no queue of its own.
        if (!ParseRenderQueue(text, m_RenderQueue))
            ReportUndefinedRenderQueue(shader, text);
    }
}

// Later passes move down by one, so a loop must not advance after a removal, and a stored pass
// index has to be looked up again.
void SubShader::RemovePassAt(int32_t index)
{
    m_Passes[size_t(index)]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    --m_PassCount;
}

bool SubShader::RemoveUnsupportedPasses(const EngineString& shaderName)
{
    int32_t removedTypes[kPassTypeCount];
    int32_t removedTypeCount = 0;
    int32_t removedPaths[kRenderPathCount];
    int32_t removedPathCount = 0;
    bool removed = false;
    int32_t i = 0;
    while (i < int32_t(m_Passes.size()))
    {
        ShaderPass* pass = m_Passes[size_t(i)];
        // The refresh comes before both the support test and the reading of the light-mode index.
        pass->UpdateTypeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        const ShaderTagID lightMode = pass->GetTag(kShaderTagLightMode);
        // An unsupported pass with no light mode, or with one of the vertex modes, rules out the
        // whole subshader rather than just itself.
        if (lightMode == kShaderTagIDNone || lightMode == kShaderTagVertex || lightMode == kShaderTagVertexLM || lightMode == kShaderTagVertexLMRGBM)
            return false;
        const int32_t type = pass->GetState().GetLightModeIndex();
        // Storing each type once keeps the count within the array, which has one place per pass
        // type.
        if (!Contains(removedTypes, removedTypeCount, type))
            removedTypes[removedTypeCount++] = type;
        const int32_t path = GetPassTypeRenderPath(type);
        if (path != kRenderPathNone && !Contains(removedPaths, removedPathCount, path))
            removedPaths[removedPathCount++] = path;
        RemovePassAt(i);
        removed = true;
    }
    if (removed)
    {
        // A pass that went takes the passes of its type and of its rendering path with it.
        i = 0;
        while (i < int32_t(m_Passes.size()))
        {
            // If a type 4 pass was removed, path 2 was noted, so type 5 passes go as well. A
            // removed type 8 has no path and takes only its own type. This needs a second walk
            // because earlier passes had already been kept.
            const int32_t type = m_Passes[size_t(i)]->GetState().GetLightModeIndex();
            const int32_t path = GetPassTypeRenderPath(type);
            if (Contains(removedTypes, removedTypeCount, type) || (path != kRenderPathNone && Contains(removedPaths, removedPathCount, path)))
                RemovePassAt(i);
            else
                ++i;
        }
        // Removals may have shifted the shadow caster or taken it away. If there was none before,
        // removing passes cannot produce one.
        if (m_ShadowCasterPass != -1)
            m_ShadowCasterPass = FindShadowCasterPassIndex();
    }
    // A grab pass left alone does not make a usable subshader. Removing it leads into the empty
    // case below, even when nothing else was removed.
    if (m_Passes.size() == 1 && m_Passes[0]->GetType() == kShaderPassGrab)
        RemovePassAt(0);
    if (m_Passes.empty())
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - All passes removed\n", shaderName.c_str());
        return false;
    }
    return true;
}
