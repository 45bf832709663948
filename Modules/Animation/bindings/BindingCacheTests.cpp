// The binding cache and the legacy binder on components of the tests' own classes: fields found
// through the type tree and written in place, the owner told once per run of changed fields and
// never after custom or active-state writes, the active flag of a child (not of the root), custom
// bindings reached by name, and tables keyed by each component's own class.
#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/LegacyAnimationTestSupport.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// These records have static storage because GetType hands out their addresses for every component
// made here. Registration fills them once, and they then serve all the tests in the process.
TypeRecord s_FieldsBaseType, s_FieldsOneType, s_FieldsTwoType;

void RegisterFieldsClass(TypeRecord& record, const TypeRecord* base, const char* name, int32_t id, int32_t size)
{
    // SetUp runs before every test, so from the second test on each record already carries its
    // class name and the call ends here instead of registering the class twice.
    if (record.className != kUnregisteredTypeName)
        return;
    TypeRegistrationDesc desc = {};
    desc.init.base = base;
    desc.init.className = name;
    desc.init.persistentTypeID = id;
    desc.init.size = size;
    desc.type = &record;
    GetTypeRegistry()->Register(desc);
    // Indices are assigned again after each addition, so the class has its runtime index before a
    // component of it is made.
    GetTypeRegistry()->AssignRuntimeTypeIndices();
}

// The log is shared by all components of these classes and outlives each test. Tests clear it
// after attaching their components, so that what it holds afterwards comes from the writes alone.
std::vector<int>& AwakeModes()
{
    static std::vector<int> modes;
    return modes;
}

// A component with animatable fields; every awake is recorded with its mode.
class AnimatedFields : public Component
{
public:
    explicit AnimatedFields(MemLabel label) : Component(label) {}
    const TypeRecord* GetType() const override { return &s_FieldsBaseType; }
    void OnLoaded() override { AwakeModes().push_back(GetAwakeModeInProgress()); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base part goes first and the names given here are what the tests bind by, so
        // renaming one breaks the binding and not the build.
        Component::Transfer(transfer);
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(on, "m_On");
        transfer.Align();
    }
    float speed = 0.0f;
    int32_t count = 0;
    // SetBoundCurveFloat writes this field through a uint8_t pointer, as 0 or 1.
    bool on = false;
};
IMPLEMENT_OBJECT_SERIALIZE(AnimatedFields)

// Two derived classes with one field each at the same place.
class FieldsOne : public AnimatedFields
{
public:
    explicit FieldsOne(MemLabel label) : AnimatedFields(label) {}
    const TypeRecord* GetType() const override { return &s_FieldsOneType; }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AnimatedFields::Transfer(transfer);
        transfer.Transfer(extra, "m_OnlyInOne");
    }
    // A float here and an integer in FieldsTwo: if the two classes shared one table, a curve for
    // this field would put float bits into the other class's integer.
    float extra = 0.0f;
};
IMPLEMENT_OBJECT_SERIALIZE(FieldsOne)

class FieldsTwo : public AnimatedFields
{
public:
    explicit FieldsTwo(MemLabel label) : AnimatedFields(label) {}
    const TypeRecord* GetType() const override { return &s_FieldsTwoType; }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AnimatedFields::Transfer(transfer);
        transfer.Transfer(other, "m_OnlyInTwo");
    }
    // The start value is not 0, so a stray write of zero would show as well.
    int32_t other = 7;
};
IMPLEMENT_OBJECT_SERIALIZE(FieldsTwo)

void RegisterFieldClasses()
{
    // The base comes first because both derived registrations name its record as their base. The
    // three IDs must stay distinct.
    RegisterFieldsClass(s_FieldsBaseType, &kTypeRecordComponent, "AnimatedFields", 931601, sizeof(AnimatedFields));
    RegisterFieldsClass(s_FieldsOneType, &s_FieldsBaseType, "FieldsOne", 931602, sizeof(FieldsOne));
    RegisterFieldsClass(s_FieldsTwoType, &s_FieldsBaseType, "FieldsTwo", 931603, sizeof(FieldsTwo));
}

using RecordingCustom = RecordingCustomBinding;

