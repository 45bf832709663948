// The engine class table: name, persistent id, base, abstract flag, namespace and attributes of
// every class, the record storage, and the registration of value types, core and module classes.
#include "Runtime/Objects/EngineClassRecords.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstring>

// Records of the value types, which have no row in the class table and are registered by
// RegisterBuiltinValueTypes. They stand here in the order of their ids, from 100000 for int to
// 100011 for void. The class setters look only at the table, so they return false for these
// records.
TypeRecord kTypeRecordInt;
TypeRecord kTypeRecordBool;
TypeRecord kTypeRecordFloat;
TypeRecord kTypeRecordMonoObject;
TypeRecord kTypeRecordCollision;
TypeRecord kTypeRecordVector3f;
TypeRecord kTypeRecordRootMotionData;
TypeRecord kTypeRecordCollision2D;
TypeRecord kTypeRecordAudioMixerLiveUpdateFloat;
TypeRecord kTypeRecordAudioMixerLiveUpdateBool;
TypeRecord kTypeRecordPolygon2D;
TypeRecord kTypeRecordVoid;
// The class records from here on run level by level down the tree, grouped by base and sorted by
// persistent id inside a group. These three derive directly from Object: ids 9, 18 and 1571458007.
// The order has no effect on registration, which follows the table, but keeping it makes a class
// easy to find.
TypeRecord kTypeRecordGameManager;
TypeRecord kTypeRecordEditorExtension;
// Unlike its two neighbours it is not abstract, and no class in the table derives from it.
TypeRecord kTypeRecordRenderPassAttachment;
// The two branches of GameManager. Both are abstract and carry a factory that yields null, so a
// manager class has to derive from one of them to be created.
TypeRecord kTypeRecordLevelGameManager;
TypeRecord kTypeRecordGlobalGameManager;
// The three children of EditorExtension, with ids 1, 2 and 130. Most of the tree hangs below
// Component and NamedObject.
TypeRecord kTypeRecordGameObject;
// Marked as not abstract although many classes derive from it. It is also the type whose presence
// the delayed call tests use to decide whether the core classes still have to be registered, so it
// must stay a core entry.
TypeRecord kTypeRecordComponent;
TypeRecord kTypeRecordNamedObject;
// Children of LevelGameManager. RenderSettings and LightmapSettings are core entries; the other
// two belong to the module part of the table and are registered later.
TypeRecord kTypeRecordOcclusionCullingSettings;
TypeRecord kTypeRecordRenderSettings;
TypeRecord kTypeRecordLightmapSettings;
TypeRecord kTypeRecordNavMeshSettings;
// Children of GlobalGameManager, ids 5 to 310. Fourteen of them are core and ten are module
// classes, so the group is split in the table even though it stands together here. TagManager,
// ResourceManager and NetworkManager also carry the attribute that excludes them from the
// reference scan.
TypeRecord kTypeRecordTimeManager;
TypeRecord kTypeRecordAudioManager;
TypeRecord kTypeRecordInputManager;
TypeRecord kTypeRecordPhysics2DSettings;
TypeRecord kTypeRecordGraphicsSettings;
TypeRecord kTypeRecordQualitySettings;
TypeRecord kTypeRecordPhysicsManager;
TypeRecord kTypeRecordTagManager;
TypeRecord kTypeRecordScriptMapper;
// Persistent id 98. The base chain is GlobalGameManager, GameManager, Object, which is what makes
// IsDerivedFrom(GlobalGameManager) hold once the record is registered.
TypeRecord kTypeRecordDelayedCallManager;
TypeRecord kTypeRecordMonoManager;
TypeRecord kTypeRecordNavMeshProjectSettings;
TypeRecord kTypeRecordPlayerSettings;
TypeRecord kTypeRecordBuildSettings;
TypeRecord kTypeRecordResourceManager;
TypeRecord kTypeRecordNetworkManager;
TypeRecord kTypeRecordMasterServerInterface;
TypeRecord kTypeRecordClusterInputManager;
TypeRecord kTypeRecordRuntimeInitializeOnLoadManager;
TypeRecord kTypeRecordCloudWebServicesManager;
TypeRecord kTypeRecordKavriAnalyticsManager;
TypeRecord kTypeRecordCrashReportManager;
TypeRecord kTypeRecordPerformanceReportingManager;
TypeRecord kTypeRecordKavriConnectSettings;
// Children of Component, ids 4 to 222. Behaviour, Renderer, Collider, Joint and ParticleEmitter
// are abstract and open groups of their own further down; Transform is a concrete class that also
// serves as a base.
TypeRecord kTypeRecordTransform;
// Base of the largest group below. It is abstract, yet its row has a factory, so code that checks
// only for a non-null factory must still expect a null object from it.
TypeRecord kTypeRecordBehaviour;
TypeRecord kTypeRecordParticleAnimator;
TypeRecord kTypeRecordRenderer;
TypeRecord kTypeRecordMeshFilter;
TypeRecord kTypeRecordOcclusionPortal;
TypeRecord kTypeRecordRigidbody2D;
TypeRecord kTypeRecordRigidbody;
// Abstract like Behaviour, but its row starts with a null factory instead of the one that yields
// null. A caller therefore has to handle both forms of abstract class.
TypeRecord kTypeRecordCollider;
TypeRecord kTypeRecordJoint;
TypeRecord kTypeRecordWorldParticleCollider;
TypeRecord kTypeRecordParticleEmitter;
TypeRecord kTypeRecordTextMesh;
TypeRecord kTypeRecordOcclusionArea;
TypeRecord kTypeRecordTree;
TypeRecord kTypeRecordParticleSystem;
TypeRecord kTypeRecordLODGroup;
TypeRecord kTypeRecordCanvasRenderer;
// Children of NamedObject, ids 21 to 687078895. Texture, RuntimeAnimatorController and Motion are
// abstract. Texture, Mesh, AssetBundle and PreloadData are excluded from the reference scan; the
// rest of this group is not.
TypeRecord kTypeRecordMaterial;
// The only abstract core class whose row has no factory at all. The other abstract core classes
// use ProduceNothing.
TypeRecord kTypeRecordTexture;
TypeRecord kTypeRecordMesh;
TypeRecord kTypeRecordShader;
TypeRecord kTypeRecordTextAsset;
TypeRecord kTypeRecordPhysicsMaterial2D;
TypeRecord kTypeRecordComputeShader;
TypeRecord kTypeRecordAvatar;
TypeRecord kTypeRecordRuntimeAnimatorController;
TypeRecord kTypeRecordFlare;
TypeRecord kTypeRecordFont;
TypeRecord kTypeRecordPhysicMaterial;
// First row of the table, and so the first class registered. Its base NamedObject comes many rows
// later, which shows that a base need not be registered before the classes that name it.
TypeRecord kTypeRecordAssetBundle;
TypeRecord kTypeRecordPreloadData;
TypeRecord kTypeRecordTerrainData;
TypeRecord kTypeRecordSubstanceArchive;
TypeRecord kTypeRecordShaderVariantCollection;
TypeRecord kTypeRecordMotion;
TypeRecord kTypeRecordSprite;
TypeRecord kTypeRecordBillboardAsset;
TypeRecord kTypeRecordSpeedTreeWindAsset;
TypeRecord kTypeRecordNavMeshData;
TypeRecord kTypeRecordAudioMixer;
TypeRecord kTypeRecordLightProbes;
// Not abstract, although AudioClip derives from it. Being a base and being abstract are separate
// facts in the table, and one must not be inferred from the other.
TypeRecord kTypeRecordSampleClip;
TypeRecord kTypeRecordAudioMixerSnapshot;
TypeRecord kTypeRecordAudioMixerGroup;
TypeRecord kTypeRecordAssetBundleManifest;
TypeRecord kTypeRecordAvatarMask;
TypeRecord kTypeRecordVideoClip;
TypeRecord kTypeRecordOcclusionCullingData;
TypeRecord kTypeRecordSpriteAtlas;
// The only class derived from Transform. A test for Transform through the base chain therefore
// accepts it as well, while a comparison of record addresses does not.
TypeRecord kTypeRecordRectTransform;
// Children of Behaviour, ids 20 to 1742807556. Eight of them are abstract: Collider2D, GUIElement,
// AudioBehaviour, AudioFilter, Joint2D, PhysicsUpdateBehaviour2D, Effector2D and GridLayout. Their
// concrete classes follow in the next level.
TypeRecord kTypeRecordCamera;
TypeRecord kTypeRecordSkybox;
TypeRecord kTypeRecordCollider2D;
TypeRecord kTypeRecordConstantForce;
TypeRecord kTypeRecordGUILayer;
TypeRecord kTypeRecordAnimator;
TypeRecord kTypeRecordLight;
TypeRecord kTypeRecordAnimation;
TypeRecord kTypeRecordMonoBehaviour;
TypeRecord kTypeRecordProjector;
TypeRecord kTypeRecordHalo;
TypeRecord kTypeRecordLensFlare;
TypeRecord kTypeRecordFlareLayer;
TypeRecord kTypeRecordHaloLayer;
// The only one of the abstract Behaviour children that is a core entry, and so the only one of
// them whose row starts with the factory that yields null.
TypeRecord kTypeRecordGUIElement;
TypeRecord kTypeRecordNetworkView;
TypeRecord kTypeRecordAudioReverbZone;
TypeRecord kTypeRecordAudioBehaviour;
TypeRecord kTypeRecordAudioFilter;
TypeRecord kTypeRecordWindZone;
TypeRecord kTypeRecordCloth;
TypeRecord kTypeRecordOffMeshLink;
TypeRecord kTypeRecordNavMeshAgent;
TypeRecord kTypeRecordNavMeshObstacle;
TypeRecord kTypeRecordSortingGroup;
TypeRecord kTypeRecordReflectionProbe;
TypeRecord kTypeRecordTerrain;
TypeRecord kTypeRecordLightProbeGroup;
TypeRecord kTypeRecordCanvas;
TypeRecord kTypeRecordCanvasGroup;
TypeRecord kTypeRecordJoint2D;
TypeRecord kTypeRecordPhysicsUpdateBehaviour2D;
TypeRecord kTypeRecordEffector2D;
TypeRecord kTypeRecordLightProbeProxyVolume;
TypeRecord kTypeRecordPlayableDirector;
TypeRecord kTypeRecordVideoPlayer;
TypeRecord kTypeRecordGridLayout;
// Children of Renderer. MeshRenderer, TrailRenderer, LineRenderer, SkinnedMeshRenderer,
// SpriteRenderer and BillboardRenderer are core; the particle, mask and tilemap renderers are
// module classes.
TypeRecord kTypeRecordMeshRenderer;
TypeRecord kTypeRecordParticleRenderer;
TypeRecord kTypeRecordTrailRenderer;
TypeRecord kTypeRecordLineRenderer;
TypeRecord kTypeRecordSkinnedMeshRenderer;
TypeRecord kTypeRecordParticleSystemRenderer;
TypeRecord kTypeRecordSpriteRenderer;
TypeRecord kTypeRecordBillboardRenderer;
TypeRecord kTypeRecordSpriteMask;
TypeRecord kTypeRecordTilemapRenderer;
// Children of Collider, all concrete module classes. CharacterController is one of them, so a test
// for Collider accepts it too.
TypeRecord kTypeRecordMeshCollider;
TypeRecord kTypeRecordBoxCollider;
TypeRecord kTypeRecordSphereCollider;
TypeRecord kTypeRecordCapsuleCollider;
TypeRecord kTypeRecordCharacterController;
TypeRecord kTypeRecordWheelCollider;
TypeRecord kTypeRecordTerrainCollider;
// Children of Joint. Together with Joint itself they are registered under the namespace "Kavri",
// while the 2D joints further down have an empty one. Code that looks classes up by namespace and
// name has to respect that difference.
TypeRecord kTypeRecordHingeJoint;
TypeRecord kTypeRecordFixedJoint;
TypeRecord kTypeRecordCharacterJoint;
TypeRecord kTypeRecordSpringJoint;
TypeRecord kTypeRecordConfigurableJoint;
// The two concrete classes below the abstract ParticleEmitter, ids 15 and 87.
TypeRecord kTypeRecordEllipsoidParticleEmitter;
TypeRecord kTypeRecordMeshParticleEmitter;
// Derives from Material, which is itself concrete. It adds a level to the tree without an abstract
// class in between.
TypeRecord kTypeRecordProceduralMaterial;
// Children of Texture. The exclusion from the reference scan is written into each row separately:
// ProceduralTexture does not have it although Texture and its other children do. A new texture
// class needs its own flag.
TypeRecord kTypeRecordTexture2D;
TypeRecord kTypeRecordRenderTexture;
TypeRecord kTypeRecordTexture3D;
TypeRecord kTypeRecordSparseTexture;
TypeRecord kTypeRecordProceduralTexture;
TypeRecord kTypeRecordTexture2DArray;
TypeRecord kTypeRecordCubemapArray;
TypeRecord kTypeRecordBaseVideoTexture;
TypeRecord kTypeRecordLowerResBlitTexture;
// Children of TextAsset. MonoScript is excluded from the reference scan; CGProgram and TextAsset
// itself are not.
TypeRecord kTypeRecordCGProgram;
TypeRecord kTypeRecordMonoScript;
// The two concrete forms of the abstract RuntimeAnimatorController, ids 91 and 221. Neither
// derives from the other, so a check for one does not accept the other.
TypeRecord kTypeRecordAnimatorController;
TypeRecord kTypeRecordAnimatorOverrideController;
// Sole child of the abstract Motion. Both are module classes, registered after the core part of
// the table.
TypeRecord kTypeRecordAnimationClip;
TypeRecord kTypeRecordAudioClip;
// Children of Collider2D, which is a Behaviour, while the 3D Collider derives directly from
// Component. The two collider families thus share no base below Component, and a test for
// Behaviour accepts only the 2D ones.
TypeRecord kTypeRecordCircleCollider2D;
TypeRecord kTypeRecordPolygonCollider2D;
TypeRecord kTypeRecordBoxCollider2D;
TypeRecord kTypeRecordCompositeCollider2D;
TypeRecord kTypeRecordEdgeCollider2D;
TypeRecord kTypeRecordCapsuleCollider2D;
TypeRecord kTypeRecordTilemapCollider2D;
// These two share the base GUIElement but not their registration: GUITexture is a core class in
// the empty namespace, GUIText a module class in "TextRenderingPrivate".
TypeRecord kTypeRecordGUITexture;
TypeRecord kTypeRecordGUIText;
// Children of AudioBehaviour, ids 81 and 82. The audio filters have a separate abstract base,
// AudioFilter, so a test for AudioBehaviour does not accept them.
TypeRecord kTypeRecordAudioListener;
TypeRecord kTypeRecordAudioSource;
// Children of AudioFilter, ids 164 to 170 without 167. That id belongs to AudioReverbZone, which
// derives directly from Behaviour.
TypeRecord kTypeRecordAudioReverbFilter;
TypeRecord kTypeRecordAudioHighPassFilter;
TypeRecord kTypeRecordAudioChorusFilter;
TypeRecord kTypeRecordAudioEchoFilter;
TypeRecord kTypeRecordAudioLowPassFilter;
TypeRecord kTypeRecordAudioDistortionFilter;
// Children of Joint2D. AnchoredJoint2D is abstract and is the base of seven more joints at the end
// of the list; the other two are concrete and have no children.
TypeRecord kTypeRecordAnchoredJoint2D;
TypeRecord kTypeRecordRelativeJoint2D;
TypeRecord kTypeRecordTargetJoint2D;
// Only child of PhysicsUpdateBehaviour2D. The 3D ConstantForce derives directly from Behaviour
// instead, so the two are not related through a common force class.
TypeRecord kTypeRecordConstantForce2D;
// Children of Effector2D with the consecutive ids 249 to 253, all concrete module classes.
TypeRecord kTypeRecordAreaEffector2D;
TypeRecord kTypeRecordPointEffector2D;
TypeRecord kTypeRecordPlatformEffector2D;
TypeRecord kTypeRecordSurfaceEffector2D;
TypeRecord kTypeRecordBuoyancyEffector2D;
// Both derive from the abstract GridLayout, so Tilemap is a sibling of Grid and not a kind of
// Grid. TilemapRenderer and TilemapCollider2D belong to the Renderer and Collider2D groups.
TypeRecord kTypeRecordGrid;
TypeRecord kTypeRecordTilemap;
// Derives from Texture2D, unlike CubemapArray, Texture2DArray and Texture3D, which derive directly
// from Texture. A test for Texture2D therefore accepts a Cubemap.
TypeRecord kTypeRecordCubemap;
// Derives from the concrete RenderTexture. In the table its row comes before that of its base.
TypeRecord kTypeRecordCustomRenderTexture;
// Children of the abstract BaseVideoTexture. WebCamTexture is excluded from the reference scan as
// its base is, but MovieTexture is not: one more case where the flag has to be read from the row
// and not from the base.
TypeRecord kTypeRecordMovieTexture;
TypeRecord kTypeRecordWebCamTexture;
// The deepest joints of the tree: their chain is AnchoredJoint2D, Joint2D, Behaviour, Component,
// EditorExtension, Object. The ids run from 231 to 235 and then 255 and 256; the gap is used by
// other classes, so a range of ids cannot stand for this family.
TypeRecord kTypeRecordSpringJoint2D;
TypeRecord kTypeRecordDistanceJoint2D;
TypeRecord kTypeRecordHingeJoint2D;
TypeRecord kTypeRecordSliderJoint2D;
TypeRecord kTypeRecordWheelJoint2D;
TypeRecord kTypeRecordFixedJoint2D;
TypeRecord kTypeRecordFrictionJoint2D;

