// Type registry: the numbering of the documented class tree, lookups, conflicts and placeholders.
#include "Runtime/Objects/TypeRegistry.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // One row of the expected class tree. Rows are plain data, so the table can be walked in
    // either order and compared with what the registry worked out from its own records.
    struct ClassRow
    {
        const char* name;
        int32_t persistentTypeID;
        // Names the base instead of pointing at it; RecordNamed turns it into a record address
        // during registration. A base that is neither "Object" nor a row of the table would
        // resolve to null, and the class would be registered without a parent.
        const char* base;
        // Feeds the abstract flag that FindAllDerivedTypes filters on. The number a class gets
        // does not depend on it: the abstract Behaviour still takes index 3.
        bool isAbstract;
        // An empty string means no namespace. It shows up in GetQualifiedName but plays no part in
        // FindTypeByName.
        const char* classNamespace;
    };

    // The engine's classes as documented: name, persistent id, base class, abstract, namespace.
    const ClassRow kDocumentedClasses[] = {
        {"GameManager", 9, "Object", true, ""},
        {"EditorExtension", 18, "Object", true, ""},
        {"RenderPassAttachment", 1571458007, "Object", false, ""},
        {"LevelGameManager", 3, "GameManager", true, ""},
        {"GlobalGameManager", 6, "GameManager", true, ""},
        {"GameObject", 1, "EditorExtension", false, ""},
        {"Component", 2, "EditorExtension", false, "Kavri"},
        {"NamedObject", 130, "EditorExtension", true, ""},
        {"OcclusionCullingSettings", 29, "LevelGameManager", false, ""},
        {"RenderSettings", 104, "LevelGameManager", false, ""},
        {"LightmapSettings", 157, "LevelGameManager", false, ""},
        {"NavMeshSettings", 196, "LevelGameManager", false, ""},
        {"TimeManager", 5, "GlobalGameManager", false, ""},
        {"AudioManager", 11, "GlobalGameManager", false, ""},
        {"InputManager", 13, "GlobalGameManager", false, ""},
        {"Physics2DSettings", 19, "GlobalGameManager", false, ""},
        {"GraphicsSettings", 30, "GlobalGameManager", false, ""},
        {"QualitySettings", 47, "GlobalGameManager", false, ""},
        {"PhysicsManager", 55, "GlobalGameManager", false, ""},
        {"TagManager", 78, "GlobalGameManager", false, ""},
        {"ScriptMapper", 94, "GlobalGameManager", false, ""},
        {"DelayedCallManager", 98, "GlobalGameManager", false, ""},
        {"MonoManager", 116, "GlobalGameManager", false, ""},
        {"NavMeshProjectSettings", 126, "GlobalGameManager", false, ""},
        {"PlayerSettings", 129, "GlobalGameManager", false, ""},
        {"BuildSettings", 141, "GlobalGameManager", false, ""},
        {"ResourceManager", 147, "GlobalGameManager", false, ""},
        {"NetworkManager", 149, "GlobalGameManager", false, ""},
        {"MasterServerInterface", 155, "GlobalGameManager", false, ""},
        {"ClusterInputManager", 236, "GlobalGameManager", false, ""},
        {"RuntimeInitializeOnLoadManager", 300, "GlobalGameManager", false, ""},
        {"CloudWebServicesManager", 301, "GlobalGameManager", false, ""},
        {"KavriAnalyticsManager", 303, "GlobalGameManager", false, ""},
        {"CrashReportManager", 304, "GlobalGameManager", false, ""},
        {"PerformanceReportingManager", 305, "GlobalGameManager", false, ""},
        {"KavriConnectSettings", 310, "GlobalGameManager", false, ""},
        {"Transform", 4, "Component", false, ""},
        {"Behaviour", 8, "Component", true, ""},
        {"ParticleAnimator", 12, "Component", false, ""},
        {"Renderer", 25, "Component", true, ""},
        {"MeshFilter", 33, "Component", false, ""},
        {"OcclusionPortal", 41, "Component", false, ""},
        {"Rigidbody2D", 50, "Component", false, ""},
        {"Rigidbody", 54, "Component", false, ""},
        {"Collider", 56, "Component", true, ""},
        {"Joint", 57, "Component", true, "Kavri"},
        {"WorldParticleCollider", 76, "Component", false, ""},
        {"ParticleEmitter", 88, "Component", true, ""},
        {"TextMesh", 102, "Component", false, "TextRenderingPrivate"},
        {"OcclusionArea", 192, "Component", false, ""},
        {"Tree", 193, "Component", false, ""},
        {"ParticleSystem", 198, "Component", false, ""},
        {"LODGroup", 205, "Component", false, ""},
        {"CanvasRenderer", 222, "Component", false, "UI"},
        {"Material", 21, "NamedObject", false, ""},
        {"Texture", 27, "NamedObject", true, ""},
        {"Mesh", 43, "NamedObject", false, ""},
        {"Shader", 48, "NamedObject", false, ""},
        {"TextAsset", 49, "NamedObject", false, ""},
        {"PhysicsMaterial2D", 62, "NamedObject", false, ""},
        {"ComputeShader", 72, "NamedObject", false, ""},
        {"Avatar", 90, "NamedObject", false, ""},
        {"RuntimeAnimatorController", 93, "NamedObject", true, ""},
        {"Flare", 121, "NamedObject", false, ""},
        {"Font", 128, "NamedObject", false, "TextRendering"},
        {"PhysicMaterial", 134, "NamedObject", false, ""},
        {"AssetBundle", 142, "NamedObject", false, ""},
        {"PreloadData", 150, "NamedObject", false, ""},
        {"TerrainData", 156, "NamedObject", false, ""},
        {"SubstanceArchive", 184, "NamedObject", false, ""},
        {"ShaderVariantCollection", 200, "NamedObject", false, ""},
        {"Motion", 207, "NamedObject", true, ""},
        {"Sprite", 213, "NamedObject", false, ""},
        {"BillboardAsset", 226, "NamedObject", false, ""},
        {"SpeedTreeWindAsset", 228, "NamedObject", false, ""},
        {"NavMeshData", 238, "NamedObject", false, ""},
        {"AudioMixer", 240, "NamedObject", false, ""},
        {"LightProbes", 258, "NamedObject", false, ""},
        {"SampleClip", 271, "NamedObject", false, ""},
        {"AudioMixerSnapshot", 272, "NamedObject", false, ""},
        {"AudioMixerGroup", 273, "NamedObject", false, ""},
        {"AssetBundleManifest", 290, "NamedObject", false, ""},
        {"AvatarMask", 319, "NamedObject", false, ""},
        {"VideoClip", 329, "NamedObject", false, ""},
        {"OcclusionCullingData", 363, "NamedObject", false, ""},
        {"SpriteAtlas", 687078895, "NamedObject", false, ""},
        {"RectTransform", 224, "Transform", false, "UI"},
        {"Camera", 20, "Behaviour", false, ""},
        {"Skybox", 45, "Behaviour", false, ""},
        {"Collider2D", 53, "Behaviour", true, ""},
        {"ConstantForce", 75, "Behaviour", false, ""},
        {"GUILayer", 92, "Behaviour", false, ""},
        {"Animator", 95, "Behaviour", false, ""},
        {"Light", 108, "Behaviour", false, ""},
        {"Animation", 111, "Behaviour", false, ""},
        {"MonoBehaviour", 114, "Behaviour", false, ""},
        {"Projector", 119, "Behaviour", false, ""},
        {"Halo", 122, "Behaviour", false, ""},
        {"LensFlare", 123, "Behaviour", false, ""},
        {"FlareLayer", 124, "Behaviour", false, ""},
        {"HaloLayer", 125, "Behaviour", false, ""},
        {"GUIElement", 133, "Behaviour", true, ""},
        {"NetworkView", 148, "Behaviour", false, ""},
        {"AudioReverbZone", 167, "Behaviour", false, ""},
        {"AudioBehaviour", 180, "Behaviour", true, ""},
        {"AudioFilter", 181, "Behaviour", true, ""},
        {"WindZone", 182, "Behaviour", false, ""},
        {"Cloth", 183, "Behaviour", false, "Kavri"},
        {"OffMeshLink", 191, "Behaviour", false, ""},
        {"NavMeshAgent", 195, "Behaviour", false, ""},
        {"NavMeshObstacle", 208, "Behaviour", false, ""},
        {"SortingGroup", 210, "Behaviour", false, ""},
        {"ReflectionProbe", 215, "Behaviour", false, ""},
        {"Terrain", 218, "Behaviour", false, ""},
        {"LightProbeGroup", 220, "Behaviour", false, ""},
        {"Canvas", 223, "Behaviour", false, "UI"},
        {"CanvasGroup", 225, "Behaviour", false, "UI"},
        {"Joint2D", 230, "Behaviour", true, ""},
        {"PhysicsUpdateBehaviour2D", 246, "Behaviour", true, ""},
        {"Effector2D", 248, "Behaviour", true, ""},
        {"LightProbeProxyVolume", 259, "Behaviour", false, ""},
        {"PlayableDirector", 320, "Behaviour", false, ""},
        {"VideoPlayer", 328, "Behaviour", false, ""},
        {"GridLayout", 1742807556, "Behaviour", true, ""},
        {"MeshRenderer", 23, "Renderer", false, ""},
        {"ParticleRenderer", 26, "Renderer", false, ""},
        {"TrailRenderer", 96, "Renderer", false, ""},
        {"LineRenderer", 120, "Renderer", false, ""},
        {"SkinnedMeshRenderer", 137, "Renderer", false, ""},
        {"ParticleSystemRenderer", 199, "Renderer", false, ""},
        {"SpriteRenderer", 212, "Renderer", false, ""},
        {"BillboardRenderer", 227, "Renderer", false, ""},
        {"SpriteMask", 331, "Renderer", false, ""},
        {"TilemapRenderer", 483693784, "Renderer", false, ""},
        {"MeshCollider", 64, "Collider", false, ""},
        {"BoxCollider", 65, "Collider", false, ""},
        {"SphereCollider", 135, "Collider", false, ""},
        {"CapsuleCollider", 136, "Collider", false, ""},
        {"CharacterController", 143, "Collider", false, ""},
        {"WheelCollider", 146, "Collider", false, ""},
        {"TerrainCollider", 154, "Collider", false, ""},
        {"HingeJoint", 59, "Joint", false, "Kavri"},
        {"FixedJoint", 138, "Joint", false, "Kavri"},
        {"CharacterJoint", 144, "Joint", false, "Kavri"},
        {"SpringJoint", 145, "Joint", false, "Kavri"},
        {"ConfigurableJoint", 153, "Joint", false, "Kavri"},
        {"EllipsoidParticleEmitter", 15, "ParticleEmitter", false, ""},
        {"MeshParticleEmitter", 87, "ParticleEmitter", false, ""},
        {"ProceduralMaterial", 185, "Material", false, ""},
        {"Texture2D", 28, "Texture", false, ""},
        {"RenderTexture", 84, "Texture", false, ""},
        {"Texture3D", 117, "Texture", false, ""},
        {"SparseTexture", 171, "Texture", false, ""},
        {"ProceduralTexture", 186, "Texture", false, ""},
        {"Texture2DArray", 187, "Texture", false, ""},
        {"CubemapArray", 188, "Texture", false, ""},
        {"BaseVideoTexture", 237, "Texture", true, ""},
        {"LowerResBlitTexture", 1480428607, "Texture", false, ""},
        {"CGProgram", 109, "TextAsset", false, ""},
        {"MonoScript", 115, "TextAsset", false, ""},
        {"AnimatorController", 91, "RuntimeAnimatorController", false, ""},
        {"AnimatorOverrideController", 221, "RuntimeAnimatorController", false, ""},
        {"AnimationClip", 74, "Motion", false, ""},
        {"AudioClip", 83, "SampleClip", false, ""},
        {"CircleCollider2D", 58, "Collider2D", false, ""},
        {"PolygonCollider2D", 60, "Collider2D", false, ""},
        {"BoxCollider2D", 61, "Collider2D", false, ""},
        {"CompositeCollider2D", 66, "Collider2D", false, ""},
        {"EdgeCollider2D", 68, "Collider2D", false, ""},
        {"CapsuleCollider2D", 70, "Collider2D", false, ""},
        {"TilemapCollider2D", 19719996, "Collider2D", false, ""},
        {"GUITexture", 131, "GUIElement", false, ""},
        {"GUIText", 132, "GUIElement", false, "TextRenderingPrivate"},
        {"AudioListener", 81, "AudioBehaviour", false, ""},
        {"AudioSource", 82, "AudioBehaviour", false, ""},
        {"AudioReverbFilter", 164, "AudioFilter", false, ""},
        {"AudioHighPassFilter", 165, "AudioFilter", false, ""},
        {"AudioChorusFilter", 166, "AudioFilter", false, ""},
        {"AudioEchoFilter", 168, "AudioFilter", false, ""},
        {"AudioLowPassFilter", 169, "AudioFilter", false, ""},
        {"AudioDistortionFilter", 170, "AudioFilter", false, ""},
        {"AnchoredJoint2D", 229, "Joint2D", true, ""},
        {"RelativeJoint2D", 254, "Joint2D", false, ""},
        {"TargetJoint2D", 257, "Joint2D", false, ""},
        {"ConstantForce2D", 247, "PhysicsUpdateBehaviour2D", false, ""},
        {"AreaEffector2D", 249, "Effector2D", false, ""},
        {"PointEffector2D", 250, "Effector2D", false, ""},
        {"PlatformEffector2D", 251, "Effector2D", false, ""},
        {"SurfaceEffector2D", 252, "Effector2D", false, ""},
        {"BuoyancyEffector2D", 253, "Effector2D", false, ""},
        {"Grid", 156049354, "GridLayout", false, ""},
        {"Tilemap", 1839735485, "GridLayout", false, ""},
        {"Cubemap", 89, "Texture2D", false, ""},
        {"CustomRenderTexture", 86, "RenderTexture", false, ""},
        {"MovieTexture", 152, "BaseVideoTexture", false, ""},
        {"WebCamTexture", 158, "BaseVideoTexture", false, ""},
        {"SpringJoint2D", 231, "AnchoredJoint2D", false, ""},
        {"DistanceJoint2D", 232, "AnchoredJoint2D", false, ""},
        {"HingeJoint2D", 233, "AnchoredJoint2D", false, ""},
        {"SliderJoint2D", 234, "AnchoredJoint2D", false, ""},
        {"WheelJoint2D", 235, "AnchoredJoint2D", false, ""},
        {"FixedJoint2D", 255, "AnchoredJoint2D", false, ""},
        {"FrictionJoint2D", 256, "AnchoredJoint2D", false, ""},
    };
    // Derived from the table, so the record array in DocumentedTree grows with it. The numbers
    // written out in the tests do not: a new row changes the 204 and 216 totals, the descendant
    // counts of its ancestors and the index of whatever is numbered after it.
    constexpr size_t kDocumentedClassCount = sizeof(kDocumentedClasses) / sizeof(kDocumentedClasses[0]);

    // A type outside the Object tree. It has no base column because RegisterNonObjectType takes
    // none, which makes it a root with itself as sole descendant.
    struct ValueTypeRow
    {
        const char* name;
        int32_t persistentTypeID;
    };
    // These twelve types are numbered after the 204 classes under Object, which gives the total of
    // 216 that the tests expect. The ids are deliberately left unsorted here, and the tests rely
    // on no order among these types.
    const ValueTypeRow kValueTypes[] = {
        {"int", 100000}, {"bool", 100001}, {"float", 100002}, {"void", 100011}, {"Polygon2D", 100010}, {"Vector3f", 100005},
        {"AudioMixerLiveUpdateBool", 100009}, {"AudioMixerLiveUpdateFloat", 100008}, {"Collision", 100004},
        {"Collision2D", 100007}, {"MonoObject", 100003}, {"RootMotionData", 100006},
    };
    constexpr size_t kValueTypeCount = sizeof(kValueTypes) / sizeof(kValueTypes[0]);

    // Factory-less records of the documented tree in a registry of their own.
    struct DocumentedTree
    {
        // The registry stores pointers to the records below and does not copy them, so lookups
        // return the addresses of these members. Being declared first, it is also destroyed last,
        // after the records have gone.
        TypeRegistry registry;
        // Root of the tree, kept apart from the table because it is the base that the table's top
        // rows name.
        TypeRecord object;
        // Runs parallel to kDocumentedClasses: classes[i] is the record for row i. RecordNamed and
        // the registration loop both depend on this pairing.
        TypeRecord classes[kDocumentedClassCount];
        // Runs parallel to kValueTypes in the same way.
        TypeRecord valueTypes[kValueTypeCount];

        // Finds a record by scanning the source table and never asks the registry, so tests can
        // use the result as an independent expectation for registry lookups. It also works before
        // registration, since it only yields addresses. Value types are not searched, and an
        // unknown name gives null, which callers dereference unchecked.
        TypeRecord* RecordNamed(const char* name)
        {
            if (strcmp(name, "Object") == 0)
                return &object;
            for (size_t i = 0; i < kDocumentedClassCount; ++i)
            {
                if (strcmp(kDocumentedClasses[i].name, name) == 0)
                    return &classes[i];
            }
            return nullptr;
        }

        // Pass false to leave the tree registered but unnumbered, so that a test can add records
        // of its own and then call AssignRuntimeTypeIndices itself.
        explicit DocumentedTree(bool assign = true)
        {
            // Value-initialised so that callbacks, attributes and other fields left unset are zero
            // or null when Register reads them.
            TypeRegistrationDesc objectDesc = {};
            objectDesc.init.className = "Object";
            objectDesc.init.persistentTypeID = 0;
            objectDesc.init.size = 28;
            objectDesc.init.isAbstract = 1;
            objectDesc.type = &object;
            registry.Register(objectDesc);
            for (size_t i = 0; i < kValueTypeCount; ++i)
                registry.RegisterNonObjectType(kValueTypes[i].persistentTypeID, &valueTypes[i], kValueTypes[i].name, "");
            // Registered in reverse table order: registration order must not matter.
            for (size_t k = kDocumentedClassCount; k-- > 0;)
            {
                // The index was already decremented in the loop condition, so this visits the last
                // row first and stops after row 0 without the unsigned counter being used below
                // zero.
                const ClassRow& row = kDocumentedClasses[k];
                TypeRegistrationDesc desc = {};
                // The table lists bases above their derived classes, so in reverse a class is
                // registered before its base. FrictionJoint2D, for example, goes in while
                // AnchoredJoint2D is still an unregistered record. Only the address is needed at
                // this point; the tree has to be complete when the numbering runs.
                desc.init.base = RecordNamed(row.base);
                desc.init.className = row.name;
                desc.init.classNamespace = row.classNamespace;
                desc.init.persistentTypeID = row.persistentTypeID;
                desc.init.isAbstract = row.isAbstract ? 1 : 0;
                // The caller supplies the storage for the record, and the registry hands out this
                // same address from then on, so it must stay put for as long as lookups are made.
                desc.type = &classes[k];
                registry.Register(desc);
            }
            // Comes after all registrations because an index depends on the whole tree: one more
            // class early in name order would shift the numbers of those behind it.
            if (assign)
                registry.AssignRuntimeTypeIndices();
        }
    };
}

