// The built-in shader parameter names: the per-draw vectors, matrices and textures that the
// graphics device supplies itself. Their property ids carry a tag in the top two bits and index
// the device's built-in value block; the lists below fix the indices.
#pragma once

#include <cstdint>

// Defines the built-in parameters once as lists of identifier and shader text, which are expanded
// with different macros wherever they are needed. Here they become the enums; in the source file
// they become the name arrays, so an enum value and its text agree by position. The lookup
// functions lead from a text to that position and back, and the searches by name work only between
// InitializeBuiltinShaderParamNames and CleanupBuiltinShaderParamNames. An entry added in the
// middle shifts all later indices, including those written as plain numbers in the alias and array
// tables of the source file.
#define KAVRI_BUILTIN_VECTOR_PARAMS(X) \
    X(LightColor0, "kavri_LightColor0") \
    X(LightColor1, "kavri_LightColor1") \
    X(LightColor2, "kavri_LightColor2") \
    X(LightColor3, "kavri_LightColor3") \
    X(LightColor4, "kavri_LightColor4") \
    X(LightColor5, "kavri_LightColor5") \
    X(LightColor6, "kavri_LightColor6") \
    X(LightColor7, "kavri_LightColor7") \
    X(LightPosition0, "kavri_LightPosition0") \
    X(LightPosition1, "kavri_LightPosition1") \
    X(LightPosition2, "kavri_LightPosition2") \
    X(LightPosition3, "kavri_LightPosition3") \
    X(LightPosition4, "kavri_LightPosition4") \
    X(LightPosition5, "kavri_LightPosition5") \
    X(LightPosition6, "kavri_LightPosition6") \
    X(LightPosition7, "kavri_LightPosition7") \
    X(SpotDirection0, "kavri_SpotDirection0") \
    X(SpotDirection1, "kavri_SpotDirection1") \
    X(SpotDirection2, "kavri_SpotDirection2") \
    X(SpotDirection3, "kavri_SpotDirection3") \
    X(SpotDirection4, "kavri_SpotDirection4") \
    X(SpotDirection5, "kavri_SpotDirection5") \
    X(SpotDirection6, "kavri_SpotDirection6") \
    X(SpotDirection7, "kavri_SpotDirection7") \
    X(LightAtten0, "kavri_LightAtten0") \
    X(LightAtten1, "kavri_LightAtten1") \
    X(LightAtten2, "kavri_LightAtten2") \
    X(LightAtten3, "kavri_LightAtten3") \
    X(LightAtten4, "kavri_LightAtten4") \
    X(LightAtten5, "kavri_LightAtten5") \
    X(LightAtten6, "kavri_LightAtten6") \
    X(LightAtten7, "kavri_LightAtten7") \
    X(VertexLightParams, "kavri_VertexLightParams") \
    X(GlLightmodelAmbient, "glstate_lightmodel_ambient") \
    X(WorldSpaceLightPos0, "_WorldSpaceLightPos0") \
    X(MainLightColor0, "_LightColor0") \
    X(WorldSpaceCameraPos, "_WorldSpaceCameraPos") \
    X(WorldTransformParams, "kavri_WorldTransformParams") \
    X(ProjectionParams, "_ProjectionParams") \
    X(ScreenParams, "_ScreenParams") \
    X(ZBufferParams, "_ZBufferParams") \
    X(OrthoParams, "kavri_OrthoParams") \
    X(LightPositionRange, "_LightPositionRange") \
    X(LightProjectionParams, "_LightProjectionParams") \
    X(Ambient, "kavri_Ambient") \
    X(LightmapFade, "kavri_LightmapFade") \
    X(OcclusionMaskSelector, "kavri_OcclusionMaskSelector") \
    X(ProbesOcclusion, "kavri_ProbesOcclusion") \
    X(ShadowOffsets0, "_ShadowOffsets0") \
    X(ShadowOffsets1, "_ShadowOffsets1") \
    X(ShadowOffsets2, "_ShadowOffsets2") \
    X(ShadowOffsets3, "_ShadowOffsets3") \
    X(LightShadowData, "_LightShadowData") \
    X(LightShadowBias, "kavri_LightShadowBias") \
    X(LightSplitsNear, "_LightSplitsNear") \
    X(LightSplitsFar, "_LightSplitsFar") \
    X(ShadowSplitSpheres0, "kavri_ShadowSplitSpheres0") \
    X(ShadowSplitSpheres1, "kavri_ShadowSplitSpheres1") \
    X(ShadowSplitSpheres2, "kavri_ShadowSplitSpheres2") \
    X(ShadowSplitSpheres3, "kavri_ShadowSplitSpheres3") \
    X(ShadowSplitSqRadii, "kavri_ShadowSplitSqRadii") \
    X(ShadowCascadeScales, "kavri_ShadowCascadeScales") \
    X(ShadowFadeCenterAndType, "kavri_ShadowFadeCenterAndType") \
    X(ShadowColor, "kavri_ShadowColor") \
    X(LODFade, "kavri_LODFade") \
    X(LightmapST, "kavri_LightmapST") \
    X(DynamicLightmapST, "kavri_DynamicLightmapST") \
    X(SHAr, "kavri_SHAr") \
    X(SHAg, "kavri_SHAg") \
    X(SHAb, "kavri_SHAb") \
    X(SHBr, "kavri_SHBr") \
    X(SHBg, "kavri_SHBg") \
    X(SHBb, "kavri_SHBb") \
    X(SHC, "kavri_SHC") \
    X(Time, "_Time") \
    X(SinTime, "_SinTime") \
    X(CosTime, "_CosTime") \
    X(PiTime, "_PiTime") \
    X(DeltaTime, "kavri_DeltaTime") \
    X(4LightPosX0, "kavri_4LightPosX0") \
    X(4LightPosY0, "kavri_4LightPosY0") \
    X(4LightPosZ0, "kavri_4LightPosZ0") \
    X(4LightAtten0, "kavri_4LightAtten0") \
    X(FogStart, "kavri_FogStart") \
    X(FogEnd, "kavri_FogEnd") \
    X(FogDensity, "kavri_FogDensity") \
    X(FogColor, "kavri_FogColor") \
    X(FogParams, "kavri_FogParams") \
    X(CameraWorldClipPlanes0, "kavri_CameraWorldClipPlanes0") \
    X(CameraWorldClipPlanes1, "kavri_CameraWorldClipPlanes1") \
    X(CameraWorldClipPlanes2, "kavri_CameraWorldClipPlanes2") \
    X(CameraWorldClipPlanes3, "kavri_CameraWorldClipPlanes3") \
    X(CameraWorldClipPlanes4, "kavri_CameraWorldClipPlanes4") \
    X(CameraWorldClipPlanes5, "kavri_CameraWorldClipPlanes5") \
    X(AmbientSky, "kavri_AmbientSky") \
    X(AmbientEquator, "kavri_AmbientEquator") \
    X(AmbientGround, "kavri_AmbientGround") \
    X(IndirectSpecColor, "kavri_IndirectSpecColor") \
    X(SpecCube0HDR, "kavri_SpecCube0_HDR") \
    X(SpecCube0BoxMax, "kavri_SpecCube0_BoxMax") \
    X(SpecCube0BoxMin, "kavri_SpecCube0_BoxMin") \
    X(SpecCube0ProbePosition, "kavri_SpecCube0_ProbePosition") \
    X(SpecCube1HDR, "kavri_SpecCube1_HDR") \
    X(SpecCube1BoxMax, "kavri_SpecCube1_BoxMax") \
    X(SpecCube1BoxMin, "kavri_SpecCube1_BoxMin") \
    X(SpecCube1ProbePosition, "kavri_SpecCube1_ProbePosition") \
    X(BillboardNormal, "kavri_BillboardNormal") \
    X(BillboardTangent, "kavri_BillboardTangent") \
    X(BillboardCameraParams, "kavri_BillboardCameraParams") \
    X(ProbeVolumeMin, "kavri_ProbeVolumeMin") \
    X(ProbeVolumeSizeInv, "kavri_ProbeVolumeSizeInv") \
    X(ProbeVolumeParams, "kavri_ProbeVolumeParams") \
    X(StereoEyeIndex, "kavri_StereoEyeIndex") \
    X(LightIndicesOffsetAndCount, "kavri_LightIndicesOffsetAndCount") \
    X(4LightIndices0, "kavri_4LightIndices0") \
    X(4LightIndices1, "kavri_4LightIndices1") \
    X(MotionVectorsParams, "kavri_MotionVectorsParams")