// Gives each test a root with one child, the registered classes and a binding cache. Paths in the
// tests are resolved from the root, so "child" names the child and an empty path the root itself.
class BindingCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFieldClasses();
        if (GetBindingCache() == nullptr)
        {
            // The cache is made only after the classes are registered, and only when there is
            // none; one that already exists is used and left in place by TearDown.
            InitializeBindingCache(nullptr);
            m_OwnsCache = true;
        }
        root = objects.MakeGameObject("root");
        child = objects.MakeGameObject("child", root);
        // Drops what earlier tests left in the shared log.
        AwakeModes().clear();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the scene objects still
        // exist while the cache is released.
        if (m_OwnsCache)
            ReleaseBindingCache(nullptr);
    }
    // Binds by way of the legacy binder instead of asking the cache directly, and returns the
    // binder's answer. Callers pass a zeroed curve, so that a bindType of 0 after a failure can be
    // checked.
    bool Bind(const char* path, const TypeRecord* type, const char* attribute, AnimationBoundCurve& out)
    {
        CurveID key{path, type, attribute, nullptr, 0};
        // Must come before BindCurve, since the initialiser above leaves a 0 in the key's last
        // place.
        key.ComputeTransformHash();
        return GetAnimationBinder()->BindCurve(key, out, *root->GetTransform());
    }
    SceneObjects objects;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    bool m_OwnsCache = false;
};

TEST_F(BindingCacheTest, FieldsBindByKindAndTheOwnerHearsOfWritesInPlace)
{
    AnimatedFields* fields = objects.Make<AnimatedFields>();
    child->AddComponentInternal(fields);
    // Attaching the component may already have recorded an awake.
    AwakeModes().clear();
    const struct
    {
        const char* attribute;
        uint32_t kind;
        // The same 2.5 goes to a float and an integer: the float keeps it, the integer stores
        // floor(2.5 + 0.5) = 3. For the bool, 1.0 is over the 0.001 limit and stores true.
        float written;
    } cases[] = {{"m_Speed", kBindFloat, 2.5f}, {"m_Count", kBindInt, 2.5f}, {"m_On", kBindBool, 1.0f}};
    for (const auto& c : cases)
    {
        AnimationBoundCurve bound{};
        ASSERT_TRUE(Bind("child", &s_FieldsBaseType, c.attribute, bound)) << c.attribute;
        EXPECT_EQ(c.kind, bound.curve.bindType) << c.attribute;
        EXPECT_EQ(fields, bound.curve.targetObject);
        // Each value differs from the field's initial 0 or false, so every write must report a
        // change.
        EXPECT_TRUE(SetBoundCurveFloatValue(bound, c.written));
        // Called once per field here, hence three awakes below; the blend test further down
        // expects one for a whole run.
        NotifyBoundCurveWritten(bound);
    }
    EXPECT_EQ(2.5f, fields->speed);
    EXPECT_EQ(3, fields->count);
    EXPECT_TRUE(fields->on);
    EXPECT_EQ((std::vector<int>{kAnimationBindingAwake, kAnimationBindingAwake, kAnimationBindingAwake}), AwakeModes());
    AnimationBoundCurve missing{};
    EXPECT_FALSE(Bind("child", &s_FieldsBaseType, "m_NoSuchField", missing));
    // A failed bind must leave the curve at kind 0, which the read and write functions do not
    // accept.
    EXPECT_EQ(0u, missing.curve.bindType);
    EXPECT_FALSE(Bind("nobody", &s_FieldsBaseType, "m_Speed", missing));
}

TEST_F(BindingCacheTest, TheActiveFlagOfAChildBindsAndTheRootsDoesNotThroughTheCache)
{
    BindingCache& cache = *GetBindingCache();
    GenericBinding binding{};
    cache.GenerateBinding("child", &kTypeRecordGameObject, 0, "m_IsActive", false, binding);
    BoundCurve curve{};
    ASSERT_EQ(&kTypeRecordBool, cache.BindCurve(binding, *child->GetTransform(), curve));
    EXPECT_EQ(kBindGameObjectActive, curve.bindType);
    // The flag does change here, yet the answer is false: SetActive does the work on the game
    // object and no field was written in place.
    EXPECT_FALSE(SetBoundCurveFloat(curve, 0.0f)) << "never asks for the notification";
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_EQ(0.0f, GetBoundCurveFloat(curve));
    SetBoundCurveFloat(curve, 1.0f);
    EXPECT_TRUE(child->IsSelfActive());

    // An empty path with the same property now means the root, which the cache must refuse by
    // returning no type.
    cache.GenerateBinding("", &kTypeRecordGameObject, 0, "m_IsActive", false, binding);
    BoundCurve rootCurve{};
    EXPECT_EQ(nullptr, cache.BindCurve(binding, *root->GetTransform(), rootCurve)) << "the animated root's own flag";
}

