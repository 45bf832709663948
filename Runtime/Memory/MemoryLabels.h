// Memory labels: what each heap block is for. The label picks the allocator, names the memory in
// statistics and reports, and must be given again when the block is freed.
#pragma once

#include <cstdint>

// Tags each allocation with a small integer held in its own type, so a plain size or alignment
// does not convert to a label by accident. The memory manager uses a built-in identifier directly
// as an index into its label table, and subtracts the first custom identifier from a run-time one
// to find its slot. Temp labels branch off earlier and have their own allocation, reallocation and
// free paths. The constants, the count and the name table therefore have to change together.
struct MemLabel
{
    // Signed, but the manager's table lookups cast it to unsigned, so one comparison rejects both
    // ends: -1 becomes 4294967295, which is not below 144. In the label table's effective-label
    // field, 0 means that no other label is substituted.
    int32_t identifier;

    constexpr bool operator==(const MemLabel& other) const { return identifier == other.identifier; }
    constexpr bool operator!=(const MemLabel& other) const { return identifier != other.identifier; }
};

// Built-in labels 0..143 (index into the label name table); 144 and up are created at run time.
inline constexpr MemLabel kMemTempLabels{0};
// Served from the calling thread's temp stack. When that stack is absent or cannot supply the
// block, the manager allocates under kMemTempOverflow instead. The caller still frees with this
// label: a pointer the stack does not accept is passed on to the overflow label's allocator.
inline constexpr MemLabel kMemTempAlloc{1};
// Has its own thread-safe linear allocator in both allocator modes. The main thread's temp stack
// is given this label for its overflow, other threads' stacks get kMemTempOverflow.
inline constexpr MemLabel kMemTempJobAlloc{2};
// Keeps the default allocator in the label table. A failed reallocation under another temp label
// is retried once with this one, and a failure here ends the chain with a null result.
inline constexpr MemLabel kMemTempOverflow{3};
inline constexpr MemLabel kMemTempBackgroundJobAlloc{4};
inline constexpr MemLabel kMemRegularLabels{5};
// Also returned when an allocator is registered while every custom slot is taken, so such a
// caller's blocks come from the default allocator.
inline constexpr MemLabel kMemDefault{6};
inline constexpr MemLabel kMemPermanent{7};
inline constexpr MemLabel kMemLog{8};
inline constexpr MemLabel kMemNewDelete{9};
inline constexpr MemLabel kMemMallocFree{10};
// Outside system-allocator mode this goes straight to the default heap for other threads, with no
// bucket tried first. It is also the effective label of those on the default thread-split
// allocator.
inline constexpr MemLabel kMemThread{11};
inline constexpr MemLabel kMemPVS{12};
inline constexpr MemLabel kMemManager{13};
inline constexpr MemLabel kMemDynamicGeometry{14};
inline constexpr MemLabel kMemVertexData{15};
inline constexpr MemLabel kMemImmediateGeometry{16};
inline constexpr MemLabel kMemGeometry{17};
inline constexpr MemLabel kMemBatchedGeometry{18};
inline constexpr MemLabel kMemParticles{19};
inline constexpr MemLabel kMemTexture{20};
inline constexpr MemLabel kMemShader{21};
inline constexpr MemLabel kMemMaterial{22};
inline constexpr MemLabel kMemTextureCache{23};
inline constexpr MemLabel kMemGfxDevice{24};
// Goes directly to the graphics heap for other threads unless system-allocator mode is on. The
// geometry, vertex data and texture labels name it as their effective label.
inline constexpr MemLabel kMemGfxThread{25};
inline constexpr MemLabel kMemAnimation{26};
inline constexpr MemLabel kMemAudio{27};
inline constexpr MemLabel kMemAudioData{28};
inline constexpr MemLabel kMemAudioProcessing{29};
inline constexpr MemLabel kMemAudioTemp{30};
inline constexpr MemLabel kMemFMOD{31};
inline constexpr MemLabel kMemFMODStream{32};
inline constexpr MemLabel kMemFMODSample{33};
inline constexpr MemLabel kMemFMODExtraDSP{34};
inline constexpr MemLabel kMemFont{35};
inline constexpr MemLabel kMemPhysics{36};
inline constexpr MemLabel kMemPhysics2D{37};
inline constexpr MemLabel kMemSerialization{38};
inline constexpr MemLabel kMemInput{39};
inline constexpr MemLabel kMemIO{40};
inline constexpr MemLabel kMemIO2{41};
inline constexpr MemLabel kMemThreadStack{42};
inline constexpr MemLabel kMemJobScheduler{43};
inline constexpr MemLabel kMemTextAsset{44};
inline constexpr MemLabel kMemGarbageCollector{45};
inline constexpr MemLabel kMemGLib{46};
inline constexpr MemLabel kMemGLibImage{47};
inline constexpr MemLabel kMemMono{48};
inline constexpr MemLabel kMemMonoCode{49};
inline constexpr MemLabel kMemScriptingNativeRuntime{50};
inline constexpr MemLabel kMemBaseObject{51};
inline constexpr MemLabel kMemResource{52};
inline constexpr MemLabel kMemRenderer{53};
inline constexpr MemLabel kMemTransform{54};
inline constexpr MemLabel kMemFile{55};
inline constexpr MemLabel kMemNetwork{56};
inline constexpr MemLabel kMemWebCam{57};
inline constexpr MemLabel kMemProfiler{58};
inline constexpr MemLabel kMemMemoryProfiler{59};
inline constexpr MemLabel kMemMemoryProfilerString{60};
inline constexpr MemLabel kMemCulling{61};
inline constexpr MemLabel kMemSkinning{62};
inline constexpr MemLabel kMemTerrain{63};
inline constexpr MemLabel kMemTerrainPhysics{64};
inline constexpr MemLabel kMemWind{65};
inline constexpr MemLabel kMemShadow{66};
inline constexpr MemLabel kMemSTL{67};
inline constexpr MemLabel kMemString{68};
inline constexpr MemLabel kMemStaticString{69};
inline constexpr MemLabel kMemDynamicArray{70};
inline constexpr MemLabel kMemHashMap{71};
inline constexpr MemLabel kMemUTF16String{72};
inline constexpr MemLabel kMemUtility{73};
inline constexpr MemLabel kMemCurl{74};
inline constexpr MemLabel kMemPoolAlloc{75};
inline constexpr MemLabel kMemAI{76};
inline constexpr MemLabel kMemTypeTree{77};
inline constexpr MemLabel kMemScriptManager{78};
inline constexpr MemLabel kMemSubstance{79};
inline constexpr MemLabel kMemSprites{80};
inline constexpr MemLabel kMemSpriteAtlas{81};
inline constexpr MemLabel kMemGI{82};
inline constexpr MemLabel kMemKnet{83};
inline constexpr MemLabel kMemClusterRenderer{84};
inline constexpr MemLabel kMemClusterInput{85};
inline constexpr MemLabel kMemDirector{86};
inline constexpr MemLabel kMemGPUMemory{87};
inline constexpr MemLabel kMemCloudService{88};
inline constexpr MemLabel kMemWebRequest{89};
inline constexpr MemLabel kMemVR{90};
inline constexpr MemLabel kMemAR{91};
inline constexpr MemLabel kMemSceneManager{92};
inline constexpr MemLabel kMemVideo{93};
inline constexpr MemLabel kMemLazyScriptCache{94};
inline constexpr MemLabel kMemTilemap{95};
inline constexpr MemLabel kMemSpeech{96};
inline constexpr MemLabel kMemSceneLoad{97};
inline constexpr MemLabel kMemManagedAttributeManager{98};
inline constexpr MemLabel kMemiOSReplayKit{99};
inline constexpr MemLabel kMemNativeArray{100};
inline constexpr MemLabel kMemScreenCapture{101};
inline constexpr MemLabel kMemCamera{102};
inline constexpr MemLabel kMemTest{103};
inline constexpr MemLabel kMemEditorGui{104};
inline constexpr MemLabel kMemEditorUtility{105};
inline constexpr MemLabel kMemVersionControl{106};
inline constexpr MemLabel kMemUndoBuffer{107};
inline constexpr MemLabel kMemUndo{108};
inline constexpr MemLabel kMemAssetDatabase{109};
inline constexpr MemLabel kMemAssetUsage{110};
inline constexpr MemLabel kMemStreamingManager{111};
inline constexpr MemLabel kMemPreviewImage{112};
inline constexpr MemLabel kMemAssetImporter{113};
inline constexpr MemLabel kMemRestService{114};
inline constexpr MemLabel kMemFBXImporter{115};
inline constexpr MemLabel kMemEditorGi{116};
inline constexpr MemLabel kMemYaml{117};
inline constexpr MemLabel kMemReserved118{118};
inline constexpr MemLabel kMemKavriConnect{119};
inline constexpr MemLabel kMemWebViewCallback{120};
inline constexpr MemLabel kMemZorvak{121};
inline constexpr MemLabel kMemDorrik{122};
inline constexpr MemLabel kMemDrivenProperties{123};
inline constexpr MemLabel kMemTrevolink{124};
inline constexpr MemLabel kMemWebSocketClient{125};
// Stays on the fallback heap in both allocator modes, even after set-up has moved the other labels
// off it.
inline constexpr MemLabel kMemBootstrap{126};
inline constexpr MemLabel kMemPSP2GXMBuffers{127};
inline constexpr MemLabel kMemPSP2GXMVertexData{128};
inline constexpr MemLabel kMemPS4ShaderUcode{129};
inline constexpr MemLabel kMemTLS{130};
inline constexpr MemLabel kMemXboxOneGpuOnionMemory{131};
inline constexpr MemLabel kMemXboxOneGpuGarlicMemory{132};
inline constexpr MemLabel kMemWiiUMP4{133};
inline constexpr MemLabel kMemCafeOSDynLoad{134};
inline constexpr MemLabel kMemInvalidAlloc{135};
inline constexpr MemLabel kMemSketchUp{136};
inline constexpr MemLabel kMemSpatialMapping{137};
inline constexpr MemLabel kMemGestureRecognition{138};
inline constexpr MemLabel kMemHolographicPersistence{139};
inline constexpr MemLabel kMemHolographicSharing{140};
inline constexpr MemLabel kMemHolographicAnchors{141};
inline constexpr MemLabel kMemAssetReference{142};
inline constexpr MemLabel kMemCachingManager{143};

// Sizes the tables indexed by identifier, so it must be the last built-in identifier plus one: 143
// + 1 = 144.
inline constexpr int32_t kMemLabelCount = 144;
// Custom slot i has label 144 + i, so slot 3 is label 147. Must equal the count, or custom labels
// would overlap the built-in ones or leave a gap.
inline constexpr int32_t kMemFirstCustomLabel = 144;
// Labels 0..4 are temp labels: served by per-thread or per-job scratch allocators.
inline constexpr int32_t kMemLastTempLabel = 4;

// Tests the upper bound alone: 4 is temp and 5 is not, while a negative identifier also passes.
inline constexpr bool IsTempLabel(MemLabel label) { return label.identifier <= kMemLastTempLabel; }

// The label's name: its table entry, "Custom" for labels created at run time.
const char* GetMemLabelName(MemLabel label);