// Pins the depth-first numbering. A class takes the next index, then its whole subtree follows, so
// a subtree occupies one unbroken run starting at the class and descendantCount long.
TEST(TypeRegistry, DocumentedTreeGetsDocumentedIndicesAndDescendantCounts)
{
    DocumentedTree tree;
    struct Expected
    {
        const char* name;
        uint32_t index;
        uint32_t descendants;
    };
    // The rows check one another. EditorExtension starts at 1 and spans 171, so it ends at 171 and
    // GameManager begins at 172; that spans 31 and ends at 202, leaving 203 for
    // RenderPassAttachment. Likewise Component at 2 spans 116, which puts GameObject at 118 and
    // NamedObject at 119.
    const Expected kExpected[] = {
        {"Object", 0, 204}, {"EditorExtension", 1, 171}, {"Component", 2, 116}, {"Behaviour", 3, 73},
        {"Transform", 114, 2}, {"RectTransform", 115, 1}, {"GameObject", 118, 1}, {"NamedObject", 119, 53},
        {"GameManager", 172, 31}, {"RenderPassAttachment", 203, 1},
    };
    for (const Expected& expected : kExpected)
    {
        SCOPED_TRACE(expected.name);
        const TypeRecord* record = tree.registry.FindTypeByName(expected.name);
        // Fatal, because the next lines read through the pointer.
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(expected.index, record->runtimeTypeIndex);
        // The count includes the class itself, so a leaf such as RectTransform has 1 and
        // Transform, with that single child, has 2.
        EXPECT_EQ(expected.descendants, record->descendantCount);
    }
    // 204 classes under Object, Object included, plus 12 value types.
    EXPECT_EQ(216u, tree.registry.GetRuntimeTypeCount());
    for (const TypeRecord& valueType : tree.valueTypes)
    {
        // Value types come after the whole Object tree, in 204 to 215. Which one gets which index
        // is left open; overlap with the range of Object would make IsDerivedFrom take them for
        // objects.
        EXPECT_GE(valueType.runtimeTypeIndex, 204u) << valueType.className;
        EXPECT_LE(valueType.runtimeTypeIndex, 215u) << valueType.className;
        EXPECT_EQ(1u, valueType.descendantCount);
    }
}

