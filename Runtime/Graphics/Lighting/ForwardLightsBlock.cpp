// Forward per-object light blocks.
#include "Runtime/Graphics/Lighting/ForwardLightsBlock.h"

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstring>

namespace
{
// Four because SetupForwardBaseLights packs the vertex lights' x, y, z and attenuation into one
// four-component vector each; a higher value would overrun its arrays.
const int32_t kMaxForwardVertexLights = 4;
// With neighbours this far apart or further, the light at the cut is not blended: importances 2000
// and 100 are 1900 apart, so it keeps its full fade.
const float kNoCrossFadeImportanceGap = 1000.0f;
// Lights an object's selection holds on the stack.
constexpr size_t kLocalLightCount = 16;

float RangeOf(const SharedLightData& light)
{
    return light.m_Type == kLightArea ? light.GetAreaLightRange() : light.m_Range;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Fade at a cut from the importances around entry i; 1 when they are too far apart to blend.
bool CrossFadeAt(const LightImportance* lights, int32_t count, int32_t i, float& fade)
{
    // Blending needs a neighbour on each side, so the first and last entries do not fade. On
    // false, fade is left unwritten and the header's default of 1 stands.
    if (i < 1 || i >= count - 1)
        return false;
    const float before = lights[i - 1].importance;
    const float after = lights[i + 1].importance;
    if (before - after >= kNoCrossFadeImportanceGap)
        return false;
    // The list must run from high to low importance. With 10, 9 and 8 around the cut the fade is 1
    // / 2.001, about 0.5; a light level with the next one gets 0. The 0.001 keeps equal neighbours
    // from dividing by zero.
    fade = Clamp01((lights[i].importance - after) / (before - after + 0.001f));
    return true;
}

// Appends room for a header, lightEntries pointers and as many floats, all uninitialized, so the
// caller must write every part. The returned pointer holds only until the next append, which may
// move the buffer; the offset stays good.
ForwardLightsBlock* AppendBlock(ForwardLightsBuffer& buffer, uint32_t& offset, int32_t lightEntries)
{
    const size_t alignment = alignof(ForwardLightsBlock);
    // Rounds the end of the buffer up to a power-of-two alignment: size 150 with alignment 8 gives
    // 157 & ~7 = 152.
    offset = uint32_t((buffer.size() + alignment - 1) & ~(alignment - 1));
    const size_t needed = offset + sizeof(ForwardLightsBlock) + size_t(lightEntries) * (sizeof(const ActiveLight*) + sizeof(float));
    // At least doubling the capacity keeps a run of appends from reallocating for each object.
    if (needed > buffer.capacity())
        buffer.reserve(std::max(needed, buffer.capacity() * 2));
    buffer.resize_uninitialized(needed);
    return reinterpret_cast<ForwardLightsBlock*>(buffer.data() + offset);
}

// A list of lights in storage the caller sized: the pixel lights take at most one per light, the
// vertex lights at most one more than their limit before the cut drops the last.
class LightList
{
public:
    explicit LightList(const ActiveLight** storage) : m_Data(storage) {}
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const ActiveLight* operator[](size_t i) const { return m_Data[i]; }
    // The size is not checked against the storage; the capacities chosen in
    // BuildForwardLightsBlock keep this in bounds.
    void push_back(const ActiveLight* light) { m_Data[m_Size++] = light; }
    void pop_back() { --m_Size; }
    void push_front(const ActiveLight* light)
    {
        // The ranges overlap by all but one entry, which memcpy does not allow.
        std::memmove(m_Data + 1, m_Data, m_Size * sizeof(*m_Data));
        m_Data[0] = light;
        ++m_Size;
    }

private:
    const ActiveLight** m_Data;
    size_t m_Size = 0;
};

Vector3f NegatedForward(const SharedLightData& light)
{
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    return Vector3f(-forward.x, -forward.y, -forward.z);
}
}

void FillLightFades(ForwardLightsBlock& block, int32_t count, float value)
{
    // The fades lie behind the light pointers, at an address worked out from the block's two light
    // counts, so both counts must be set before this runs.
    float* fades = block.GetFades();
    for (int32_t i = 0; i < count; ++i)
        fades[i] = value;
}

void ComputeProbeOcclusionFades(ForwardLightsBlock& block, int32_t count, const ForwardLightingObject& object,
    const ForwardLightingRequest& request, float occlusionOffset)
{
    const SceneLightingData& data = request.lighting;
    const ActiveLight* const* lights = block.GetLights();
    float* fades = block.GetFades();
    if (object.explicitProbe)
    {
        // An object with an explicit probe takes that probe's occlusion as it is returned:
        // occlusionOffset plays no part on this path.
        block.mainLightFade = block.mainLight != nullptr ? GetProbeOcclusion(data, object.probeIndex, *block.mainLight) : 1.0f;
        for (int32_t i = 0; i < count; ++i)
            fades[i] = GetProbeOcclusion(data, object.probeIndex, *lights[i]);
        return;
    }
    auto interpolated = [&](const ActiveLight& light) {
        // Index -1 marks a light without probe occlusion. It returns before the offset is added,
        // so a negative offset cannot dim it.
        if (light.bakingOutput.probeOcclusionLightIndex == -1)
            return 1.0f;
        // The offset can push the sum out of range: 0.9 with an offset of 0.25 ends at 1.
        return Clamp01(InterpolateProbeOcclusion(data, object.interpolation, light) + occlusionOffset);
    };
    block.mainLightFade = block.mainLight != nullptr ? interpolated(*block.mainLight) : 1.0f;
    for (int32_t i = 0; i < count; ++i)
        fades[i] = interpolated(*lights[i]);
}

void AddLightToSH(const AABB& objectBounds, const ActiveLight& active, SphericalHarmonicsL2& sh, float weight)
{
    const SharedLightData& light = *active.light;
    ColorRGBAf color = light.m_FinalColor;
    Vector3f direction;
    if (light.m_Type == kLightDirectional)
        direction = NegatedForward(light);
    else
    {
        const Vector3f toLight = active.worldPosition - objectBounds.GetCenter();
        const float distanceSquared = SqrMagnitude(toLight);
        // A light at the bounds' centre has no direction; the zero vector avoids dividing by a
        // zero length.
        direction = distanceSquared > 1e-30f ? toLight / std::sqrt(distanceSquared) : Vector3f(0.0f, 0.0f, 0.0f);
        const float range = RangeOf(light);
        const float rangeSquared = range * range;
        const float extentSquared = SqrMagnitude(objectBounds.GetExtent());
        // Falls off as 1 / (1 + 25 d² / r²): range 10 at distance 5 gives 1 / 7.25, about 0.14.
        // The squared distance is held at or above the squared extent, so a light inside or close
        // to a large object does not flare up.
        float attenuation = 1.0f / (1.0f + (25.0f / rangeSquared) * std::max(distanceSquared, extentSquared));
        // An object bigger than the light's reach is lit only in part, so the light is weakened
        // further by the ratio of the squares.
        if (extentSquared > rangeSquared)
            attenuation *= rangeSquared / extentSquared;
        color = ColorRGBAf(color.r * attenuation, color.g * attenuation, color.b * attenuation, color.a);
    }
    color = ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a);
    sh.AddDirectionalLight(direction, color);
}