namespace
{
    // One attribute with no value attached, shared by all the classes that set the flag. It has
    // static storage because RegisterEntry passes on only a pointer to it, while the description
    // that carries the pointer is a local variable.
    const TypeAttribute kExcludeFromReferenceScanAttributes[] = {{&kExcludeFromReferenceScanAttribute, nullptr}};

    // Abstract classes whose factory exists and yields nothing.
    Object* ProduceNothing(MemLabel, ObjectCreationMode) { return nullptr; }

    // One row per class, holding what RegisterEntry copies into a registration description. The
    // fixed columns give identity and place in the tree. The factory, the size and the callbacks
    // start empty in most rows and are filled in by the setters below, which is why the table is
    // not const.
    struct EngineClassEntry
    {
        // Storage of the class's record and also the key by which the setters find the row. The
        // same record is handed to every registry, so a second registry works on the same storage
        // as the first.
        TypeRecord* record;
        const char* name;
        // The number FindTypeByPersistentID looks for, for example 98 for DelayedCallManager. It
        // must be unique, also against the value types, which use 100000 to 100011. It is
        // unrelated to the runtime index a registry assigns.
        int32_t persistentTypeID;
        // Direct base only; the chain is followed from record to record. It points to the base's
        // storage, so it is valid even when the base's own row comes later in the table.
        const TypeRecord* base;
        // Set by hand and independent of the factory. Most abstract core classes have a factory
        // that yields null, the abstract module classes start with none.
        uint8_t isAbstract;
        const char* classNamespace;
        // Makes RegisterEntry attach the exclusion attribute. It holds for this row alone: nothing
        // here copies it from the base, as Texture (1) and ProceduralTexture (0) show.
        uint8_t excludeFromReferenceScan;
        // Chooses the round in which the row is registered: 1 for the loop in RegisterCoreClasses,
        // 0 for RegisterModuleClasses. Each row is taken by exactly one of the two.
        uint8_t isCore;
        // Stays null until a setter stores a function, except for the abstract core classes that
        // start with ProduceNothing.
        ObjectFactoryFunction factory;
        // Is -1 until a setter stores the real value. The delayed call tests expect sizeof of the
        // class here after registration, so a factory and its size should be set together.
        int32_t size;
        // The three callbacks may each be null. They are only passed on to the registry here;
        // nothing in the table code calls them.
        TypeCallbackFunction initializeClass;
        TypeCallbackFunction postInitializeClass;
        TypeCallbackFunction cleanupClass;
    };

