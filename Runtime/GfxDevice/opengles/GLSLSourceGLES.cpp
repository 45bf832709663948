// GLSL source preparation and the vertex attribute name table.
#include "Runtime/GfxDevice/opengles/GLSLSourceGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Shaders/GLSLUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
// Turns one combined GLSL text into stage texts that the context's compiler can accept, and
// assigns vertex inputs their locations. SplitGLSLProgramSource comes first: it separates the
// stages and records where the instancing directive stands. MakeInstancedStageTexts uses those
// positions, so it must run on the split's texts before any other insertion shifts them.
// ApplyGLSLStageRewrites then edits a set of stage texts in place, while PrepareFragmentText
// returns a new string and can be called again for a retry. Driver differences reach the rewrites
// through GLSLDriverFacts, and nothing here calls GL directly.
#define KAVRI_ATTRIBUTE_ROW(text, channel) {EngineString::MakeReference(text, sizeof(text) - 1), channel}
// References to the literals: the table allocates nothing, so it can be built before main and
// needs no release.
const GLESVertexAttributeName s_AttributeNames[kGLESVertexAttributeNameCount] = {
    KAVRI_ATTRIBUTE_ROW("_glesVertex", 0),
    KAVRI_ATTRIBUTE_ROW("in_POSITION0", 0),
    KAVRI_ATTRIBUTE_ROW("_glesInternalTessPos", 0),
    KAVRI_ATTRIBUTE_ROW("in_INTERNALTESSPOS0", 0),
    KAVRI_ATTRIBUTE_ROW("_glesNormal", 1),
    KAVRI_ATTRIBUTE_ROW("in_NORMAL0", 1),
    KAVRI_ATTRIBUTE_ROW("_glesColor", 2),
    KAVRI_ATTRIBUTE_ROW("in_COLOR0", 2),
    KAVRI_ATTRIBUTE_ROW("_glesMultiTexCoord0", 3),
    KAVRI_ATTRIBUTE_ROW("in_TEXCOORD0", 3),
    KAVRI_ATTRIBUTE_ROW("_glesMultiTexCoord1", 4),
    KAVRI_ATTRIBUTE_ROW("in_TEXCOORD1", 4),
    KAVRI_ATTRIBUTE_ROW("_glesMultiTexCoord2", 5),
    KAVRI_ATTRIBUTE_ROW("in_TEXCOORD2", 5),
    KAVRI_ATTRIBUTE_ROW("_glesMultiTexCoord3", 6),
    KAVRI_ATTRIBUTE_ROW("in_TEXCOORD3", 6),
    KAVRI_ATTRIBUTE_ROW("_glesTANGENT", 7),
    KAVRI_ATTRIBUTE_ROW("in_TANGENT0", 7),
};
#undef KAVRI_ATTRIBUTE_ROW

// Indexed by GLSLStageIndex, so the order must match that enum. The words are the section names
// handed to ExtractShaderStageSource.
const char* const kStageNames[kGLSLStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

bool Contains(const EngineString& text, const char* word) { return text.find(word) != EngineString::npos; }

void Trim(EngineString& text)
{
    // A carriage return is not in the set, so it stays and also stops the trimming at that end.
    const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // A text with nothing to trim is left alone without a copy. In an all-blank text begin meets
    // end and the length becomes zero.
    if (begin != 0 || end != text.size())
        text = text.substr(begin, end - begin);
}

void InsertAt(EngineString& text, size_t position, const char* insertion)
{
    text.Replace(position, 0, insertion, std::strlen(insertion));
}

void ReplaceAll(EngineString& text, const char* from, const char* to)
{
    const size_t fromLength = std::strlen(from);
    const size_t toLength = std::strlen(to);
    // The search resumes behind the inserted text, so a replacement that contained the searched
    // word would not be replaced again.
    for (size_t position = text.find(from); position != EngineString::npos; position = text.find(from, position + toLength))
        text.Replace(position, fromLength, to, toLength);
}

bool IsES(int32_t level) { return IsGLContextLevelES(level); }
}

const GLESVertexAttributeName* GetGLESVertexAttributeNames() { return s_AttributeNames; }

