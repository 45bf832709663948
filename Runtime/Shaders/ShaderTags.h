// Shader tags: the process-wide registry that interns tag names and tag values (compared without
// regard to ASCII letter case) into ShaderTagIDs, the built-in tag ids and the pass types.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

typedef int32_t ShaderTagID;

// Built-in tag ids, fixed by registration order (0 is "no tag").
enum BuiltinShaderTagID : int32_t
{
    kShaderTagIDNone = 0,
    kShaderTagIDLightMode = 1,
    kShaderTagIDShadowCaster = 2,
    kShaderTagIDShadowCollector = 3,
    kShaderTagIDVertex = 4,
    kShaderTagIDVertexLM = 5,
    kShaderTagIDVertexLMRGBM = 6,
    kShaderTagIDTrue = 7,
    kShaderTagIDQueue = 8,
    kShaderTagIDRequireOptions = 9,
    kShaderTagIDForceNoShadowCasting = 10,
    kShaderTagIDIgnoreProjector = 11,
    kShaderTagIDShadowSupport = 12,
    kShaderTagIDPassFlags = 13,
    kShaderTagIDRenderType = 14,
    kShaderTagIDDisableBatching = 15,
    kShaderTagIDLodFading = 16,
    kShaderTagIDRenderPipeline = 17,
    kBuiltinShaderTagCount = 18,
};

// The ids of the built-in tags as registered (read-only after start-up).
extern ShaderTagID kShaderTagLightMode;
extern ShaderTagID kShaderTagShadowCaster;
extern ShaderTagID kShaderTagShadowCollector;
extern ShaderTagID kShaderTagVertex;
extern ShaderTagID kShaderTagVertexLM;
extern ShaderTagID kShaderTagVertexLMRGBM;
extern ShaderTagID kShaderTagTrue;
extern ShaderTagID kShaderTagQueue;
extern ShaderTagID kShaderTagRequireOptions;
extern ShaderTagID kShaderTagForceNoShadowCasting;
extern ShaderTagID kShaderTagIgnoreProjector;
extern ShaderTagID kShaderTagShadowSupport;
extern ShaderTagID kShaderTagPassFlags;
extern ShaderTagID kShaderTagRenderType;
extern ShaderTagID kShaderTagDisableBatching;
extern ShaderTagID kShaderTagLodFading;
extern ShaderTagID kShaderTagRenderPipeline;

enum ShaderPassType : int32_t
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
    kPassPrepassBase = 6,
    kPassPrepassFinal = 7,
    kPassShadowCaster = 8,
    kPassShadowCollector = 9,
    kPassDeferred = 10,
    kPassMeta = 11,
    kPassMotionVectors = 12,
    kPassNeverExecuted = 13,
    kPassSRPDefaultUnlit = 14,
    kPassTypeCount = 15,
};

extern const char* const kShaderPassTypeNames[kPassTypeCount];
// The tag id of each pass type's name, indexed by pass type (filled at start-up).
extern ShaderTagID kPassTypeTagIDs[kPassTypeCount];

// 0 for the empty name (nothing registered); otherwise GetOrCreateShaderTagID.
ShaderTagID GetShaderTagID(const EngineString& name);
ShaderTagID GetOrCreateShaderTagID(const EngineString& name);
// "" for 0, the name as first registered, "<unknown tag>" for an id no entry has.
EngineString GetShaderTagName(ShaderTagID id);
// The pass type whose tag id is the given "LIGHTMODE" value; kPassNeverExecuted when none.
ShaderPassType FindPassTypeByTagID(ShaderTagID value);

void InitializeShaderTags();
void CleanupShaderTags();