    // Core classes first, in the order RegisterCoreClasses registers them, then the module classes.
    EngineClassEntry s_EngineClasses[] = {
        {&kTypeRecordAssetBundle, "AssetBundle", 142, &kTypeRecordNamedObject, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAssetBundleManifest, "AssetBundleManifest", 290, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBehaviour, "Behaviour", 8, &kTypeRecordComponent, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBillboardAsset, "BillboardAsset", 226, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBillboardRenderer, "BillboardRenderer", 227, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBuildSettings, "BuildSettings", 141, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCamera, "Camera", 20, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordComputeShader, "ComputeShader", 72, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCubemap, "Cubemap", 89, &kTypeRecordTexture2D, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCustomRenderTexture, "CustomRenderTexture", 86, &kTypeRecordRenderTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCubemapArray, "CubemapArray", 188, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCGProgram, "CGProgram", 109, &kTypeRecordTextAsset, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordDelayedCallManager, "DelayedCallManager", 98, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordEditorExtension, "EditorExtension", 18, &kTypeRecordObject, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFlare, "Flare", 121, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFlareLayer, "FlareLayer", 124, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGameObject, "GameObject", 1, &kTypeRecordEditorExtension, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGameManager, "GameManager", 9, &kTypeRecordObject, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGlobalGameManager, "GlobalGameManager", 6, &kTypeRecordGameManager, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGraphicsSettings, "GraphicsSettings", 30, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGUIElement, "GUIElement", 133, &kTypeRecordBehaviour, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGUILayer, "GUILayer", 92, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGUITexture, "GUITexture", 131, &kTypeRecordGUIElement, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordHalo, "Halo", 122, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordHaloLayer, "HaloLayer", 125, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordInputManager, "InputManager", 13, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLensFlare, "LensFlare", 123, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLevelGameManager, "LevelGameManager", 3, &kTypeRecordGameManager, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLight, "Light", 108, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLightProbeGroup, "LightProbeGroup", 220, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLightProbeProxyVolume, "LightProbeProxyVolume", 259, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLightProbes, "LightProbes", 258, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLightmapSettings, "LightmapSettings", 157, &kTypeRecordLevelGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLineRenderer, "LineRenderer", 120, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLODGroup, "LODGroup", 205, &kTypeRecordComponent, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMaterial, "Material", 21, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMesh, "Mesh", 43, &kTypeRecordNamedObject, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMeshFilter, "MeshFilter", 33, &kTypeRecordComponent, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMeshRenderer, "MeshRenderer", 23, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNamedObject, "NamedObject", 130, &kTypeRecordEditorExtension, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordOcclusionArea, "OcclusionArea", 192, &kTypeRecordComponent, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordOcclusionCullingData, "OcclusionCullingData", 363, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordOcclusionPortal, "OcclusionPortal", 41, &kTypeRecordComponent, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPlayerSettings, "PlayerSettings", 129, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPreloadData, "PreloadData", 150, &kTypeRecordNamedObject, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordProceduralMaterial, "ProceduralMaterial", 185, &kTypeRecordMaterial, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordProceduralTexture, "ProceduralTexture", 186, &kTypeRecordTexture, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordProjector, "Projector", 119, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordReflectionProbe, "ReflectionProbe", 215, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRenderer, "Renderer", 25, &kTypeRecordComponent, 1, "", 0, 1, ProduceNothing, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRenderSettings, "RenderSettings", 104, &kTypeRecordLevelGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRenderTexture, "RenderTexture", 84, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordResourceManager, "ResourceManager", 147, &kTypeRecordGlobalGameManager, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", 300, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordScriptMapper, "ScriptMapper", 94, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordShader, "Shader", 48, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordShaderVariantCollection, "ShaderVariantCollection", 200, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSkinnedMeshRenderer, "SkinnedMeshRenderer", 137, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSkybox, "Skybox", 45, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSparseTexture, "SparseTexture", 171, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSortingGroup, "SortingGroup", 210, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpriteRenderer, "SpriteRenderer", 212, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSprite, "Sprite", 213, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSubstanceArchive, "SubstanceArchive", 184, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTagManager, "TagManager", 78, &kTypeRecordGlobalGameManager, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTimeManager, "TimeManager", 5, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTextAsset, "TextAsset", 49, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTexture, "Texture", 27, &kTypeRecordNamedObject, 1, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTexture2D, "Texture2D", 28, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTexture2DArray, "Texture2DArray", 187, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTexture3D, "Texture3D", 117, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTrailRenderer, "TrailRenderer", 96, &kTypeRecordRenderer, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTransform, "Transform", 4, &kTypeRecordComponent, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordQualitySettings, "QualitySettings", 47, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordComponent, "Component", 2, &kTypeRecordEditorExtension, 0, "Kavri", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRectTransform, "RectTransform", 224, &kTypeRecordTransform, 0, "UI", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMonoBehaviour, "MonoBehaviour", 114, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMonoManager, "MonoManager", 116, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMonoScript, "MonoScript", 115, &kTypeRecordTextAsset, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordLowerResBlitTexture, "LowerResBlitTexture", 1480428607, &kTypeRecordTexture, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpriteAtlas, "SpriteAtlas", 687078895, &kTypeRecordNamedObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRenderPassAttachment, "RenderPassAttachment", 1571458007, &kTypeRecordObject, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMasterServerInterface, "MasterServerInterface", 155, &kTypeRecordGlobalGameManager, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNetworkManager, "NetworkManager", 149, &kTypeRecordGlobalGameManager, 0, "", 1, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNetworkView, "NetworkView", 148, &kTypeRecordBehaviour, 0, "", 0, 1, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordOcclusionCullingSettings, "OcclusionCullingSettings", 29, &kTypeRecordLevelGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNavMeshSettings, "NavMeshSettings", 196, &kTypeRecordLevelGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioManager, "AudioManager", 11, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPhysics2DSettings, "Physics2DSettings", 19, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPhysicsManager, "PhysicsManager", 55, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNavMeshProjectSettings, "NavMeshProjectSettings", 126, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordClusterInputManager, "ClusterInputManager", 236, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCloudWebServicesManager, "CloudWebServicesManager", 301, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordKavriAnalyticsManager, "KavriAnalyticsManager", 303, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCrashReportManager, "CrashReportManager", 304, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPerformanceReportingManager, "PerformanceReportingManager", 305, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordKavriConnectSettings, "KavriConnectSettings", 310, &kTypeRecordGlobalGameManager, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordParticleAnimator, "ParticleAnimator", 12, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRigidbody2D, "Rigidbody2D", 50, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRigidbody, "Rigidbody", 54, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCollider, "Collider", 56, &kTypeRecordComponent, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordJoint, "Joint", 57, &kTypeRecordComponent, 1, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordWorldParticleCollider, "WorldParticleCollider", 76, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordParticleEmitter, "ParticleEmitter", 88, &kTypeRecordComponent, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTextMesh, "TextMesh", 102, &kTypeRecordComponent, 0, "TextRenderingPrivate", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTree, "Tree", 193, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordParticleSystem, "ParticleSystem", 198, &kTypeRecordComponent, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCanvasRenderer, "CanvasRenderer", 222, &kTypeRecordComponent, 0, "UI", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPhysicsMaterial2D, "PhysicsMaterial2D", 62, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAvatar, "Avatar", 90, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRuntimeAnimatorController, "RuntimeAnimatorController", 93, &kTypeRecordNamedObject, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFont, "Font", 128, &kTypeRecordNamedObject, 0, "TextRendering", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPhysicMaterial, "PhysicMaterial", 134, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTerrainData, "TerrainData", 156, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMotion, "Motion", 207, &kTypeRecordNamedObject, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpeedTreeWindAsset, "SpeedTreeWindAsset", 228, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNavMeshData, "NavMeshData", 238, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioMixer, "AudioMixer", 240, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSampleClip, "SampleClip", 271, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioMixerSnapshot, "AudioMixerSnapshot", 272, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioMixerGroup, "AudioMixerGroup", 273, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAvatarMask, "AvatarMask", 319, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordVideoClip, "VideoClip", 329, &kTypeRecordNamedObject, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCollider2D, "Collider2D", 53, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordConstantForce, "ConstantForce", 75, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnimator, "Animator", 95, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnimation, "Animation", 111, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioReverbZone, "AudioReverbZone", 167, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioBehaviour, "AudioBehaviour", 180, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioFilter, "AudioFilter", 181, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordWindZone, "WindZone", 182, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCloth, "Cloth", 183, &kTypeRecordBehaviour, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordOffMeshLink, "OffMeshLink", 191, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNavMeshAgent, "NavMeshAgent", 195, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordNavMeshObstacle, "NavMeshObstacle", 208, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTerrain, "Terrain", 218, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCanvas, "Canvas", 223, &kTypeRecordBehaviour, 0, "UI", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCanvasGroup, "CanvasGroup", 225, &kTypeRecordBehaviour, 0, "UI", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordJoint2D, "Joint2D", 230, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D", 246, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordEffector2D, "Effector2D", 248, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPlayableDirector, "PlayableDirector", 320, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordVideoPlayer, "VideoPlayer", 328, &kTypeRecordBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGridLayout, "GridLayout", 1742807556, &kTypeRecordBehaviour, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordParticleRenderer, "ParticleRenderer", 26, &kTypeRecordRenderer, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordParticleSystemRenderer, "ParticleSystemRenderer", 199, &kTypeRecordRenderer, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpriteMask, "SpriteMask", 331, &kTypeRecordRenderer, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTilemapRenderer, "TilemapRenderer", 483693784, &kTypeRecordRenderer, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMeshCollider, "MeshCollider", 64, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBoxCollider, "BoxCollider", 65, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSphereCollider, "SphereCollider", 135, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCapsuleCollider, "CapsuleCollider", 136, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCharacterController, "CharacterController", 143, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordWheelCollider, "WheelCollider", 146, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTerrainCollider, "TerrainCollider", 154, &kTypeRecordCollider, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordHingeJoint, "HingeJoint", 59, &kTypeRecordJoint, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFixedJoint, "FixedJoint", 138, &kTypeRecordJoint, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCharacterJoint, "CharacterJoint", 144, &kTypeRecordJoint, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpringJoint, "SpringJoint", 145, &kTypeRecordJoint, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordConfigurableJoint, "ConfigurableJoint", 153, &kTypeRecordJoint, 0, "Kavri", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordEllipsoidParticleEmitter, "EllipsoidParticleEmitter", 15, &kTypeRecordParticleEmitter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMeshParticleEmitter, "MeshParticleEmitter", 87, &kTypeRecordParticleEmitter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBaseVideoTexture, "BaseVideoTexture", 237, &kTypeRecordTexture, 1, "", 1, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnimatorController, "AnimatorController", 91, &kTypeRecordRuntimeAnimatorController, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnimatorOverrideController, "AnimatorOverrideController", 221, &kTypeRecordRuntimeAnimatorController, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnimationClip, "AnimationClip", 74, &kTypeRecordMotion, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioClip, "AudioClip", 83, &kTypeRecordSampleClip, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCircleCollider2D, "CircleCollider2D", 58, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPolygonCollider2D, "PolygonCollider2D", 60, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBoxCollider2D, "BoxCollider2D", 61, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCompositeCollider2D, "CompositeCollider2D", 66, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordEdgeCollider2D, "EdgeCollider2D", 68, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordCapsuleCollider2D, "CapsuleCollider2D", 70, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTilemapCollider2D, "TilemapCollider2D", 19719996, &kTypeRecordCollider2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGUIText, "GUIText", 132, &kTypeRecordGUIElement, 0, "TextRenderingPrivate", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioListener, "AudioListener", 81, &kTypeRecordAudioBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioSource, "AudioSource", 82, &kTypeRecordAudioBehaviour, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioReverbFilter, "AudioReverbFilter", 164, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioHighPassFilter, "AudioHighPassFilter", 165, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioChorusFilter, "AudioChorusFilter", 166, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioEchoFilter, "AudioEchoFilter", 168, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioLowPassFilter, "AudioLowPassFilter", 169, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAudioDistortionFilter, "AudioDistortionFilter", 170, &kTypeRecordAudioFilter, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAnchoredJoint2D, "AnchoredJoint2D", 229, &kTypeRecordJoint2D, 1, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordRelativeJoint2D, "RelativeJoint2D", 254, &kTypeRecordJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTargetJoint2D, "TargetJoint2D", 257, &kTypeRecordJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordConstantForce2D, "ConstantForce2D", 247, &kTypeRecordPhysicsUpdateBehaviour2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordAreaEffector2D, "AreaEffector2D", 249, &kTypeRecordEffector2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPointEffector2D, "PointEffector2D", 250, &kTypeRecordEffector2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordPlatformEffector2D, "PlatformEffector2D", 251, &kTypeRecordEffector2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSurfaceEffector2D, "SurfaceEffector2D", 252, &kTypeRecordEffector2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordBuoyancyEffector2D, "BuoyancyEffector2D", 253, &kTypeRecordEffector2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordGrid, "Grid", 156049354, &kTypeRecordGridLayout, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordTilemap, "Tilemap", 1839735485, &kTypeRecordGridLayout, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordMovieTexture, "MovieTexture", 152, &kTypeRecordBaseVideoTexture, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordWebCamTexture, "WebCamTexture", 158, &kTypeRecordBaseVideoTexture, 0, "", 1, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSpringJoint2D, "SpringJoint2D", 231, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordDistanceJoint2D, "DistanceJoint2D", 232, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordHingeJoint2D, "HingeJoint2D", 233, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordSliderJoint2D, "SliderJoint2D", 234, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordWheelJoint2D, "WheelJoint2D", 235, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFixedJoint2D, "FixedJoint2D", 255, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
        {&kTypeRecordFrictionJoint2D, "FrictionJoint2D", 256, &kTypeRecordAnchoredJoint2D, 0, "", 0, 0, nullptr, -1, nullptr, nullptr, nullptr},
    };
}

// Fills all five function columns of a class at once. Each argument is stored as it comes, so a
// null callback also erases one that was set before. The change reaches a registry only through a
// later registration, because RegisterEntry copies the row at that moment. Call it before
// RegisterCoreClasses.
bool SetEngineClassFunctions(TypeRecord& record, ObjectFactoryFunction factory, int32_t size,
    TypeCallbackFunction initializeClass, TypeCallbackFunction postInitializeClass, TypeCallbackFunction cleanupClass)
{
    for (EngineClassEntry& entry : s_EngineClasses)
    {
        // The row is found by the address of its record, not by name or id. A copy of a record
        // would therefore never match.
        if (entry.record != &record)
            continue;
        entry.factory = factory;
        entry.size = size;
        entry.initializeClass = initializeClass;
        entry.postInitializeClass = postInitializeClass;
        entry.cleanupClass = cleanupClass;
        return true;
    }
    // Reached when the record has no row, as for kTypeRecordInt and the other value types. Nothing
    // has been changed then, and the result is the only sign of it.
    return false;
}

// Sets the factory, the size and the first callback but leaves the other two as they are. It
// complements SetEngineClassPostInitializeAndCleanup: the two write different columns, so they can
// be called in either order without undoing each other.
bool SetEngineClassFactory(TypeRecord& record, ObjectFactoryFunction factory, int32_t size, TypeCallbackFunction initializeClass)
{
    for (EngineClassEntry& entry : s_EngineClasses)
    {
        if (entry.record != &record)
            continue;
        // Also replaces a factory that is already there, including the one that yields null in the
        // rows of abstract core classes. The abstract flag is left alone.
        entry.factory = factory;
        entry.size = size;
        entry.initializeClass = initializeClass;
        return true;
    }
    return false;
}

// Sets the two remaining callbacks without touching the factory, the size or the first callback.
// Passing null for one of them clears it, so both have to be given even when only one is to
// change.
bool SetEngineClassPostInitializeAndCleanup(TypeRecord& record, TypeCallbackFunction postInitializeClass, TypeCallbackFunction cleanupClass)
{
    for (EngineClassEntry& entry : s_EngineClasses)
    {
        if (entry.record != &record)
            continue;
        entry.postInitializeClass = postInitializeClass;
        entry.cleanupClass = cleanupClass;
        return true;
    }
    // As in the other setters, an unknown record changes nothing and is reported only through this
    // value.
    return false;
}

// Turns one row into the description the registry expects. It reads the row as it is at the time
// of the call, so functions set afterwards are missing from this registration.
static void RegisterEntry(TypeRegistry& registry, const EngineClassEntry& entry)
{
    // Value-initialised, so the fields that are not assigned below are zero. For rows without the
    // exclusion flag this leaves the attribute pointer null and the count 0.
    TypeRegistrationDesc desc = {};
    desc.init.base = entry.base;
    desc.init.factory = entry.factory;
    desc.init.className = entry.name;
    desc.init.classNamespace = entry.classNamespace;
    desc.init.persistentTypeID = entry.persistentTypeID;
    desc.init.size = entry.size;
    desc.init.isAbstract = entry.isAbstract;
    // A module that registered before the classes (the player runs the static module list
    // first) has already named itself in the record; registration must not reset it to "Core".
    desc.init.module = entry.record->module;
    if (entry.excludeFromReferenceScan)
    {
        desc.init.attributes = kExcludeFromReferenceScanAttributes;
        // Must equal the number of elements in the attribute array. If an attribute is added
        // there, this count has to change with it.
        desc.init.attributeCount = 1;
    }
    // Passes the shared storage itself, not a copy. The registry thereby works on the same object
    // that the class code and the base pointers of other rows refer to.
    desc.type = entry.record;
    desc.initializeClass = entry.initializeClass;
    desc.postInitializeClass = entry.postInitializeClass;
    desc.cleanupClass = entry.cleanupClass;
    registry.Register(desc);
}

// Registers the twelve types that are not objects. They get an id, a name and an empty namespace,
// but no base, factory or size. The calls are not in id order, as void (100011) comes before
// Polygon2D (100010), so the id must be read from the argument and not from the position.
void RegisterBuiltinValueTypes(TypeRegistry& registry)
{
    registry.RegisterNonObjectType(100000, &kTypeRecordInt, "int", "");
    registry.RegisterNonObjectType(100001, &kTypeRecordBool, "bool", "");
    registry.RegisterNonObjectType(100002, &kTypeRecordFloat, "float", "");
    registry.RegisterNonObjectType(100011, &kTypeRecordVoid, "void", "");
    registry.RegisterNonObjectType(100010, &kTypeRecordPolygon2D, "Polygon2D", "");
    registry.RegisterNonObjectType(100005, &kTypeRecordVector3f, "Vector3f", "");
    registry.RegisterNonObjectType(100009, &kTypeRecordAudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", "");
    registry.RegisterNonObjectType(100008, &kTypeRecordAudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", "");
    registry.RegisterNonObjectType(100004, &kTypeRecordCollision, "Collision", "");
    registry.RegisterNonObjectType(100007, &kTypeRecordCollision2D, "Collision2D", "");
    registry.RegisterNonObjectType(100003, &kTypeRecordMonoObject, "MonoObject", "");
    registry.RegisterNonObjectType(100006, &kTypeRecordRootMotionData, "RootMotionData", "");
}

// Second round over the table, taking only the rows with isCore at 0. Many of them have a core
// base, such as GlobalGameManager or Behaviour. RegisterCoreClasses already ends with this call,
// so a caller of that function must not add it again.
void RegisterModuleClasses(TypeRegistry& registry)
{
    for (const EngineClassEntry& entry : s_EngineClasses)
    {
        if (!entry.isCore)
            RegisterEntry(registry, entry);
    }
}

// Registers everything in this order: value types, core classes, module classes. It does not
// number the types; the delayed call tests call AssignRuntimeTypeIndices on the registry
// afterwards, and need to, before runtime indices are used. Factories and callbacks must be in the
// table before this runs.
void RegisterCoreClasses(TypeRegistry& registry)
{
    RegisterBuiltinValueTypes(registry);
    for (const EngineClassEntry& entry : s_EngineClasses)
    {
        // Core rows are picked by their flag, not by their position, so a row in the wrong part of
        // the table would still be registered in the right round. The order within the round is
        // the order of the rows.
        if (entry.isCore)
            RegisterEntry(registry, entry);
    }
    RegisterModuleClasses(registry);
}

// Convenience form for the process's registry. When there is none it returns without registering
// anything and without reporting it, so a caller that depends on the classes must make sure the
// registry exists first.
void RegisterCoreClasses()
{
    if (TypeRegistry* registry = GetTypeRegistry())
        RegisterCoreClasses(*registry);
}