// The four WorldToShadow entries must stay together and in order at 6 to 9, because the array name
// kavri_WorldToShadow stands for index 6 with four elements. The aliases also rely on the
// positions of the camera, projector, clip and light matrices.
#define KAVRI_BUILTIN_MATRIX_PARAMS(X) \
    X(GlMatrixProjection, "glstate_matrix_projection") \
    X(MatrixV, "kavri_MatrixV") \
    X(MatrixInvV, "kavri_MatrixInvV") \
    X(MatrixVP, "kavri_MatrixVP") \
    X(WorldToCamera, "kavri_WorldToCamera") \
    X(CameraToWorld, "kavri_CameraToWorld") \
    X(WorldToShadow0, "kavri_WorldToShadow0") \
    X(WorldToShadow1, "kavri_WorldToShadow1") \
    X(WorldToShadow2, "kavri_WorldToShadow2") \
    X(WorldToShadow3, "kavri_WorldToShadow3") \
    X(LightmapMatrix, "kavri_LightmapMatrix") \
    X(Projector, "kavri_Projector") \
    X(ProjectorDistance, "kavri_ProjectorDistance") \
    X(ProjectorClip, "kavri_ProjectorClip") \
    X(GUIClipTextureMatrix, "kavri_GUIClipTextureMatrix") \
    X(WorldToLight, "kavri_WorldToLight") \
    X(CameraProjection, "kavri_CameraProjection") \
    X(CameraInvProjection, "kavri_CameraInvProjection") \
    X(ProbeVolumeWorldToObject, "kavri_ProbeVolumeWorldToObject") \
    X(MatrixPreviousM, "kavri_MatrixPreviousM") \
    X(MatrixPreviousVP, "kavri_MatrixPreviousVP") \
    X(MatrixNonJitteredVP, "kavri_MatrixNonJitteredVP")

