// The tag registry: an ordered map of name copies (ASCII letters compared without case) to ids
// under its own readers-writer lock; ids are handed out in registration order and never reused.
#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstring>
#include <map>

// All of these are 0, the "no tag" id, until InitializeShaderTags assigns them. CleanupShaderTags
// leaves their values in place.
ShaderTagID kShaderTagLightMode;
ShaderTagID kShaderTagShadowCaster;
ShaderTagID kShaderTagShadowCollector;
ShaderTagID kShaderTagVertex;
ShaderTagID kShaderTagVertexLM;
ShaderTagID kShaderTagVertexLMRGBM;
ShaderTagID kShaderTagTrue;
ShaderTagID kShaderTagQueue;
ShaderTagID kShaderTagRequireOptions;
ShaderTagID kShaderTagForceNoShadowCasting;
ShaderTagID kShaderTagIgnoreProjector;
ShaderTagID kShaderTagShadowSupport;
ShaderTagID kShaderTagPassFlags;
ShaderTagID kShaderTagRenderType;
ShaderTagID kShaderTagDisableBatching;
ShaderTagID kShaderTagLodFading;
ShaderTagID kShaderTagRenderPipeline;

// Indexed by ShaderPassType, so the order must follow that enum. A missing name would leave a null
// pointer at the end, and start-up passes each entry to RegisterTag.
const char* const kShaderPassTypeNames[kPassTypeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
    "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
};
ShaderTagID kPassTypeTagIDs[kPassTypeCount];

namespace
{
    // A plain range test does not depend on the locale as tolower does, so bytes above 127 come
    // back unchanged.
    unsigned char FoldAsciiCase(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
    }

    struct CaseInsensitiveLess
    {
        // Gives the map its strict order, in which names that differ in ASCII case alone are
        // equal. Bytes are compared unsigned so that values above 127 sort after ASCII on every
        // platform.
        bool operator()(const char* a, const char* b) const
        {
            const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
            const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
            for (;; ++x, ++y)
            {
                unsigned char cx = FoldAsciiCase(*x), cy = FoldAsciiCase(*y);
                if (cx != cy)
                    return cx < cy;
                // Reached when both bytes are equal, so a zero means both names ended together. If
                // one ends earlier, its zero already differed above and the shorter name sorts
                // first.
                if (cx == 0)
                    return false;
            }
        }
    };

    struct TagRegistry
    {
        // The keys are heap copies that belong to the registry. The map does not free them;
        // CleanupShaderTags does.
        std::map<const char*, ShaderTagID, CaseInsensitiveLess> ids;
        ReadWriteLock lock;
    };

    TagRegistry* s_Tags = nullptr;

    ShaderTagID RegisterTag(const char* name)
    {
        return GetOrCreateShaderTagID(EngineString::MakeReference(name));
    }
}

ShaderTagID GetShaderTagID(const EngineString& name)
{
    if (name.empty())
        return kShaderTagIDNone;
    return GetOrCreateShaderTagID(name);
}

ShaderTagID GetOrCreateShaderTagID(const EngineString& name)
{
    // Outside the registry's lifetime nothing can be registered.
    if (s_Tags == nullptr)
        return kShaderTagIDNone;
    TagRegistry& registry = *s_Tags;
    {
        // Threads that look up existing tags can share this lock. It is released at the end of the
        // block, before the allocation.
        ReadWriteLock::AutoReadLock readLock(registry.lock);
        auto found = registry.ids.find(name.c_str());
        if (found != registry.ids.end())
            return found->second;
    }
    // The copy is made between the two locks, so writers do not hold up others while allocating.
    // The extra byte is for the terminator.
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemShader, name.size() + 1));
    if (copy == nullptr)
        return kShaderTagIDNone;
    memcpy(copy, name.c_str(), name.size());
    copy[name.size()] = 0;
    ReadWriteLock::AutoWriteLock writeLock(registry.lock);
    // Another thread may have added the name after the read lock was released. Without this second
    // search the insertion would be refused, the copy would leak and the caller would get an id
    // that no entry has.
    auto found = registry.ids.find(copy);
    if (found != registry.ids.end())
    {
        KAVRI_FREE(kMemShader, copy);
        return found->second;
    }
    // Entries are not removed one by one, so the size is the next unused id: with ids 0 to 27
    // taken it is 28. It must be read before the insertion.
    ShaderTagID id = ShaderTagID(registry.ids.size());
    registry.ids.emplace(copy, id);
    return id;
}