// Compares IsDerivedFrom with a plain walk up the base pointers for each ordered pair of numbered
// types, value types included. This catches a range that is too long as well as one that is too
// short.
TEST(TypeRegistry, EveryClassRangeHoldsExactlyItsDescendants)
{
    DocumentedTree tree;
    uint32_t count = tree.registry.GetRuntimeTypeCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const TypeRecord* record = tree.registry.GetRuntimeType(i);
        ASSERT_NE(nullptr, record);
        // The index table and the number stored in the record must agree, as code goes from one to
        // the other in both directions.
        EXPECT_EQ(i, record->runtimeTypeIndex);
        for (uint32_t j = 0; j < count; ++j)
        {
            const TypeRecord* other = tree.registry.GetRuntimeType(j);
            bool reallyDerived = false;
            // The walk starts at the type itself, so a type counts as derived from itself, in line
            // with descendantCount including the class.
            for (const TypeRecord* walk = other; walk != nullptr; walk = walk->base)
                reallyDerived = reallyDerived || walk == record;
            // Fatal, so that a broken numbering stops at its first wrong pair instead of reporting
            // a large part of the 46656 pairs.
            ASSERT_EQ(reallyDerived, other->IsDerivedFrom(record)) << other->className << " / " << record->className;
        }
    }
}