// Textures have no alias table, so each spelling is an entry with its own index: "gray" is 3 and
// "grey" is 4, "lightmap" is 9 and "kavri_Lightmap" is 10. Code that treats two spellings alike
// has to handle both values.
#define KAVRI_BUILTIN_TEXTURE_PARAMS(X) \
    X(White, "white") \
    X(Black, "black") \
    X(Red, "red") \
    X(Gray, "gray") \
    X(Grey, "grey") \
    X(GrayscaleRamp, "grayscaleRamp") \
    X(GreyscaleRamp, "greyscaleRamp") \
    X(Bump, "bump") \
    X(BlackCube, "blackCube") \
    X(LegacyLightmap, "lightmap") \
    X(Lightmap, "kavri_Lightmap") \
    X(LightmapInd, "kavri_LightmapInd") \
    X(ShadowMask, "kavri_ShadowMask") \
    X(DynamicLightmap, "kavri_DynamicLightmap") \
    X(DynamicDirectionality, "kavri_DynamicDirectionality") \
    X(DynamicNormal, "kavri_DynamicNormal") \
    X(DitherMaskLOD, "_DitherMaskLOD") \
    X(DitherMaskLOD2D, "_DitherMaskLOD2D") \
    X(RandomRotation16, "kavri_RandomRotation16") \
    X(NHxRoughness, "kavri_NHxRoughness") \
    X(SpecCube0, "kavri_SpecCube0") \
    X(SpecCube1, "kavri_SpecCube1") \
    X(ProbeVolumeSH, "kavri_ProbeVolumeSH")

