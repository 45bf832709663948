// Fuzz entry for the stored forms of the lighting objects. Byte 0 chooses the class (bits 0-1:
// Light, RenderSettings, ReflectionProbe, Skybox), the reader (bit 2: the type-tree reader over the
// class's own tree, else the stream reader) and, for the type-tree reader, the stored version
// (bits 3-6, 0 for the current one), so that the older layouts' conversions run; the rest is read
// as a stored object. Damaged data must give the reader's report, never a crash, and the object
// read must pass its consistency step, answer its queries and write itself out again.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/Skybox.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
enum LightingClass
{
    kLight,
    kRenderSettings,
    kReflectionProbe,
    kSkybox,
};

Object* Make(int which)
{
    switch (which)
    {
        case kLight:
            return KAVRI_NEW(LightComponent, kMemBaseObject)(kMemBaseObject);
        case kRenderSettings:
            return KAVRI_NEW(RenderSettings, kMemBaseObject)(kMemBaseObject);
        case kReflectionProbe:
            return KAVRI_NEW(ReflectionProbe, kMemBaseObject)(kMemBaseObject);
        default:
            return KAVRI_NEW(Skybox, kMemBaseObject)(kMemBaseObject);
    }
}

// The class's own tree stored as the given version (0: as written today).
const TypeTree& StoredTree(int which, int version)
{
    static TypeTree* s_Trees[4][16] = {};
    TypeTree*& tree = s_Trees[which][version];
    if (tree == nullptr)
    {
        tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        Object* prototype = Make(which);
        prototype->Reset();
        GenerateTypeTree(*prototype, *tree, 0);
        KAVRI_DELETE(prototype, kMemBaseObject);
        if (version != 0)
            tree->GetNode(tree->Root()).m_Version = uint16_t(version);
    }
    return *tree;
}

void Exercise(int which, Object& object)
{
    object.CheckConsistency();
    switch (which)
    {
        case kLight:
        {
            LightComponent& light = static_cast<LightComponent&>(object);
            light.RefreshDerivedData();
            const SharedLightData& data = light.GetData();
            (void)data.m_AreaLightRange;
            light.SetIntensity(data.m_Intensity);
            break;
        }
        case kRenderSettings:
        {
            RenderSettings& settings = static_cast<RenderSettings&>(object);
            settings.UpdateAmbientProbe();
            settings.UpdateFogShaderState();
            settings.UpdateIndirectSpecularColor();
            settings.CalcFogFactor(12.5f);
            settings.GetSkyboxMaterial();
            break;
        }
        case kReflectionProbe:
        {
            ReflectionProbe& probe = static_cast<ReflectionProbe&>(object);
            probe.GetBounds();
            if (probe.m_Mode >= 0 && probe.m_Mode <= 2)
                probe.GetTexture();
            probe.GetRenderResolution();
            break;
        }
        default:
            static_cast<Skybox&>(object).GetMaterial();
            break;
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter cache(&written);
    StreamWriteTransfer writer(0);
    writer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EnsureEngineClassesNumbered();
    const int which = data[0] & 3;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    if (size > 1)
        std::memcpy(bytes.data(), data + 1, size - 1);
    MemoryCacheReader cache(&bytes);
    Object* object = Make(which);
    object->Reset();
    if ((data[0] & 4) == 0)
    {
        StreamReadTransfer reader(0, kMemDefault);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        object->VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        const TypeTree& tree = StoredTree(which, (data[0] >> 3) & 15);
        TypeTreeReadTransfer reader;
        CachedStreamReader& stream = reader.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
        stream.Init(cache, 0, uint32_t(bytes.size()));
        if (reader.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            object->VirtualTransfer(reader);
            reader.EndField();
        }
        stream.End();
    }
    Exercise(which, *object);
    KAVRI_DELETE(object, kMemBaseObject);
    return 0;
}