// Fixes the tie-break between siblings. Without one, the indices would follow registration order,
// and the fixture registers in reverse to expose that.
TEST(TypeRegistry, SiblingsAreNumberedInByteOrderOfTheirNames)
{
    DocumentedTree tree;
    // Byte order puts every upper-case letter before every lower-case one: "GUILayer" < "GridLayout".
    const char* kAscending[] = {"Animator", "Camera", "Canvas", "GUILayer", "GridLayout", "MonoBehaviour"};
    // Compares neighbours in the list, which is enough because less-than is transitive. The
    // indices need not be adjacent: Animator and Camera have other Behaviour children and their
    // subtrees between them.
    for (size_t i = 1; i < sizeof(kAscending) / sizeof(kAscending[0]); ++i)
    {
        EXPECT_LT(tree.RecordNamed(kAscending[i - 1])->runtimeTypeIndex, tree.RecordNamed(kAscending[i])->runtimeTypeIndex)
            << kAscending[i - 1] << " before " << kAscending[i];
    }
}

TEST(TypeRegistry, FindAllDerivedTypesOfTextureSkipsAbstractOnesWhenAsked)
{
    DocumentedTree tree;
    dynamic_array<const TypeRecord*> found;
    // The filter parameter is an int, so true arrives as 1, the value that drops abstract classes,
    // and false further down arrives as 0.
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Texture"), found, true);
    std::vector<std::string> names;
    for (const TypeRecord* record : found)
        names.push_back(record->className);
    const char* kConcrete[] = {"Texture2D", "Cubemap", "RenderTexture", "CustomRenderTexture", "Texture3D", "SparseTexture",
        "ProceduralTexture", "Texture2DArray", "CubemapArray", "MovieTexture", "WebCamTexture", "LowerResBlitTexture"};
    // Twelve names here and twelve results, together with the membership checks below, mean the
    // result is exactly this set. The order of the result is not checked in this test.
    EXPECT_EQ(sizeof(kConcrete) / sizeof(kConcrete[0]), names.size());
    for (const char* name : kConcrete)
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
    // Texture is abstract too, so the filter applies to the requested class itself and not just to
    // those below it.
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "Texture"));
    // An abstract class is skipped on its own, without its subtree: MovieTexture and WebCamTexture
    // derive from this one and are still expected above.
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "BaseVideoTexture"));

    dynamic_array<const TypeRecord*> all;
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Texture"), all, false);
    // The twelve concrete classes plus Texture and BaseVideoTexture.
    ASSERT_EQ(14u, all.size());
    // The requested class has the lowest index in its own range, so it comes first when it is not
    // filtered out.
    EXPECT_STREQ("Texture", all[0]->className);
}