TEST_F(BindingCacheTest, CustomBindingsAreReachedByNameAndWrittenWithoutNotification)
{
    // Static because the cache keeps the registered pointer, and a cache the fixture did not make
    // lives on after this test.
    static RecordingCustom custom;
    AnimatedFields* fields = objects.Make<AnimatedFields>();
    child->AddComponentInternal(fields);
    GetBindingCache()->RegisterCustomBinding(&s_FieldsBaseType, kBindRendererFirst, &custom);
    AwakeModes().clear();
    AnimationBoundCurve bound{};
    ASSERT_TRUE(Bind("child", &s_FieldsBaseType, "custom.value", bound));
    EXPECT_EQ(uint32_t(kBindRendererFirst), bound.curve.bindType);
    EXPECT_EQ(&custom, bound.curve.customBinding);
    SetBoundCurveFloatValue(bound, 4.0f);
    // Harmless to call after a custom write, but it must not wake the component, as the empty log
    // below confirms.
    NotifyBoundCurveWritten(bound);
    EXPECT_EQ(4.0f, custom.last);
    EXPECT_TRUE(AwakeModes().empty());

    // The bound name comes from the custom binding; plain fields and missing paths have none.
    struct NameCase
    {
        const char* path;
        const char* property;
        const char* expected;
    };
    const NameCase names[] = {
        {"child", "custom.value", "custom.value"},
        {"child", "m_Speed", ""},
        {"nowhere", "custom.value", ""},
    };
    for (const NameCase& c : names)
    {
        // Each description names the same class, so only the path and the property decide the
        // outcome.
        CurveBindingDescription description{EngineString(c.path, kMemString), EngineString(c.property, kMemString), &s_FieldsBaseType, 0, false};
        EXPECT_STREQ(c.expected, GetBindingCache()->GetBoundPropertyName(*root, description).c_str()) << c.path << " " << c.property;
    }
}

namespace
{
// Stands for the avatar lookup: index 3 for one known name, -1 for a hash that is no muscle. The
// 16 is the length of that name without its terminator.
int32_t MuscleOfHash(uint32_t hash)
{
    return hash == ComputeCRC32("Spine Front-Back", 16) ? 3 : -1;
}
}

// A muscle binding carries the muscle's index as its attribute, here 3, in place of the name's
// hash. The other cases each break one condition (an object curve, an unknown name, a class other
// than Animator) and must keep the plain CRC32 with customType 0.
TEST_F(BindingCacheTest, AnimatorPropertiesThatAreMusclesBecomeMuscleBindings)
{
    struct Case
    {
        const TypeRecord* type;
        const char* property;
        bool isPPtrCurve;
        uint8_t customType;
        uint32_t attribute;
    };
    const uint32_t spine = ComputeCRC32("Spine Front-Back", 16);
    const Case cases[] = {
        {&kTypeRecordAnimator, "Spine Front-Back", false, kBindAnimatorMuscle, 3},
        {&kTypeRecordAnimator, "Spine Front-Back", true, 0, spine},
        {&kTypeRecordAnimator, "Speed", false, 0, ComputeCRC32("Speed", 5)},
        {&s_FieldsBaseType, "Spine Front-Back", false, 0, spine},
    };
    BindingCache::SetMuscleIndexFunction(MuscleOfHash);
    for (const Case& c : cases)
    {
        GenericBinding binding{};
        GetBindingCache()->GenerateBinding("", c.type, 0, c.property, c.isPPtrCurve, binding);
        EXPECT_EQ(c.customType, binding.customType) << c.property;
        EXPECT_EQ(c.attribute, binding.attribute) << c.property;
    }
    // The function is static state of BindingCache, so it has to be taken out again or later tests
    // would see it; the same property then gives a plain binding.
    BindingCache::SetMuscleIndexFunction(nullptr);
    GenericBinding plain{};
    GetBindingCache()->GenerateBinding("", &kTypeRecordAnimator, 0, "Spine Front-Back", false, plain);
    EXPECT_EQ(0, plain.customType) << "no lookup installed";
}

