// The static type record of every engine class, filled when the class registers. Classes whose
// code is not in the build yet are registered from the class table as records without a factory.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/TypeRecord.h"

class TypeRegistry;

// The built-in value types (message parameter types).
extern TypeRecord kTypeRecordInt;
extern TypeRecord kTypeRecordBool;
extern TypeRecord kTypeRecordFloat;
extern TypeRecord kTypeRecordMonoObject;
extern TypeRecord kTypeRecordCollision;
extern TypeRecord kTypeRecordVector3f;
extern TypeRecord kTypeRecordRootMotionData;
extern TypeRecord kTypeRecordCollision2D;
extern TypeRecord kTypeRecordAudioMixerLiveUpdateFloat;
extern TypeRecord kTypeRecordAudioMixerLiveUpdateBool;
extern TypeRecord kTypeRecordPolygon2D;
extern TypeRecord kTypeRecordVoid;

// Engine classes (Object itself is in BaseObject.h).
extern TypeRecord kTypeRecordGameManager;
extern TypeRecord kTypeRecordEditorExtension;
extern TypeRecord kTypeRecordRenderPassAttachment;
extern TypeRecord kTypeRecordLevelGameManager;
extern TypeRecord kTypeRecordGlobalGameManager;
extern TypeRecord kTypeRecordGameObject;
extern TypeRecord kTypeRecordComponent;
extern TypeRecord kTypeRecordNamedObject;
extern TypeRecord kTypeRecordOcclusionCullingSettings;
extern TypeRecord kTypeRecordRenderSettings;
extern TypeRecord kTypeRecordLightmapSettings;
extern TypeRecord kTypeRecordNavMeshSettings;
extern TypeRecord kTypeRecordTimeManager;
extern TypeRecord kTypeRecordAudioManager;
extern TypeRecord kTypeRecordInputManager;
extern TypeRecord kTypeRecordPhysics2DSettings;
extern TypeRecord kTypeRecordGraphicsSettings;
extern TypeRecord kTypeRecordQualitySettings;
extern TypeRecord kTypeRecordPhysicsManager;
extern TypeRecord kTypeRecordTagManager;
extern TypeRecord kTypeRecordScriptMapper;
extern TypeRecord kTypeRecordDelayedCallManager;
extern TypeRecord kTypeRecordMonoManager;
extern TypeRecord kTypeRecordNavMeshProjectSettings;
extern TypeRecord kTypeRecordPlayerSettings;
extern TypeRecord kTypeRecordBuildSettings;
extern TypeRecord kTypeRecordResourceManager;
extern TypeRecord kTypeRecordNetworkManager;
extern TypeRecord kTypeRecordMasterServerInterface;
extern TypeRecord kTypeRecordClusterInputManager;
extern TypeRecord kTypeRecordRuntimeInitializeOnLoadManager;
extern TypeRecord kTypeRecordCloudWebServicesManager;
extern TypeRecord kTypeRecordKavriAnalyticsManager;
extern TypeRecord kTypeRecordCrashReportManager;
extern TypeRecord kTypeRecordPerformanceReportingManager;
extern TypeRecord kTypeRecordKavriConnectSettings;
extern TypeRecord kTypeRecordTransform;
extern TypeRecord kTypeRecordBehaviour;
extern TypeRecord kTypeRecordParticleAnimator;
extern TypeRecord kTypeRecordRenderer;
extern TypeRecord kTypeRecordMeshFilter;
extern TypeRecord kTypeRecordOcclusionPortal;
extern TypeRecord kTypeRecordRigidbody2D;
extern TypeRecord kTypeRecordRigidbody;
extern TypeRecord kTypeRecordCollider;
extern TypeRecord kTypeRecordJoint;
extern TypeRecord kTypeRecordWorldParticleCollider;
extern TypeRecord kTypeRecordParticleEmitter;
extern TypeRecord kTypeRecordTextMesh;
extern TypeRecord kTypeRecordOcclusionArea;
extern TypeRecord kTypeRecordTree;
extern TypeRecord kTypeRecordParticleSystem;
extern TypeRecord kTypeRecordLODGroup;
extern TypeRecord kTypeRecordCanvasRenderer;
extern TypeRecord kTypeRecordMaterial;
extern TypeRecord kTypeRecordTexture;
extern TypeRecord kTypeRecordMesh;
extern TypeRecord kTypeRecordShader;
extern TypeRecord kTypeRecordTextAsset;
extern TypeRecord kTypeRecordPhysicsMaterial2D;
extern TypeRecord kTypeRecordComputeShader;
extern TypeRecord kTypeRecordAvatar;
extern TypeRecord kTypeRecordRuntimeAnimatorController;
extern TypeRecord kTypeRecordFlare;
extern TypeRecord kTypeRecordFont;
extern TypeRecord kTypeRecordPhysicMaterial;
extern TypeRecord kTypeRecordAssetBundle;
extern TypeRecord kTypeRecordPreloadData;
extern TypeRecord kTypeRecordTerrainData;
extern TypeRecord kTypeRecordSubstanceArchive;
extern TypeRecord kTypeRecordShaderVariantCollection;
extern TypeRecord kTypeRecordMotion;
extern TypeRecord kTypeRecordSprite;
extern TypeRecord kTypeRecordBillboardAsset;
extern TypeRecord kTypeRecordSpeedTreeWindAsset;
extern TypeRecord kTypeRecordNavMeshData;
extern TypeRecord kTypeRecordAudioMixer;
extern TypeRecord kTypeRecordLightProbes;
extern TypeRecord kTypeRecordSampleClip;
extern TypeRecord kTypeRecordAudioMixerSnapshot;
extern TypeRecord kTypeRecordAudioMixerGroup;
extern TypeRecord kTypeRecordAssetBundleManifest;
extern TypeRecord kTypeRecordAvatarMask;
extern TypeRecord kTypeRecordVideoClip;
extern TypeRecord kTypeRecordOcclusionCullingData;
extern TypeRecord kTypeRecordSpriteAtlas;
extern TypeRecord kTypeRecordRectTransform;
extern TypeRecord kTypeRecordCamera;
extern TypeRecord kTypeRecordSkybox;
extern TypeRecord kTypeRecordCollider2D;
extern TypeRecord kTypeRecordConstantForce;
extern TypeRecord kTypeRecordGUILayer;
extern TypeRecord kTypeRecordAnimator;
extern TypeRecord kTypeRecordLight;
extern TypeRecord kTypeRecordAnimation;
extern TypeRecord kTypeRecordMonoBehaviour;
extern TypeRecord kTypeRecordProjector;
extern TypeRecord kTypeRecordHalo;
extern TypeRecord kTypeRecordLensFlare;
extern TypeRecord kTypeRecordFlareLayer;
extern TypeRecord kTypeRecordHaloLayer;
extern TypeRecord kTypeRecordGUIElement;
extern TypeRecord kTypeRecordNetworkView;
extern TypeRecord kTypeRecordAudioReverbZone;
extern TypeRecord kTypeRecordAudioBehaviour;
extern TypeRecord kTypeRecordAudioFilter;
extern TypeRecord kTypeRecordWindZone;
extern TypeRecord kTypeRecordCloth;
extern TypeRecord kTypeRecordOffMeshLink;
extern TypeRecord kTypeRecordNavMeshAgent;
extern TypeRecord kTypeRecordNavMeshObstacle;
extern TypeRecord kTypeRecordSortingGroup;
extern TypeRecord kTypeRecordReflectionProbe;
extern TypeRecord kTypeRecordTerrain;
extern TypeRecord kTypeRecordLightProbeGroup;
extern TypeRecord kTypeRecordCanvas;
extern TypeRecord kTypeRecordCanvasGroup;
extern TypeRecord kTypeRecordJoint2D;
extern TypeRecord kTypeRecordPhysicsUpdateBehaviour2D;
extern TypeRecord kTypeRecordEffector2D;
extern TypeRecord kTypeRecordLightProbeProxyVolume;
extern TypeRecord kTypeRecordPlayableDirector;
extern TypeRecord kTypeRecordVideoPlayer;
extern TypeRecord kTypeRecordGridLayout;
extern TypeRecord kTypeRecordMeshRenderer;
extern TypeRecord kTypeRecordParticleRenderer;
extern TypeRecord kTypeRecordTrailRenderer;
extern TypeRecord kTypeRecordLineRenderer;
extern TypeRecord kTypeRecordSkinnedMeshRenderer;
extern TypeRecord kTypeRecordParticleSystemRenderer;
extern TypeRecord kTypeRecordSpriteRenderer;
extern TypeRecord kTypeRecordBillboardRenderer;
extern TypeRecord kTypeRecordSpriteMask;
extern TypeRecord kTypeRecordTilemapRenderer;
extern TypeRecord kTypeRecordMeshCollider;
extern TypeRecord kTypeRecordBoxCollider;
extern TypeRecord kTypeRecordSphereCollider;
extern TypeRecord kTypeRecordCapsuleCollider;
extern TypeRecord kTypeRecordCharacterController;
extern TypeRecord kTypeRecordWheelCollider;
extern TypeRecord kTypeRecordTerrainCollider;
extern TypeRecord kTypeRecordHingeJoint;
extern TypeRecord kTypeRecordFixedJoint;
extern TypeRecord kTypeRecordCharacterJoint;
extern TypeRecord kTypeRecordSpringJoint;
extern TypeRecord kTypeRecordConfigurableJoint;
extern TypeRecord kTypeRecordEllipsoidParticleEmitter;
extern TypeRecord kTypeRecordMeshParticleEmitter;
extern TypeRecord kTypeRecordProceduralMaterial;
extern TypeRecord kTypeRecordTexture2D;
extern TypeRecord kTypeRecordRenderTexture;
extern TypeRecord kTypeRecordTexture3D;
extern TypeRecord kTypeRecordSparseTexture;
extern TypeRecord kTypeRecordProceduralTexture;
extern TypeRecord kTypeRecordTexture2DArray;
extern TypeRecord kTypeRecordCubemapArray;
extern TypeRecord kTypeRecordBaseVideoTexture;
extern TypeRecord kTypeRecordLowerResBlitTexture;
extern TypeRecord kTypeRecordCGProgram;
extern TypeRecord kTypeRecordMonoScript;
extern TypeRecord kTypeRecordAnimatorController;
extern TypeRecord kTypeRecordAnimatorOverrideController;
extern TypeRecord kTypeRecordAnimationClip;
extern TypeRecord kTypeRecordAudioClip;
extern TypeRecord kTypeRecordCircleCollider2D;
extern TypeRecord kTypeRecordPolygonCollider2D;
extern TypeRecord kTypeRecordBoxCollider2D;
extern TypeRecord kTypeRecordCompositeCollider2D;
extern TypeRecord kTypeRecordEdgeCollider2D;
extern TypeRecord kTypeRecordCapsuleCollider2D;
extern TypeRecord kTypeRecordTilemapCollider2D;
extern TypeRecord kTypeRecordGUITexture;
extern TypeRecord kTypeRecordGUIText;
extern TypeRecord kTypeRecordAudioListener;
extern TypeRecord kTypeRecordAudioSource;
extern TypeRecord kTypeRecordAudioReverbFilter;
extern TypeRecord kTypeRecordAudioHighPassFilter;
extern TypeRecord kTypeRecordAudioChorusFilter;
extern TypeRecord kTypeRecordAudioEchoFilter;
extern TypeRecord kTypeRecordAudioLowPassFilter;
extern TypeRecord kTypeRecordAudioDistortionFilter;
extern TypeRecord kTypeRecordAnchoredJoint2D;
extern TypeRecord kTypeRecordRelativeJoint2D;
extern TypeRecord kTypeRecordTargetJoint2D;
extern TypeRecord kTypeRecordConstantForce2D;
extern TypeRecord kTypeRecordAreaEffector2D;
extern TypeRecord kTypeRecordPointEffector2D;
extern TypeRecord kTypeRecordPlatformEffector2D;
extern TypeRecord kTypeRecordSurfaceEffector2D;
extern TypeRecord kTypeRecordBuoyancyEffector2D;
extern TypeRecord kTypeRecordGrid;
extern TypeRecord kTypeRecordTilemap;
extern TypeRecord kTypeRecordCubemap;
extern TypeRecord kTypeRecordCustomRenderTexture;
extern TypeRecord kTypeRecordMovieTexture;
extern TypeRecord kTypeRecordWebCamTexture;
extern TypeRecord kTypeRecordSpringJoint2D;
extern TypeRecord kTypeRecordDistanceJoint2D;
extern TypeRecord kTypeRecordHingeJoint2D;
extern TypeRecord kTypeRecordSliderJoint2D;
extern TypeRecord kTypeRecordWheelJoint2D;
extern TypeRecord kTypeRecordFixedJoint2D;
extern TypeRecord kTypeRecordFrictionJoint2D;