// The bool arguments convert to matching modes, false to 0 for exact and true to 1 for ignoring
// case.
TEST(TypeRegistry, FindTypeByNameIgnoresCaseOnlyWhenAsked)
{
    DocumentedTree tree;
    EXPECT_EQ(nullptr, tree.registry.FindTypeByName("gameobject", false));
    EXPECT_EQ(tree.RecordNamed("GameObject"), tree.registry.FindTypeByName("gameobject", true));
    EXPECT_EQ(tree.RecordNamed("GameObject"), tree.registry.FindTypeByName("GameObject", false));
    EXPECT_EQ(tree.RecordNamed("Canvas"), tree.registry.FindTypeByPersistentID(223));
    EXPECT_STREQ("UI", tree.RecordNamed("Canvas")->classNamespace);
    // An id that no class registered gives null here; it does not bring a placeholder into being.
    EXPECT_EQ(nullptr, tree.registry.FindTypeByPersistentID(424242));
}

// A clash of ids is reported but not refused. The id then leads to the later record, while the
// earlier class stays reachable by name, so the two lookups disagree about it from then on.
TEST(TypeRegistry, DuplicatePersistentIDIsReportedAndLaterRecordWins)
{
    DocumentedTree tree;
    TypeRecord impostor;
    TypeRegistrationDesc desc = {};
    desc.init.base = tree.RecordNamed("Object");
    desc.init.className = "Impostor";
    // The id that GameObject already holds in the tree.
    desc.init.persistentTypeID = 1;
    desc.type = &impostor;
    // Created after the tree and just before the clashing registration, so that the single
    // expected message belongs to that call.
    LogTestCapture capture;
    tree.registry.Register(desc);
    ASSERT_EQ(1u, capture.listened.size());
    // The new class is named first and the one already holding the id second. The text is compared
    // whole, including the trailing line break.
    EXPECT_EQ("ClassID 1 (Impostor) conflicts with that of another class (GameObject). Please resolve the conflict.\n",
        capture.listened[0].text);
    // The id map entry was replaced by the later record.
    EXPECT_EQ(&impostor, tree.registry.FindTypeByPersistentID(1));
    // The name map is keyed separately, so the clash on the id does not remove the entry of the
    // earlier class.
    EXPECT_EQ(tree.RecordNamed("GameObject"), tree.registry.FindTypeByName("GameObject"));
}

TEST(TypeRegistry, StrippedRecordsStayOutOfNameMapAndNumbering)
{
    // Left unnumbered so that the stripped record is already present when indices are assigned.
    // Added afterwards, it would lack an index anyway and the test would prove nothing.
    DocumentedTree tree(false);
    TypeRecord stripped;
    tree.registry.RegisterTypeWithoutFactory(777777, &stripped, "StrippedThing", "");
    tree.registry.AssignRuntimeTypeIndices();
    EXPECT_EQ(nullptr, tree.registry.FindTypeByName("StrippedThing"));
    EXPECT_EQ(&stripped, tree.registry.FindTypeByPersistentID(777777));
    // Such a record has no known object size, which is stored as -1, as it is for placeholders.
    EXPECT_EQ(-1, stripped.size);
    EXPECT_FALSE(stripped.HasValidRuntimeTypeIndex());
    // The same total as without the stripped record, so it took no index and left no gap.
    EXPECT_EQ(216u, tree.registry.GetRuntimeTypeCount());
}

// Runs on an empty registry, which shows that making a placeholder needs neither registered
// classes nor a numbering.
TEST(TypeRegistry, UnknownPersistentIDGetsOnePlaceholderRecord)
{
    TypeRegistry registry;
    const TypeRecord* first = registry.GetOrCreateTypeForPersistentID(5555);
    ASSERT_NE(nullptr, first);
    // The same pointer on each request lets callers compare types of unknown classes by address.
    EXPECT_EQ(first, registry.GetOrCreateTypeForPersistentID(5555));
    EXPECT_STREQ("[UNREGISTERED]", first->className);
    EXPECT_STREQ("Core", first->module);
    EXPECT_EQ(5555, first->persistentTypeID);
    EXPECT_EQ(-1, first->size);
    // With no factory there is no way to create an object from a placeholder; it merely stands for
    // the id.
    EXPECT_EQ(nullptr, first->factory);
    EXPECT_EQ(kInvalidRuntimeTypeIndex, first->runtimeTypeIndex);
    // Asking for a placeholder must not make the id look registered, or readers that test for null
    // here would take an unknown class for a known one.
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentID(5555));
}

// Checks the gap between looking an id up and inserting it: threads that all miss at the same
// moment must still end up with one shared record per id.
TEST(TypeRegistry, ThreadsAskingForTheSameUnknownIDShareOneRecord)
{
    for (int round = 0; round < 20; ++round)
    {
        // A fresh registry in each round, because an id can be requested for the first time only
        // once per registry. The repetition gives the race twenty chances to show.
        TypeRegistry registry;
        constexpr int kThreads = 8;
        const TypeRecord* results[kThreads] = {};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // The thread number is captured by value because the loop changes it while threads are
            // running. The rest is captured by reference, which holds because the threads are
            // joined before those locals go out of scope.
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Holds each thread until all eight have started, so that their first requests
                // overlap. Without it, early threads could finish before late ones begin.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int id = 0; id < 16; ++id)
                {
                    const TypeRecord* record = registry.GetOrCreateTypeForPersistentID(9000 + id);
                    // One id out of the sixteen is kept for comparison, 9000 + 7 = 9007. Each
                    // thread writes its own slot, so the array needs no lock.
                    if (id == 7)
                        results[t] = record;
                }
            });
        }
        // Joining also makes the writes of the threads visible here, so the results must not be
        // read any earlier.
        for (std::thread& thread : threads)
            thread.join();
        // Rules out the case where all slots are null and would therefore compare equal below.
        ASSERT_NE(nullptr, results[0]);
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(results[0], results[t]);
        EXPECT_EQ(9007, results[0]->persistentTypeID);
    }
}