// Selects the object's lights in one walk over the list, which must be sorted by falling
// importance: one main light, then per-pixel lights up to the limit, then four vertex lights, the
// rest into the SH. The cuts are cross-faded afterwards, and only then is the block appended,
// since its size depends on the result. The block stores pointers into activeLights, so that array
// must outlive it.
uint32_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const LightImportance* sortedLights, int32_t lightCount,
    const ActiveLights& activeLights, const ForwardLightingObject& object, bool dropExcluded, const ForwardLightingRequest& request,
    float occlusionOffset)
{
    const bool vertexLit = (request.flags & kForwardLightingVertexLit) != 0;
    const int32_t probeMode = request.GetProbeMode();

    // Every object of every camera comes here: short lists (nearly all) stay on the stack, longer
    // ones take one piece of a heap array for the three lists together.
    const size_t capacity = size_t(std::max(lightCount, 0));
    LightImportance localKept[kLocalLightCount];
    const ActiveLight* localLights[2 * kLocalLightCount];
    // Declared outside the branch because the three lists point into it until the block is
    // written.
    dynamic_array<uint8_t> longer(kMemTempAlloc);
    LightImportance* keptStorage = localKept;
    const ActiveLight** pixelStorage = localLights;
    const ActiveLight** vertexStorage = localLights + kLocalLightCount;
    if (capacity > kLocalLightCount)
    {
        // Each light list gets one entry more than the light count, and the last term leaves slack
        // for rounding the first one up to pointer alignment.
        longer.resize_uninitialized(capacity * sizeof(LightImportance) + 2 * (capacity + 1) * sizeof(const ActiveLight*) + alignof(const ActiveLight*));
        uint8_t* bytes = longer.data();
        keptStorage = reinterpret_cast<LightImportance*>(bytes);
        const size_t lightsAt = (capacity * sizeof(LightImportance) + alignof(const ActiveLight*) - 1) & ~(alignof(const ActiveLight*) - 1);
        pixelStorage = reinterpret_cast<const ActiveLight**>(bytes + lightsAt);
        vertexStorage = pixelStorage + capacity + 1;
    }
    const LightImportance* list = sortedLights;
    int32_t n = lightCount;
    // Filtering before the walk means the cross-fades compare importances of lights that remain.
    // The vertex-lit path reads sortedLights directly and ignores dropExcluded.
    if (!vertexLit && dropExcluded)
    {
        int32_t keptCount = 0;
        for (int32_t i = 0; i < lightCount; ++i)
        {
            if (activeLights.lights[sortedLights[i].lightIndex].isExcluded == 0)
                keptStorage[keptCount++] = sortedLights[i];
        }
        list = keptStorage;
        n = keptCount;
    }

    // Collected on the stack, as the block's place in the buffer is not taken until the number of
    // lights is known.
    ForwardLightsBlock header;
    header.probeMode = probeMode;
    header.mainLight = nullptr;
    header.mainLightFade = 1.0f;
    header.addLightCount = 0;
    header.vertexLightCount = 0;
    header.lastAddLightFade = 1.0f;
    header.lastVertexLightFade = 1.0f;

    if (vertexLit)
    {
        const int32_t count = std::min(lightCount, 8);
        uint32_t offset;
        ForwardLightsBlock* block = AppendBlock(buffer, offset, count);
        std::memcpy(static_cast<void*>(block), &header, sizeof(header));
        // header.sh has not been set on this path, so the copied value must be cleared.
        block->sh.Clear();
        // Must come before GetFades, which finds the fades by this count.
        block->vertexLightCount = count;
        const ActiveLight** lights = block->GetLights();
        for (int32_t i = 0; i < count; ++i)
            lights[i] = &activeLights.lights[sortedLights[i].lightIndex];
        if (probeMode < 2)
            FillLightFades(*block, count, 1.0f);
        else
            ComputeProbeOcclusionFades(*block, count, object, request, occlusionOffset);
        return offset;
    }

    // A layer outside 0 to 31 gets no bit and so fails the mask test below; shifting by it would
    // be undefined.
    const uint32_t layerBit = object.layer >= 0 && object.layer < 32 ? 1u << object.layer : 0u;
    // With hasMainLight the candidate is the first active light. If its mask or a cookie rules it
    // out, mainLight stays null and the walk may choose another.
    if (activeLights.hasMainLight && activeLights.count > 0)
    {
        const ActiveLight& first = activeLights.lights[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie)
            header.mainLight = &first;
    }
    // From mode 2 on the SH starts empty, because the object's probe is added once the block is in
    // place.
    if (probeMode < 2)
        header.sh = request.lighting.ambient;
    else
        header.sh.Clear();

    LightList pixelLights(pixelStorage);
    LightList vertexLights(vertexStorage);
    const bool dropBelowCut = (request.flags & kForwardLightingDropBelowCut) != 0;
    if ((request.flags & kForwardLightingSkipLightList) == 0)
    {
        // List entry of the light that filled the per-pixel limit. It stays -1 when the limit is
        // not reached or a mode 1 light filled it, and then nothing is faded at this cut.
        int32_t lastPixel = -1;
        for (int32_t i = 0; i < n; ++i)
        {
            const ActiveLight& light = activeLights.lights[list[i].lightIndex];
            const int32_t mode = light.renderMode;
            // Comparing addresses works because both point into activeLights.lights. The skip
            // keeps the main light from being lit twice or using up a per-pixel place.
            if (header.mainLight != nullptr && &light == header.mainLight)
                continue;
            // The first directional light met, so the most important one that fits, becomes the
            // main light. Later ones go through the normal choice below.
            if (header.mainLight == nullptr && light.lightType == kLightDirectional && !light.hasCookie && mode != 2)
            {
                header.mainLight = &light;
                continue;
            }
            // Mode 1 is per pixel even beyond the limit, mode 2 not at all, other modes while
            // there is room. Mode 1 lights count too: with a limit of 2 and modes 1, 0, 0 the
            // third light misses out.
            const bool perPixel = mode == 1 || (mode != 2 && int32_t(pixelLights.size()) < request.maxPixelLights);
            if (perPixel && (request.flags & kForwardLightingNoAdditionalPixelLights) == 0)
            {
                pixelLights.push_back(&light);
                if (int32_t(pixelLights.size()) == request.maxPixelLights && mode != 1)
                    lastPixel = i;
                continue;
            }
            if (dropBelowCut)
                continue;
            // Vertex lights are handed to the shader as positions, which a directional light
            // lacks, so it goes into the SH even while vertex places are free.
            if (light.lightType == kLightDirectional || vertexLights.size() >= size_t(kMaxForwardVertexLights))
                AddLightToSH(object.worldAABB, light, header.sh, 1.0f);
            else
                vertexLights.push_back(&light);
        }

        const int32_t addCountBefore = int32_t(pixelLights.size());
        // Taken before the insertion below changes the list's size.
        const int32_t vertexCountBefore = int32_t(vertexLights.size());
        bool dropped = false;
        float fade;
        if (lastPixel >= 0 && CrossFadeAt(list, n, lastPixel, fade))
        {
            header.lastAddLightFade = fade;
            if (!dropBelowCut)
            {
                // The last per-pixel light also appears below the cut with the remaining share, 1
                // - fade, so its light moves gradually from one kind of lighting to the other as
                // importances change.
                const ActiveLight& light = activeLights.lights[list[lastPixel].lightIndex];
                if (light.lightType == kLightDirectional)
                    AddLightToSH(object.worldAABB, light, header.sh, 1.0f - fade);
                else
                {
                    // It goes in front because SetupForwardBaseLights applies 1 - lastAddLightFade
                    // to the first vertex light.
                    vertexLights.push_front(&light);
                    if (vertexLights.size() > size_t(kMaxForwardVertexLights))
                    {
                        vertexLights.pop_back();
                        dropped = true;
                    }
                }
            }
        }
        if (!vertexLights.empty())
        {
            // Seven point lights of importance 10 down to 4 with a limit of 2: the insertion drops
            // one, j = 2 + 2 = 4, and the fade is (6 - 5) / (7 - 5 + 0.001), about 0.5.
            const int32_t j = dropped ? addCountBefore + 2 : addCountBefore + vertexCountBefore - 1;
            if (j > 0 && CrossFadeAt(list, n, j, fade))
                header.lastVertexLightFade = fade;
        }
    }

    const int32_t entries = int32_t(pixelLights.size() + vertexLights.size());
    uint32_t offset;
    ForwardLightsBlock* block = AppendBlock(buffer, offset, entries);
    std::memcpy(static_cast<void*>(block), &header, sizeof(header));
    // The copied header still holds zero counts; both are needed before GetFades can be used.
    block->addLightCount = int32_t(pixelLights.size());
    block->vertexLightCount = int32_t(vertexLights.size());
    const ActiveLight** lights = block->GetLights();
    for (size_t i = 0; i < pixelLights.size(); ++i)
        lights[i] = pixelLights[i];
    for (size_t i = 0; i < vertexLights.size(); ++i)
        lights[pixelLights.size() + i] = vertexLights[i];

    if (probeMode >= 2)
    {
        // Other usages get no probe light, though their fades still follow the probe occlusion
        // below.
        if (object.probeUsage == 1 || object.probeUsage == 2)
        {
            SphericalHarmonicsL2 probe;
            if (object.explicitProbe)
                GetProbeSH(request.lighting, object.probeIndex, probeMode, probe);
            else
                InterpolateProbeSH(request.lighting, object.interpolation, probeMode, probe);
            block->sh.Add(probe);
        }
        ComputeProbeOcclusionFades(*block, entries, object, request, occlusionOffset);
    }
    else
        FillLightFades(*block, entries, 1.0f);
    return offset;
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& state, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    const int32_t count = std::min(block.vertexLightCount, kMaxForwardVertexLights);
    uint32_t& keywordWord = state.keywords.words[0];
    // Only the keyword is cleared; the vertex light vectors keep their old values.
    if (count == 0)
        keywordWord &= ~(1u << kLightKeywordVertexLightOn);
    else
    {
        // The vertex lights and their fades follow the per-pixel ones in the block.
        const ActiveLight* const* lights = block.GetLights() + block.addLightCount;
        const float* fades = block.GetFades() + block.addLightCount;
        float posX[4] = {0, 0, 0, 0}, posY[4] = {0, 0, 0, 0}, posZ[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
        // Runs over all four places so that unused ones get black and do not keep the colour of an
        // object drawn earlier.
        for (int32_t i = 0; i < kMaxForwardVertexLights; ++i)
        {
            Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
            if (i < count)
            {
                const ActiveLight& active = *lights[i];
                float multiplier = fades[i];
                // The first light takes the share left by the per-pixel cut, the last one the fade
                // of the vertex cut. A single light that meets the first test does not get the
                // second factor.
                if (i == 0 && block.lastAddLightFade != 1.0f)
                    multiplier *= 1.0f - block.lastAddLightFade;
                else if (i == count - 1)
                    multiplier *= block.lastVertexLightFade;
                VertexLightRecord record;
                BuildVertexLightRecord(*active.light, record);
                posX[i] = active.worldPosition.x;
                posY[i] = active.worldPosition.y;
                posZ[i] = active.worldPosition.z;
                const float range = RangeOf(*active.light);
                // The same falloff factor as in AddLightToSH: range 10 gives 25 / 100 = 0.25.
                atten[i] = 25.0f / (range * range);
                color = Vector4f(record.color.r * multiplier, record.color.g * multiplier, record.color.b * multiplier, record.color.a * multiplier);
            }
            values.vectors[kShaderVecLightColor0 + i] = color;
        }
        values.vectors[kShaderVec4LightPosX0] = Vector4f(posX[0], posX[1], posX[2], posX[3]);
        values.vectors[kShaderVec4LightPosY0] = Vector4f(posY[0], posY[1], posY[2], posY[3]);
        values.vectors[kShaderVec4LightPosZ0] = Vector4f(posZ[0], posZ[1], posZ[2], posZ[3]);
        values.vectors[kShaderVec4LightAtten0] = Vector4f(atten[0], atten[1], atten[2], atten[3]);
        values.dirty = 1;
        keywordWord |= 1u << kLightKeywordVertexLightOn;
    }

    if (block.mainLight != nullptr)
    {
        const ActiveLight& main = *block.mainLight;
        VertexLightRecord record;
        BuildVertexLightRecord(*main.light, record);
        SetupForwardAddLight(*main.light, record, block.mainLightFade, state, main.hasCookie ? &main.cookie : nullptr, defaultSpotCookie,
            attenuationTexture);
    }
    else
    {
        // Zeroes the main light so that the one of an earlier object does not light this object
        // too.
        values.vectors[kShaderVecWorldSpaceLightPos0] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        values.vectors[kShaderVecMainLightColor0] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        values.dirty = 1;
    }
}

// Reads the lights from the block's start, so it expects a block built with
// kForwardLightingVertexLit, where no per-pixel lights come first.
void SetupVertexLitLightsFromBlock(const ForwardLightsBlock& block, ShaderPassContext& state)
{
    const int32_t count = std::min(block.vertexLightCount, int32_t(kMaxVertexLights));
    VertexLightRecord records[kMaxVertexLights];
    const ActiveLight* const* lights = block.GetLights();
    const float* fades = block.GetFades();
    for (int32_t i = 0; i < count; ++i)
    {
        BuildVertexLightRecord(*lights[i]->light, records[i]);
        const float scale = lights[i]->intensityMultiplier * fades[i];
        records[i].color.r *= scale;
        records[i].color.g *= scale;
        records[i].color.b *= scale;
        // Alpha is set to 1 whatever the scale; only the colour is dimmed.
        records[i].color.a = 1.0f;
    }
    SetupVertexLitLights(count, records, state);
}