// Locations are dense: with only in_NORMAL0 and in_TANGENT0 in the text they become 0 and 1, and
// the mask gains bits 1 and 7, that is 130. Bits are only ever added to channelMask, so the caller
// sets its starting value. With glBindAttribLocation behind the binder the walk has to come before
// the link, since GL applies such bindings at link time.
bool BindAttributeLocations(const EngineString& vertexText, int32_t maxAttributes, AttributeLocationBinder binder, void* user,
    uint32_t& channelMask)
{
    int32_t location = 0;
    for (const GLESVertexAttributeName& row : s_AttributeNames)
    {
        if (!Contains(vertexText, row.name.c_str()))
            continue;
        // Checked only once a further name is found, so exactly maxAttributes names still succeed.
        // On failure the earlier names have already been passed to the binder and their bits stay
        // in the mask.
        if (location >= maxAttributes)
        {
            ErrorString(Format("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes).c_str());
            return false;
        }
        binder(user, location, row.name.c_str());
        channelMask |= 1u << row.channel;
        ++location;
    }
    return true;
}

GLSLDriverFacts GetGLSLDriverFacts(const GraphicsCaps& caps)
{
    GLSLDriverFacts facts;
    facts.level = caps.glCaps.glLevel;
    facts.hasGeometry = caps.HasShaderCaps(kShaderRequireGeometry);
    facts.hasTessellation = caps.HasShaderCaps(kShaderRequireTessellation);
    facts.vertexTextures = caps.glCaps.hasVertexTextureFetch != 0;
    // Fragment highp is optional in ES 2.0 and must be supported from ES 3.0 on, so only an ES
    // context below 3.0 depends on the capability flag.
    facts.highpFragment = !IsES(caps.glCaps.glLevel) || caps.glCaps.hasHighpFragmentES2 || caps.glCaps.glLevel >= kGLContextLevelES30;
    facts.adreno = caps.glCaps.isAdreno;
    facts.nvidia = caps.glCaps.isNvidia;
    // The PowerVR drivers' texture-LOD extension misbehaves with cube maps.
    facts.cubeLodWorkaround = caps.glCaps.isPowerVR && IsES(caps.glCaps.glLevel);
    facts.clipDistances = caps.glCaps.hasClipDistance;
    facts.keepShadersAttached = false;
    facts.maxVertexAttributes = caps.glCaps.maxVertexAttributes;
    return facts;
}

// Writes every field of out, so the caller need not initialise it. Stages are cut out one after
// another, and what remains after the last is the text they share, such as a version line. Joining
// therefore has to wait until the extraction loop has finished.
void SplitGLSLProgramSource(const EngineString& source, const GLSLDriverFacts& facts, GLSLSplitSource& out)
{
    EngineString remainder = source;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        // A separate string, so that the call does not write its output over the text it is
        // reading.
        EngineString rest;
        out.stages[stage] = ExtractShaderStageSource(EngineString(kStageNames[stage]), remainder, &rest);
        remainder = rest;
    }
    out.hasDirective = false;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        EngineString& text = out.stages[stage];
        // A stage with no more than two characters gets no shared text; otherwise the shared text
        // alone would make an absent stage look present to the later empty() checks.
        if (text.size() > 2)
        {
            EngineString joined = remainder;
            joined.Append(text);
            text = joined;
        }
        // Trimming precedes the search because it can move the text's start, and the recorded
        // position must fit the final stage text.
        Trim(text);
        const size_t found = text.size() > kInstancingDirectiveLength ? text.find(kInstancingDirective) : EngineString::npos;
        // Only the first directive of a stage is recorded; -1 means none.
        out.directivePositions[stage] = found == EngineString::npos ? -1 : int32_t(found);
        out.hasDirective |= found != EngineString::npos;
    }
    out.clipDistances = 0;
    const EngineString& vertex = out.stages[kGLSLStageVertex];
    if (facts.clipDistances && vertex.size() > 20)
    {
        const char* const name = "HLSLcc_ClipDistances_";
        const size_t nameLength = std::strlen(name);
        for (size_t position = vertex.find(name); position != EngineString::npos;)
        {
            // The number behind the name is ORed in as it stands: suffixes 1 and 2 together give
            // 3. If no digits follow, strtol returns 0 and nothing is added.
            out.clipDistances |= uint32_t(std::strtol(vertex.c_str() + position + nameLength, nullptr, 10));
            if (vertex.size() - position < kInstancingDirectiveLength)
                break;
            position = vertex.find(name, position + nameLength);
        }
    }
}

// lineStart tells whether only white space has been seen since the line began, because '#' opens a
// directive only there. The result is an insertion point behind the #version and #extension lines;
// it equals the text length when there is nothing but header.
size_t SkipGLSLHeader(const EngineString& text)
{
    const char* s = text.c_str();
    const size_t n = text.size();
    size_t i = 0;
    bool lineStart = true;
    while (i < n)
    {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            lineStart = lineStart || c == '\n' || c == '\r';
            ++i;
        }
        else if (c == '/' && i + 1 < n && s[i + 1] == '/')
        {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
        }
        else if (c == '/' && i + 1 < n && s[i + 1] == '*')
        {
            const char* close = std::strstr(s + i + 2, "*/");
            // An unclosed comment swallows the rest of the text. After a closed one lineStart is
            // false, so a '#' later on that line ends the header.
            i = close != nullptr ? size_t(close - s) + 2 : n;
            lineStart = false;
        }
        else if (c == '#' && lineStart)
        {
            // The directive runs to the end of its line, unless a block comment opens on it.
            while (i < n && s[i] != '\n' && s[i] != '\r' && !(s[i] == '/' && i + 1 < n && s[i + 1] == '*'))
                ++i;
        }
        else
            break;
    }
    return i;
}