// Log of the callbacks in call order. It lives outside the test because the callbacks take no
// argument and the lambdas capture nothing, so they have no other way to reach it. Initialising
// adds the id and cleanup adds its negative.
static std::vector<int> s_ClassCallbackCalls;

TEST(TypeRegistry, ClassCallbacksRunInPersistentIDOrderAndCleanupReversed)
{
    // The log outlives a single run of the test, so a repeated run in the same process would
    // otherwise start with old entries.
    s_ClassCallbackCalls.clear();
    TypeRegistry registry;
    TypeRecord records[3];
    struct Row
    {
        const char* name;
        int32_t id;
        TypeCallbackFunction initialize;
        TypeCallbackFunction cleanup;
    };
    // Listed as 30, 10, 20, so neither registration order nor its reverse gives the expected
    // result. B has no initialize callback, which covers skipping a null one while its cleanup
    // still runs.
    const Row kRows[] = {
        {"C", 30, [] { s_ClassCallbackCalls.push_back(30); }, [] { s_ClassCallbackCalls.push_back(-30); }},
        {"A", 10, [] { s_ClassCallbackCalls.push_back(10); }, [] { s_ClassCallbackCalls.push_back(-10); }},
        {"B", 20, nullptr, [] { s_ClassCallbackCalls.push_back(-20); }},
    };
    for (int i = 0; i < 3; ++i)
    {
        TypeRegistrationDesc desc = {};
        desc.init.className = kRows[i].name;
        desc.init.persistentTypeID = kRows[i].id;
        desc.type = &records[i];
        desc.initializeClass = kRows[i].initialize;
        desc.cleanupClass = kRows[i].cleanup;
        registry.Register(desc);
    }
    // No indices are assigned before this: the callbacks go by persistent id and do not need the
    // numbering.
    registry.InitializeClasses();
    registry.CleanupClasses();
    // Initialising goes up through 10, 20 and 30 and logs 10 and 30, as 20 has no callback.
    // Cleanup comes down through 30, 20 and 10 and logs all three.
    EXPECT_EQ((std::vector<int>{10, 30, -30, -20, -10}), s_ClassCallbackCalls);
}

// Builds a small tree of its own, because the rows of the documented tree carry no attributes.
TEST(TypeRegistry, AttributeQuerySelectsOnlyClassesListingTheAttribute)
{
    TypeRegistry registry;
    TypeRecord object, texture, texture2D, cubemap, mesh;
    // The attribute is identified by the address of its type record. The records point at this
    // array, so it has to stay alive until the numbering has read it.
    const TypeAttribute kExclude[] = {{&kExcludeFromReferenceScanAttribute, nullptr}};
    struct Row
    {
        TypeRecord* record;
        const TypeRecord* base;
        const char* name;
        int32_t id;
        bool excluded;
    };
    // The attribute is per class: Cubemap derives from an excluded class without listing it.
    const Row kRows[] = {
        {&object, nullptr, "Object", 0, false},
        {&texture, &object, "Texture", 27, false},
        {&texture2D, &texture, "Texture2D", 28, true},
        {&cubemap, &texture2D, "Cubemap", 89, false},
        {&mesh, &object, "Mesh", 43, true},
    };
    for (const Row& row : kRows)
    {
        // Built anew for each row, so the attributes of an excluded class cannot carry over to the
        // row after it.
        TypeRegistrationDesc desc = {};
        desc.init.base = row.base;
        desc.init.className = row.name;
        desc.init.persistentTypeID = row.id;
        if (row.excluded)
        {
            desc.init.attributes = kExclude;
            desc.init.attributeCount = 1;
        }
        desc.type = row.record;
        registry.Register(desc);
    }
    // This step also fills the query, whose bits are positions in this numbering. Object gets 0,
    // Mesh 1, Texture 2, Texture2D 3 and Cubemap 4, so bits 1 and 3 are expected to be set.
    // Reading the query before this call would tell nothing about these classes.
    registry.AssignRuntimeTypeIndices();
    const TypeAttributeQuery& query = GetExcludeFromReferenceScanQuery();
    // Texture checks that the attribute does not spread up to a base, and Cubemap that it does not
    // spread down to a derived class.
    for (const Row& row : kRows)
        EXPECT_EQ(row.excluded, query.Contains(row.record->runtimeTypeIndex)) << row.name;
}

// The name must match in full. A prefix, an empty string or a name with its namespace in front
// finds nothing in either mode.
TEST(TypeRegistry, FindTypeByNameMatchesTheClassNameAloneInTheRequestedMode)
{
    DocumentedTree tree;
    struct Case
    {
        const char* name;
        // An int and not the enum, so that the table can hold values such as 2 and -1 that the
        // enum does not name.
        int mode;
        const char* expected;
    };
    const Case kCases[] = {
        {"Transform", 0, "Transform"},
        {"transform", 0, nullptr},
        {"transform", 1, "Transform"},
        {"TRANSFORM", 1, "Transform"},
        // Every mode but 1 matches exactly.
        {"transform", 2, nullptr},
        {"Transform", 2, "Transform"},
        {"transform", -1, nullptr},
        {"Canvas", 0, "Canvas"},
        {"UI::Canvas", 0, nullptr},
        {"UI::Canvas", 1, nullptr},
        {"KavriEngine.Transform", 0, nullptr},
        {"Transfor", 1, nullptr},
        {"", 0, nullptr},
        {"", 1, nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        const TypeRecord* found = tree.registry.FindTypeByName(c.name, c.mode);
        // A null expectation is handled here because RecordNamed passes its argument straight to
        // strcmp.
        EXPECT_EQ(c.expected != nullptr ? tree.RecordNamed(c.expected) : nullptr, found);
    }
}

// Guards the comparison by text. TypeNameEqual accepts equal addresses at once, so a lookup with
// the registered pointer itself would succeed even if the hash or the comparison of the characters
// were wrong.
TEST(TypeRegistry, FindTypeByNameMatchesAnEqualTextAtAnotherAddress)
{
    DocumentedTree tree;
    // An array initialised from the literal has storage of its own, unlike a second literal, which
    // may share its address with the first.
    char copy[] = "MonoBehaviour";
    // Checks the premise of the test. The casts make this a comparison of addresses and not of
    // text.
    EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(tree.RecordNamed("MonoBehaviour")->className));
    EXPECT_EQ(tree.RecordNamed("MonoBehaviour"), tree.registry.FindTypeByName(copy, 0));
}

