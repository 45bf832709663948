// Default reflection records, texture lookups by instance id, and the probe cube lookup the node
// blends use.
#include "Runtime/RenderLoops/Common/ReflectionProbeDefaults.h"

#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>
#include <limits>

namespace
{
// Reflection records for draws are made here, and a drawing job is stepped from one node's record
// to the next. The scene default and the black record share this filler and differ only in cube
// and decode values. SetReflectionProbesForNode chooses between the caller's defaults and the
// node's own blend, and records a change only when the bytes differ from the current record. That
// comparison is why records are zeroed before they are filled.
void FillUnboundedReflection(ReflectionProbeBlend& out, uint32_t cube, const Vector4f& decode)
{
    std::memset(&out, 0, sizeof(out));
    const float inf = std::numeric_limits<float>::infinity();
    for (ReflectionProbeBlendEntry& probe : out.probes)
    {
        probe.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
        probe.boxExtents = Vector3f(inf, inf, inf);
        probe.cubeTexture = cube;
        probe.hdrDecode = decode;
        probe.probePosition = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    out.blendFactor = 1.0f;
}

// Node blends are made in drawing jobs: a probe's cube is looked up, never loaded.
uint32_t ReflectionProbeCube(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID, true) : nullptr;
    return object != nullptr && object->Is<Texture>() ? GetTextureDeviceID(static_cast<Texture*>(object)) : 0u;
}
// The comma expression installs the lookup while the program's statics are initialised; the bool
// exists only to give that call a place to run.
const bool s_ReflectionProbeCubeInstalled = (SetReflectionProbeCubeFunction(ReflectionProbeCube), true);
}

Texture* FindTextureOfInstance(int32_t instanceID)
{
    // This may load the object, so drawing jobs use ReflectionProbeCube instead.
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

uint32_t GetTextureDeviceID(const Texture* texture)
{
    return texture != nullptr ? uint32_t(texture->GetTextureID()) : 0u;
}

void GetDefaultReflectionProbeBlend(ReflectionProbeBlend& out)
{
    const ReflectionProbeManager& manager = GetReflectionProbeManager();
    const Texture* cube = FindTextureOfInstance(manager.GetDefaultReflectionTextureID());
    // The decode values come from the manager even when the black cube stands in for a missing
    // texture.
    FillUnboundedReflection(out, cube != nullptr ? GetTextureDeviceID(cube) : GetBuiltinBlackCubeTextureID(), manager.GetDefaultReflectionHDRDecode());
}

void GetBlackReflectionProbeBlend(ReflectionProbeBlend& out)
{
    FillUnboundedReflection(out, GetBuiltinBlackCubeTextureID(), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

bool NodeUsesDefaultReflection(const RenderNode& node)
{
    // The renderers' own query answers "the scene default" for a node that uses no probes: most
    // nodes of a scene, which need no blend of their own made and copied.
    return !NodeAsksForReflectionProbes(node) && DefaultReflectionQueryInstalled();
}

bool NodeAsksForReflectionProbes(const RenderNode& node)
{
    // The bits below the shift are dropped, so they cannot make a node seem to ask for probes.
    return (node.flagByte >> kProviderReflectionProbesShift) != 0;
}

bool DefaultReflectionQueryInstalled()
{
    // With another query installed, even a node without probes must be asked, as the answer may
    // not be the scene default.
    return GetRenderNodeProbeQueries().reflectionProbes == GetRenderNodeReflectionProbeBlend;
}

void SetReflectionProbesForNode(BuiltinShaderParamValues& values, BatchRenderer& batch, const RenderNode& node, const ReflectionProbeBlend& defaults,
    ReflectionProbeBlend& current)
{
    const RenderNodeProbeQueries& queries = GetRenderNodeProbeQueries();
    const bool usesDefaults = NodeUsesDefaultReflection(node);
    ReflectionProbeBlend own;
    if (!usesDefaults)
    {
        // Bytes the query leaves unwritten, padding included, would otherwise make equal blends
        // compare as different.
        std::memset(&own, 0, sizeof(own));
        if (!queries.reflectionProbes(node, defaults, own))
            own = defaults;
    }
    const ReflectionProbeBlend& blend = usesDefaults ? defaults : own;
    if (std::memcmp(blend.probes, current.probes, sizeof(blend.probes)) == 0 && blend.blendFactor == current.blendFactor)
        return;
    // Must follow each recorded blend, since the next node is compared with it.
    current = blend;
    RecordReflectionProbes(values, batch, current);
}