TEST_F(BindingCacheTest, TablesAreKeyedByEachComponentsOwnClass)
{
    GameObject* other = objects.MakeGameObject("other", root);
    FieldsOne* one = objects.Make<FieldsOne>();
    FieldsTwo* two = objects.Make<FieldsTwo>();
    child->AddComponentInternal(one);
    other->AddComponentInternal(two);
    BindingCache& cache = *GetBindingCache();
    GenericBinding binding{};
    // The binding names the base class, which both components derive from, so one binding can be
    // tried on either of them.
    cache.GenerateBinding("child", &s_FieldsBaseType, 0, "m_OnlyInOne", false, binding);
    BoundCurve curve{};
    ASSERT_EQ(&kTypeRecordFloat, cache.BindCurve(binding, *child->GetTransform(), curve));
    // The address must be that of the field inside this very component, not merely one of the
    // right type.
    EXPECT_EQ(&one->extra, curve.targetAddress);
    // The same binding on the other derived class: its own table has no such field.
    BoundCurve second{};
    EXPECT_EQ(nullptr, cache.BindCurve(binding, *other->GetTransform(), second));
    EXPECT_EQ(0u, second.bindType);
    EXPECT_EQ(7, two->other);
}
}

namespace
{
// Plays a legacy clip with two plain fields, a custom name and the child's active flag, then
// counts the awakes of a single sample.
TEST_F(BindingCacheTest, ABlendTellsEachOwnerOnceForItsRunOfFields)
{
    bool ownsClass = false;
    // The animation class is started only when no manager exists, and closed at the end only if
    // this test started it.
    if (GetAnimationManager() == nullptr)
    {
        Animation::InitClass();
        ownsClass = true;
    }
    AnimatedFields* fields = objects.Make<AnimatedFields>();
    child->AddComponentInternal(fields);
    AnimationClip* clip = objects.Make<AnimationClip>();
    clip->SetName("fields");
    clip->SetLegacy(true);
    for (const char* attribute : {"m_Speed", "m_Count", "custom.value"})
    {
        clip->GetFloatCurves().push_back(FloatCurve());
        FloatCurve& curve = clip->GetFloatCurves().back();
        curve.path = EngineString("child", kMemAnimation);
        curve.attribute = EngineString(attribute, kMemAnimation);
        curve.classID = &s_FieldsBaseType;
        // Keys of 3 at 0 s and 5 at 1 s give 4 half way; the integer field stores floor(4 + 0.5) =
        // 4.
        curve.curve.AddKey(Keyframe(0.0f, 3.0f));
        curve.curve.AddKey(Keyframe(1.0f, 5.0f));
    }
    clip->GetFloatCurves().push_back(FloatCurve());
    FloatCurve& active = clip->GetFloatCurves().back();
    active.path = EngineString("child", kMemAnimation);
    active.attribute = EngineString("m_IsActive", kMemAnimation);
    active.classID = &kTypeRecordGameObject;
    // A single key of 1 keeps the child active throughout.
    active.curve.AddKey(Keyframe(0.0f, 1.0f));
    // The curves were edited directly through the clip's lists, so the clip is told before
    // anything plays it.
    clip->NotifyModified();
    Animation* animation = objects.Make<Animation>();
    // Leaves starting the clip to the explicit Play below.
    animation->SetPlayAutomatically(false);
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    PPtr<AnimationClip> entry;
    entry.SetInstanceID(clip->GetInstanceID());
    list.push_back(entry);
    animation->SetAnimations(list);
    root->AddComponentInternal(animation);
    animation->Play("fields", kStopAll);
    // The state is placed at the middle of the clip by hand, so the result depends on no clock.
    animation->GetState("fields")->SetTime(0.5);
    AwakeModes().clear();
    animation->Sample();
    EXPECT_EQ(4.0f, fields->speed);
    EXPECT_EQ(4, fields->count);
    EXPECT_EQ((std::vector<int>{kAnimationBindingAwake}), AwakeModes()) << "one notification for the two fields, none for the others";
    // Done while the animation manager still exists, since CleanupClass may follow.
    animation->CleanupBeforeDestroy();
    if (ownsClass)
        Animation::CleanupClass();
}
}