TEST(TypeRegistry, CaseFoldingTouchesOnlyAsciiLetters)
{
    TypeRegistry registry;
    TypeRecord object, odd;
    TypeRegistrationDesc desc = {};
    desc.init.className = "Object";
    desc.init.persistentTypeID = 0;
    desc.type = &object;
    registry.Register(desc);
    // The descriptor is used again, so fields not set here keep their values from the registration
    // of Object.
    desc.init.base = &object;
    desc.init.className = "Odd_[Name]";
    desc.init.persistentTypeID = 5001;
    desc.type = &odd;
    registry.Register(desc);
    // All letters have their case flipped while the punctuation is unchanged, so a match needs
    // folding on both sides or in both directions.
    EXPECT_EQ(&odd, registry.FindTypeByName("oDD_[nAME]", 1));
    // '_' and '[' / ']' lie between the upper- and lower-case letters: folding them would mismatch.
    EXPECT_EQ(nullptr, registry.FindTypeByName("odd\x7f[name]", 1));
    // Upper and lower case differ by 0x20 in ASCII, and so do '[' 0x5b and '{' 0x7b, ']' 0x5d and
    // '}' 0x7d, and '_' 0x5f and 0x7f. A fold that set this bit on any character would wrongly
    // match both names.
    EXPECT_EQ(nullptr, registry.FindTypeByName("odd_{name}", 1));
}

TEST(TypeRegistry, PlaceholdersAreNeverFoundByNameOrByRegisteredID)
{
    DocumentedTree tree;
    // Made before the lookups, so that they run while a record with this class name and id really
    // exists.
    const TypeRecord* placeholder = tree.registry.GetOrCreateTypeForPersistentID(424242);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(nullptr, tree.registry.FindTypeByName("[UNREGISTERED]", 0));
    // Mode 1 walks the table instead of hashing, so it is checked separately from the exact
    // lookup.
    EXPECT_EQ(nullptr, tree.registry.FindTypeByName("[unregistered]", 1));
    EXPECT_EQ(nullptr, tree.registry.FindTypeByPersistentID(424242));
}

// Shows that placeholders and registered classes are kept apart even for the same id: both records
// exist side by side and each lookup keeps returning its own.
TEST(TypeRegistry, PlaceholderForARegisteredIDIsStillAPlaceholder)
{
    DocumentedTree tree;
    // The registered class is not consulted: readers must ask FindTypeByPersistentID first.
    const TypeRecord* placeholder = tree.registry.GetOrCreateTypeForPersistentID(4);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_NE(tree.RecordNamed("Transform"), placeholder);
    EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
    EXPECT_EQ(4, placeholder->persistentTypeID);
    EXPECT_EQ(tree.RecordNamed("Transform"), tree.registry.FindTypeByPersistentID(4));
    // The placeholder also stays stable when a registered class has the same id.
    EXPECT_EQ(placeholder, tree.registry.GetOrCreateTypeForPersistentID(4));
}

// Pins the whole content of a placeholder, since code that receives one reads these fields without
// knowing that the class is missing.
TEST(TypeRegistry, PlaceholderRecordFieldsAndAlignment)
{
    TypeRegistry registry;
    // Zero, -1 and both ends of the range show that no id is set aside as a special value. The
    // minimum is written as a subtraction because 2147483648 does not fit an int literal. The last
    // id belongs to a value type in the table above, but this registry is empty.
    const int32_t kIDs[] = {0, -1, 2147483647, -2147483647 - 1, 100000};
    for (int32_t id : kIDs)
    {
        SCOPED_TRACE(id);
        const TypeRecord* record = registry.GetOrCreateTypeForPersistentID(id);
        ASSERT_NE(nullptr, record);
        // Placeholders are allocated at run time, so their alignment to 16 bytes has to be checked
        // on the address.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record) % 16);
        EXPECT_EQ(nullptr, record->base);
        EXPECT_EQ(nullptr, record->factory);
        EXPECT_STREQ("[UNREGISTERED]", record->className);
        // Empty but not null, so that readers can treat the namespace as a string without a check.
        ASSERT_NE(nullptr, record->classNamespace);
        EXPECT_STREQ("", record->classNamespace);
        EXPECT_STREQ("Core", record->module);
        EXPECT_EQ(id, record->persistentTypeID);
        EXPECT_EQ(-1, record->size);
        // The marker for a type without an index. It lies far above any real index, so
        // GetRuntimeType answers null for it and TypeAttributeQuery::Contains answers false.
        EXPECT_EQ(0x80000000u, record->runtimeTypeIndex);
        // Zero, where a numbered leaf has 1: the range of a placeholder does not even contain the
        // placeholder.
        EXPECT_EQ(0u, record->descendantCount);
        EXPECT_EQ(0, record->isAbstract);
        EXPECT_EQ(0, record->secondFlag);
        EXPECT_EQ(0, record->thirdFlag);
        EXPECT_EQ(0, record->isStripped);
        EXPECT_EQ(nullptr, record->attributes);
        EXPECT_EQ(0u, record->attributeCount);
    }
    // One entry per distinct id, with none lost or merged at the extremes.
    EXPECT_EQ(sizeof(kIDs) / sizeof(kIDs[0]), registry.GetPlaceholderCount());
}