// Values run from 0 for kShaderVecLightColor0 to 116 for kShaderVecMotionVectorsParams, so the
// last enumerator equals the number of entries and serves as the upper bound in range checks.
enum BuiltinShaderVectorParam : int32_t
{
// Pasting the prefix on also makes entries that begin with a digit usable: 4LightPosX0 is no
// identifier by itself, but kShaderVec4LightPosX0 is.
#define KAVRI_ENUM_ENTRY(identifier, text) kShaderVec##identifier,
    // Each expanded entry brings its own comma, so the count can follow directly.
    KAVRI_BUILTIN_VECTOR_PARAMS(KAVRI_ENUM_ENTRY)
    kShaderVecBuiltinCount
};
#undef KAVRI_ENUM_ENTRY
// Numbering starts again at 0, so a matrix and a vector can share a number: 6 is WorldToShadow0
// here and LightColor6 among the vectors. An index means something only together with its kind.
enum BuiltinShaderMatrixParam : int32_t
{
// The macro has to be undefined between the enums, because each gives it a different prefix and a
// macro cannot be redefined with another body.
#define KAVRI_ENUM_ENTRY(identifier, text) kShaderMat##identifier,
    KAVRI_BUILTIN_MATRIX_PARAMS(KAVRI_ENUM_ENTRY)
#undef KAVRI_ENUM_ENTRY
    kShaderMatBuiltinCount
};
// Ends at 22 with kShaderTexProbeVolumeSH, which makes the count 23.
enum BuiltinShaderTextureParam : int32_t
{
#define KAVRI_ENUM_ENTRY(identifier, text) kShaderTex##identifier,
    KAVRI_BUILTIN_TEXTURE_PARAMS(KAVRI_ENUM_ENTRY)
#undef KAVRI_ENUM_ENTRY
    kShaderTexBuiltinCount
};
// Stops the build when an entry is added or removed, as a reminder to check the plain indices in
// the source file. Swapping two entries leaves the counts as they are and passes unnoticed.
static_assert(kShaderVecBuiltinCount == 117 && kShaderMatBuiltinCount == 22 && kShaderTexBuiltinCount == 23, "built-in parameter counts");

// The per-draw matrices that program parameters bind to fixed slots.
enum BuiltinMatrixSlot : int32_t
{
    // The two object matrices exist only as slots. They are not in the matrix list, so
    // GetBuiltinMatrixParamIndex does not find kavri_ObjectToWorld but GetBuiltinMatrixSlot does.
    kBuiltinMatrixSlotObjectToWorld = 0,
    kBuiltinMatrixSlotWorldToObject = 1,
    // From here on the matrices are also in the matrix list, under other numbers: MatrixV is
    // parameter 1 and slot 2.
    kBuiltinMatrixSlotMatrixV = 2,
    kBuiltinMatrixSlotMatrixInvV = 3,
    // Found under the text glstate_matrix_projection, which is matrix parameter 0 but slot 4.
    kBuiltinMatrixSlotProjection = 4,
    kBuiltinMatrixSlotMatrixVP = 5,
    // Written by hand, so a new slot must raise it to one more than the highest slot.
    kBuiltinMatrixSlotCount = 6,
};

// Binary searches of the sorted name tables (aliases and array names included); on a match the
// index is written when outIndex is not null.
bool GetBuiltinVectorParamIndex(const char* name, int* outIndex);
// "kavri_WorldToShadow", "kavri_WorldToShadow0" and "_World2Shadow" all give 6, so the index does
// not tell which spelling the shader used.
bool GetBuiltinMatrixParamIndex(const char* name, int* outIndex);
bool GetBuiltinTextureParamIndex(const char* name, int* outIndex);
// The result is a BuiltinMatrixSlot and must not be passed to the functions that take a matrix
// parameter index.
bool GetBuiltinMatrixSlot(const char* name, int* outIndex);
// The table name of an index; "<noninit>" out of range.
const char* GetBuiltinVectorParamName(unsigned index);
// Returns the list's own text, not the name that was searched for: after a lookup of
// "_World2Shadow" gave 6, this returns "kavri_WorldToShadow0".
const char* GetBuiltinMatrixParamName(unsigned index);
// The three name functions return string literals, which stay valid after cleanup.
const char* GetBuiltinTextureParamName(unsigned index);
// Element count stored at an index: the first element of a built-in array reports the whole
// array's count, every other index 1 (0 out of range).
uint16_t GetBuiltinVectorParamArraySize(int index);
// Gives 4 for index 6 and 1 for 7 to 9. It reads the tables built at start-up, so before
// initialization even a valid index gives 0.
uint16_t GetBuiltinMatrixParamArraySize(int index);

// Must finish before any other thread looks up a name; a second call without a cleanup in between
// does nothing.
void InitializeBuiltinShaderParamNames();
// No lookup may be running on another thread, because the tables it reads are freed here.
void CleanupBuiltinShaderParamNames();
