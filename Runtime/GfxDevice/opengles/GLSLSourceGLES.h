// GLSL source preparation: a program text holding every stage is split into stage texts, scanned
// (instancing directive, clip distances) and rewritten for the context and the driver before GL
// compiles it; and the table of vertex attribute names the programs bind their inputs by.
// Every search is a plain substring search: words inside comments count too.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct GraphicsCaps;

// Stage order of the texts: vertex, fragment, geometry, hull, domain.
enum GLSLStageIndex : int32_t
{
    kGLSLStageVertex = 0,
    kGLSLStageFragment,
    kGLSLStageGeometry,
    kGLSLStageHull,
    kGLSLStageDomain,
    kGLSLStageCount
};

// One row of the attribute name table: a name and the engine vertex channel it feeds.
struct GLESVertexAttributeName
{
    EngineString name;
    int32_t channel;
};
inline constexpr int kGLESVertexAttributeNameCount = 18;
// The table, filled before main: each channel's "_gles" and "in_" names.
const GLESVertexAttributeName* GetGLESVertexAttributeNames();

// Gives a found attribute its location (glBindAttribLocation on a real program).
typedef void (*AttributeLocationBinder)(void* user, int32_t location, const char* name);
// Walks the table in order; every name found anywhere in the vertex text takes the next location
// and sets its channel's bit in channelMask. False (after the error) when a further name is found
// with maxAttributes locations already used.
bool BindAttributeLocations(const EngineString& vertexText, int32_t maxAttributes, AttributeLocationBinder binder, void* user,
    uint32_t& channelMask);

// What the rewrites need to know of the context and the driver.
struct GLSLDriverFacts
{
    int32_t level = 0;
    bool hasGeometry = false;
    bool hasTessellation = false;
    bool vertexTextures = true;
    bool highpFragment = true;
    bool adreno = false;
    bool nvidia = false;
    bool cubeLodWorkaround = false;
    bool clipDistances = false;
    bool keepShadersAttached = false;
    int32_t maxVertexAttributes = 16;
};
GLSLDriverFacts GetGLSLDriverFacts(const GraphicsCaps& caps);

inline constexpr const char* kInstancingDirective = "#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE";
inline constexpr size_t kInstancingDirectiveLength = 42;

// The stage texts of one program with what the scans found.
struct GLSLSplitSource
{
    EngineString stages[kGLSLStageCount];
    int32_t directivePositions[kGLSLStageCount];
    bool hasDirective;
    uint32_t clipDistances;
};
void SplitGLSLProgramSource(const EngineString& source, const GLSLDriverFacts& facts, GLSLSplitSource& out);

// The first character that is not white space, a comment or on a preprocessor line.
size_t SkipGLSLHeader(const EngineString& text);
void InsertAdrenoDefine(EngineString& text);

// The instanced variant's texts: the array size defined in front of every recorded directive.
void MakeInstancedStageTexts(const GLSLSplitSource& split, int32_t arraySize, EngineString out[kGLSLStageCount]);

// The version line (ES), the stage-support refusal (false), the vertex-texture check (drops the
// vertex text after its error), the Adreno define and the external-image line removal.
bool ApplyGLSLStageRewrites(const GLSLDriverFacts& facts, EngineString texts[kGLSLStageCount]);
// The fragment rewrites before compilation: the default precision (ES), the Adreno define and,
// on the retry, the cube-map LOD rename.
EngineString PrepareFragmentText(const EngineString& text, const GLSLDriverFacts& facts, bool retry);
