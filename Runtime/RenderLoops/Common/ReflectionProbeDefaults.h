// The reflection records every render path starts its objects from (the scene's default cube, or
// black), and the textures of instance ids the paths bind.
#pragma once

#include <cstdint>

class BatchRenderer;
class Texture;
struct BuiltinShaderParamValues;
struct ReflectionProbeBlend;
struct RenderNode;

// The texture of an instance id (loaded when needed); null for 0 or an object of another kind.
Texture* FindTextureOfInstance(int32_t instanceID);
// The texture's device id, 0 for none.
uint32_t GetTextureDeviceID(const Texture* texture);
// The scene's default reflection as an object's probe record: the default cube (the black cube
// without one) with its decode values over an unbounded box, both slots alike, the first fully.
void GetDefaultReflectionProbeBlend(ReflectionProbeBlend& out);
// Every object's record while the reflections stage adds the probes afterwards: the black cube, decode (0, 0).
void GetBlackReflectionProbeBlend(ReflectionProbeBlend& out);
// A drawing job's step to the node's reflection probes (its blend, or the defaults): written into
// the job's block and recorded for the following draws only when it differs from the current one.
void SetReflectionProbesForNode(BuiltinShaderParamValues& values, BatchRenderer& batch, const RenderNode& node, const ReflectionProbeBlend& defaults,
    ReflectionProbeBlend& current);
// True when the node takes the scene default whatever its position (no probes of its own and the
// renderers' own query installed): a job whose current record is the defaults has nothing to do.
bool NodeUsesDefaultReflection(const RenderNode& node);
// Whether a node asks for probes of its own; one that does not takes the scene default while
// DefaultReflectionQueryInstalled() holds.
bool NodeAsksForReflectionProbes(const RenderNode& node);
bool DefaultReflectionQueryInstalled();