// Placed behind the header because GLSL allows nothing but comments and white space before
// #version.
void InsertAdrenoDefine(EngineString& text) { InsertAt(text, SkipGLSLHeader(text), "#define KAVRI_ADRENO_ES3 1\n"); }

// With the size defined first, the #ifndef that follows is false and the default it guards is
// skipped. The split is only read, so it can serve further array sizes.
void MakeInstancedStageTexts(const GLSLSplitSource& split, int32_t arraySize, EngineString out[kGLSLStageCount])
{
    const EngineString define = Format("#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize);
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        out[stage] = split.stages[stage];
        if (split.directivePositions[stage] >= 0)
            InsertAt(out[stage], size_t(split.directivePositions[stage]), define.c_str());
    }
}

// The steps depend on their order: unsupported stages are refused before the vertex text is
// examined, and a dropped vertex text leaves before the define is added. After a false return the
// texts may already carry the new version lines.
bool ApplyGLSLStageRewrites(const GLSLDriverFacts& facts, EngineString texts[kGLSLStageCount])
{
    if (IsES(facts.level))
        for (int stage : {int(kGLSLStageVertex), int(kGLSLStageFragment)})
            // An absent stage stays absent.
            if (!texts[stage].empty() && (texts[stage].size() <= 7 || !Contains(texts[stage], "#version")))
                InsertAt(texts[stage], 0, "#version 100\n");
    // Hull or domain alone is enough to need tessellation support. No message is logged here, so
    // the return value is the only sign.
    if ((!texts[kGLSLStageGeometry].empty() && !facts.hasGeometry) ||
        ((!texts[kGLSLStageHull].empty() || !texts[kGLSLStageDomain].empty()) && !facts.hasTessellation))
        return false;
    EngineString& vertex = texts[kGLSLStageVertex];
    // Both spellings are needed, as "texture2D" does not contain "tex2D".
    if (!facts.vertexTextures &&
        ((vertex.size() > 8 && Contains(vertex, "texture2D")) || (vertex.size() > 4 && Contains(vertex, "tex2D"))))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        vertex.clear();
        // Returning here keeps the emptied stage empty; the Adreno define below would otherwise
        // give it text again. The result is still true, so callers must look at the text to notice
        // the loss.
        return true;
    }
    if (facts.adreno)
        InsertAdrenoDefine(vertex);
    if (!facts.vertexTextures && facts.nvidia && vertex.size() > 24)
    {
        const size_t image = vertex.find("GL_OES_EGL_image_external");
        if (image != EngineString::npos)
        {
            size_t extension = EngineString::npos;
            // Walks forward to the last "#extension" that starts before the extension's name,
            // which is the start of the range to cut.
            for (size_t at = vertex.find("#extension"); at != EngineString::npos && at <= image; at = vertex.find("#extension", at + 1))
                extension = at;
            if (extension != EngineString::npos)
            {
                const size_t lineEnd = vertex.find('\n', extension);
                if (lineEnd == EngineString::npos)
                    vertex = vertex.substr(0, extension);
                else
                    vertex.Replace(extension, lineEnd - extension, "", 0);
            }
        }
    }
    return true;
}

// Works on a copy, so a retry can start again from the same source.
EngineString PrepareFragmentText(const EngineString& source, const GLSLDriverFacts& facts, bool retry)
{
    EngineString text = source;
    if (IsES(facts.level) && !Contains(text, "precision highp float") && !Contains(text, "precision mediump float"))
        InsertAt(text, SkipGLSLHeader(text), facts.highpFragment ? "precision highp float;\n" : "precision mediump float;\n");
    // The scan stops before the precision line just inserted, so the define lands ahead of it:
    // header, define, precision, body.
    if (facts.adreno)
        InsertAdrenoDefine(text);
    // The rename is held back for the retry; a first attempt keeps the EXT names even on an
    // affected driver.
    if (retry && facts.cubeLodWorkaround && (Contains(text, "textureCubeLodEXT") || Contains(text, "textureCubeGradEXT")))
    {
        PrintConsole("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
        PrintConsole("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
        PrintConsole("replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n");
        ReplaceAll(text, "textureCubeLodEXT", "textureCubeLod");
        ReplaceAll(text, "textureCubeGradEXT", "textureCubeGradARB");
    }
    return text;
}