// Counts entries, where the earlier threaded test compares pointers. A thread that loses the race
// and leaves a second entry behind would show up here even if callers had all received the same
// record.
TEST(TypeRegistry, ConcurrentFirstRequestsLeaveOneTableEntryPerID)
{
    TypeRegistry registry;
    constexpr int kThreads = 6;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            // All six threads ask for the same ids in the same order, so they keep colliding on
            // first requests: 192 calls for 32 ids.
            for (int id = 0; id < 32; ++id)
                registry.GetOrCreateTypeForPersistentID(70000 + id);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(32u, registry.GetPlaceholderCount());
}

TEST(TypeRegistry, FindAllDerivedTypesOfBehaviourListsTheBaseFirstUnlessFilteredAsAbstract)
{
    DocumentedTree tree;
    dynamic_array<const TypeRecord*> all;
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Behaviour"), all, 0);
    // Fatal, because the first element is read next.
    ASSERT_EQ(73u, all.size());
    EXPECT_EQ(tree.RecordNamed("Behaviour"), all[0]);
    // The result has no gaps and is in index order, so it is the range of Behaviour copied from
    // the index table: 3 to 75, which is 73 entries.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i - 1]->runtimeTypeIndex + 1, all[i]->runtimeTypeIndex);

    dynamic_array<const TypeRecord*> concrete;
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Behaviour"), concrete, 1);
    EXPECT_EQ(concrete.end(), std::find(concrete.begin(), concrete.end(), tree.RecordNamed("Behaviour")));
    EXPECT_NE(concrete.end(), std::find(concrete.begin(), concrete.end(), tree.RecordNamed("MonoBehaviour")));
    for (const TypeRecord* record : concrete)
        EXPECT_EQ(0, record->isAbstract) << record->className;

    // Any filter but 1 lists everything.
    dynamic_array<const TypeRecord*> other;
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Behaviour"), other, 2);
    EXPECT_EQ(73u, other.size());
}

// Room is reserved once from descendantCount, before the filter is applied. For Texture that is 14
// slots, of which 12 are used when the two abstract classes are left out.
TEST(TypeRegistry, FindAllDerivedTypesRaisesASmallCapacityToTheDescendantCount)
{
    DocumentedTree tree;
    dynamic_array<const TypeRecord*> found;
    tree.registry.FindAllDerivedTypes(tree.RecordNamed("Texture"), found, 1);
    EXPECT_EQ(14u, found.capacity());
    EXPECT_EQ(12u, found.size());
}

// The function appends, so callers can gather several subtrees in one array. It must hold both for
// an array that owns its memory and for one that was pointed at a buffer of the caller.
TEST(TypeRegistry, FindAllDerivedTypesKeepsExistingElementsInFront)
{
    DocumentedTree tree;
    const TypeRecord* kExisting[] = {tree.RecordNamed("Mesh"), tree.RecordNamed("Shader"), tree.RecordNamed("Camera")};
    struct Case
    {
        const char* what;
        bool external;
    };
    const Case kCases[] = {{"owned buffer", false}, {"borrowed buffer", true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so the borrowed array can be compared with the untouched
        // originals afterwards.
        const TypeRecord* borrowed[3] = {kExisting[0], kExisting[1], kExisting[2]};
        dynamic_array<const TypeRecord*> found;
        if (c.external)
            found.assign_external(borrowed, borrowed + 3);
        else
        {
            for (const TypeRecord* record : kExisting)
                found.push_back(record);
        }
        tree.registry.FindAllDerivedTypes(tree.RecordNamed("Transform"), found, 0);
        // Three existing elements plus Transform and its one child.
        ASSERT_EQ(5u, found.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kExisting[i], found[i]);
        EXPECT_EQ(tree.RecordNamed("Transform"), found[3]);
        EXPECT_EQ(tree.RecordNamed("RectTransform"), found[4]);
        // In the borrowed case, growing has to move the elements to memory of the array's own; in
        // the other case this holds from the start.
        EXPECT_TRUE(found.owns_data());
        // The borrowed buffer was copied, never written.
        EXPECT_EQ(kExisting[2], borrowed[2]);
    }
}

// A type outside the numbering has no range, so the call must end quietly and not index the table
// with the invalid marker.
TEST(TypeRegistry, FindAllDerivedTypesOfAnUnnumberedBaseAppendsNothing)
{
    DocumentedTree tree;
    TypeRecord unregistered;
    unregistered.className = "NeverRegistered";
    // Two ways to lack an index: a placeholder handed out by the registry, and a record that no
    // registry has ever seen.
    const TypeRecord* kBases[] = {tree.registry.GetOrCreateTypeForPersistentID(31337), &unregistered};
    for (const TypeRecord* base : kBases)
    {
        dynamic_array<const TypeRecord*> found;
        // One element is put in first, so that a call that cleared the array would be told apart
        // from one that added nothing.
        found.push_back(tree.RecordNamed("Mesh"));
        tree.registry.FindAllDerivedTypes(base, found, 0);
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(tree.RecordNamed("Mesh"), found[0]);
    }
}

// The separator appears only when there is a namespace: an empty one, as for Transform, gives the
// bare class name without leading colons.
TEST(TypeRegistry, QualifiedNameJoinsANamespaceWithTwoColons)
{
    DocumentedTree tree;
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case kCases[] = {
        {"Canvas", "UI::Canvas"},
        {"Transform", "Transform"},
        {"TextMesh", "TextRenderingPrivate::TextMesh"},
    };
    for (const Case& c : kCases)
    {
        EngineString qualified = tree.RecordNamed(c.name)->GetQualifiedName();
        EXPECT_STREQ(c.expected, qualified.c_str());
        // The label of the returned string is part of what is expected, so that its memory is
        // counted under strings.
        EXPECT_EQ(kMemString, qualified.GetLabel());
    }
    TypeRecord nullNamespace;
    nullNamespace.className = "Loose";
    // Null must be treated like an empty namespace, since a record can be filled in by hand
    // without passing through Register.
    nullNamespace.classNamespace = nullptr;
    // The temporary string lives until the end of the full expression, so its characters are still
    // valid during the comparison.
    EXPECT_STREQ("Loose", nullNamespace.GetQualifiedName().c_str());
}

// ---- readers-writer lock ----