// The factory of a class made with only its memory label (allocated under that label).
template<class T>
Object* ProduceEngineObject(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(T, label)(label);
}

// Installs the functions of a class whose code exists, before RegisterCoreClasses runs (static
// initialisers call it). False when the record is not one of the engine classes.
bool SetEngineClassFunctions(TypeRecord& record, ObjectFactoryFunction factory, int32_t size,
    TypeCallbackFunction initializeClass = nullptr, TypeCallbackFunction postInitializeClass = nullptr,
    TypeCallbackFunction cleanupClass = nullptr);

// For a class whose code and whose class-level callbacks live in two areas: each side installs
// its own part and leaves the other's as it is.
bool SetEngineClassFactory(TypeRecord& record, ObjectFactoryFunction factory, int32_t size, TypeCallbackFunction initializeClass = nullptr);
bool SetEngineClassPostInitializeAndCleanup(TypeRecord& record, TypeCallbackFunction postInitializeClass, TypeCallbackFunction cleanupClass);

void RegisterBuiltinValueTypes(TypeRegistry& registry);
// The value types, then the core classes in their fixed order, then the module classes.
void RegisterCoreClasses(TypeRegistry& registry);
void RegisterCoreClasses();
// The classes of the engine modules.
void RegisterModuleClasses(TypeRegistry& registry);