EngineString GetShaderTagName(ShaderTagID id)
{
    // Answered before the search because the entry with id 0 is named "<invalid>", which callers
    // should not see as a tag name.
    if (id == kShaderTagIDNone)
        return EngineString(kMemString);
    if (s_Tags != nullptr)
    {
        ReadWriteLock::AutoReadLock readLock(s_Tags->lock);
        // The map is ordered by name, so finding an id means walking the entries; the cost grows
        // with the number of tags.
        for (const auto& entry : s_Tags->ids)
            if (entry.second == id)
                return EngineString(entry.first, kMemString);
    }
    return EngineString("<unknown tag>", kMemString);
}

ShaderPassType FindPassTypeByTagID(ShaderTagID value)
{
    for (int type = 0; type < kPassTypeCount; ++type)
        if (kPassTypeTagIDs[type] == value)
            return ShaderPassType(type);
    return kPassNeverExecuted;
}

void InitializeShaderTags()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = KAVRI_NEW(TagRegistry, kMemShader)();
    // Takes id 0, so that real tags start at 1 and 0 can mean "no tag".
    RegisterTag("<invalid>");
    // The order of these calls gives the ids and must match BuiltinShaderTagID. A line added in
    // the middle would shift every id after it.
    kShaderTagLightMode = RegisterTag("LIGHTMODE");
    kShaderTagShadowCaster = RegisterTag("SHADOWCASTER");
    kShaderTagShadowCollector = RegisterTag("SHADOWCOLLECTOR");
    kShaderTagVertex = RegisterTag("Vertex");
    kShaderTagVertexLM = RegisterTag("VertexLM");
    kShaderTagVertexLMRGBM = RegisterTag("VertexLMRGBM");
    kShaderTagTrue = RegisterTag("true");
    kShaderTagQueue = RegisterTag("QUEUE");
    kShaderTagRequireOptions = RegisterTag("REQUIREOPTIONS");
    kShaderTagForceNoShadowCasting = RegisterTag("FORCENOSHADOWCASTING");
    kShaderTagIgnoreProjector = RegisterTag("IGNOREPROJECTOR");
    kShaderTagShadowSupport = RegisterTag("SHADOWSUPPORT");
    kShaderTagPassFlags = RegisterTag("PASSFLAGS");
    kShaderTagRenderType = RegisterTag("RenderType");
    kShaderTagDisableBatching = RegisterTag("DisableBatching");
    kShaderTagLodFading = RegisterTag("LodFading");
    kShaderTagRenderPipeline = RegisterTag("RenderPipeline");
    // Some pass names match tags registered above: "VERTEX" gets the 4 of "Vertex" and
    // "SHADOWCASTER" gets 2. The others take new ids, from 18 for "ALWAYS" to 27.
    for (int type = 0; type < kPassTypeCount; ++type)
        kPassTypeTagIDs[type] = RegisterTag(kShaderPassTypeNames[type]);
}

// Takes no lock, so no other thread may be using the registry while it runs.
void CleanupShaderTags()
{
    if (s_Tags == nullptr)
        return;
    // After this loop the keys dangle, so nothing may search the map before it is cleared.
    for (const auto& entry : s_Tags->ids)
        KAVRI_FREE(kMemShader, const_cast<char*>(entry.first));
    s_Tags->ids.clear();
    KAVRI_DELETE(s_Tags, kMemShader);
    // Lets InitializeShaderTags build a new registry, with ids counted from 0 again.
    s_Tags = nullptr;
}
