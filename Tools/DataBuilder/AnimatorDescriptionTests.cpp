// Tests of the "animator" entry: one refusal per broken entry naming its place, and the made
// Animator, controller and clips played as the player plays them (bound on a real hierarchy,
// stepped frame by frame through the real graph): constant and keyed clips, a trigger's
// transition, an exit-time transition, the clip's event with its argument, and the objects after a
// trip through their own stored form.
#include "Tools/DataBuilder/AnimatorDescription.h"

#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace
{
using namespace AnimatorTestSupport;

// Parses the text and hands the whole document to ReadAnimatorObject as "objects[0]", the prefix
// the expected messages carry. Text that isn't a JSON object gives "not JSON" instead, so a typo
// in a case's text shows up as a wrong message and doesn't pass for a refusal by the reader.
bool Read(const std::string& text, AnimatorObjectDescription& out, std::string& error)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject())
    {
        error = "not JSON";
        return false;
    }
    return ReadAnimatorObject(document, out, "objects[0]", error);
}

// "Low" holds the object at y 0.5 (one constant clip) until the trigger "Go"; "High" lifts it from
// 1 to 2 over its first second with an event at 0.5 s, then returns to "Low" at its end.
const char* const kLowHigh = R"({"animator": {"cullingMode": "alwaysAnimate", "controller": {"name": "LowHigh",
  "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Level", "type": "float", "default": 2.5}],
  "clips": [
    {"name": "Low", "loop": true, "curves": [{"path": "", "property": "m_LocalPosition",
      "keys": [{"time": 0, "value": [0, 0.5, 0]}, {"time": 1, "value": [0, 0.5, 0]}]}]},
    {"name": "High", "curves": [{"path": "", "property": "m_LocalPosition",
      "keys": [{"time": 0, "value": [0, 1, 0]}, {"time": 1, "value": [0, 2, 0]}, {"time": 2, "value": [0, 2, 0]}]}],
      "events": [{"time": 0.5, "function": "OnHigh", "float": 7, "int": 3, "string": "up"}]}],
  "layers": [{"name": "Base Layer", "defaultState": "Low", "states": [
    {"name": "Low", "clip": "Low", "transitions": [{"to": "High", "conditions": [{"parameter": "Go", "mode": "if"}]}]},
    {"name": "High", "clip": "High", "transitions": [{"to": "Low", "hasExitTime": true, "exitTime": 1.0}]}]}]}}})";

// Kept outside the fixture because RecordEvent is a free function with no fixture to reach. It
// outlives a single test, so TearDown empties it.
std::vector<AnimationEvent> s_Fired;
// Copies the event whole, so that its name and arguments can still be checked after the frame that
// fired it. The other arguments are ignored.
bool RecordEvent(const AnimationEvent& event, Object*, const void*, const void*, const void*)
{
    s_Fired.push_back(event);
    return true;
}

// Splits the made objects between two owners: the Animator goes to the base fixture's m_Animators,
// and everything else Make produced stays in m_Made for this class to delete.
class AnimatorDescriptionTest : public AnimatorTest
{
protected:
    // The order matters. The hook comes off first, so nothing is recorded during destruction. The
    // base then destroys the Animators while the controller and clips they use still exist, and
    // only after that are the remaining objects deleted.
    void TearDown() override
    {
        SetAnimationEventFireFunctionForTests(nullptr);
        s_Fired.clear();
        AnimatorTest::TearDown();
        // Newest first, so copies go before the objects they were read from. Testing before
        // decrementing keeps the unsigned index valid: three objects give 2, 1, 0, and an empty
        // list never enters the loop.
        for (size_t i = m_Made.size(); i-- > 0;)
            DeleteObject(m_Made[i]);
    }
    // Serves both as the make callback of AddAnimatorComponents and as the source of blank copies
    // for the stored form test. A failed production is returned as null and not recorded, so
    // m_Made holds no null.
    Object* Make(const TypeRecord* type)
    {
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
        {
            // Reset runs before the caller gets the object, so values filled in from a description
            // or a stored form land on top of it and are not wiped.
            object->Reset();
            m_Made.push_back(object);
        }
        return object;
    }
    // The entry's objects on a new root; the Animator is bound as a loaded one is.
    Animator* Build(const AnimatorObjectDescription& description, std::vector<Object*>& assets)
    {
        GameObject* root = m_Objects.MakeGameObject("Cube");
        std::vector<Component*> added;
        std::string error;
        // A non-fatal check, since gtest's ASSERT macros can't be used in a function that returns
        // a value. Failure reaches the tests through the null return below, which they assert on.
        EXPECT_TRUE(AddAnimatorComponents(description, *root, [this](const TypeRecord* type) { return Make(type); }, added, assets, error)) << error;
        if (added.size() != 1)
            return nullptr;
        // The cast relies on the Animator being the only component added. The erase below relies
        // on it having come from Make: if it were not in m_Made, find would return end(), which
        // must not be erased.
        Animator* animator = static_cast<Animator*>(added[0]);
        // The Animator was made beside the other objects; the fixture destroys it before them.
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), animator));
        m_Animators.push_back(animator);
        // Assets are loaded in their list order, clips before the controller, and the Animator
        // last, so each object is loaded after the ones it uses.
        for (Object* asset : assets)
            asset->OnLoaded();
        animator->OnLoaded();
        return animator;
    }
    // Objects this fixture must delete. An Animator handed to m_Animators must not stay here, or
    // it would be deleted twice.
    std::vector<Object*> m_Made;
};
} // namespace

// Uses plain TEST, since refusals happen while reading and no object is made. The suite name must
// differ from the fixture's, because gtest doesn't allow TEST and TEST_F to share one.
TEST(AnimatorDescription, BrokenEntriesAreRefusedWithTheirPlace)
{
    // One layer with a single bare state, spliced into cases whose fault lies elsewhere in the
    // controller, so that missing layers can't be what is refused.
    const std::string layer = R"("layers": [{"name": "L", "states": [{"name": "A"}]}])";
    struct Case
    {
        const char* name;
        std::string text;
        const char* error;
    };
    // Some entries have more than one fault, which fixes the order of the checks: the bad culling
    // and update modes must be reported before the empty controller beside them. Places count from
    // zero, so the second "P" is parameters[1]. Its missing type is no fault, or parameters[0]
    // would be named first.
    const Case cases[] = {
        {"not an object", R"({"animator": 3})", "objects[0].animator: expected an object"},
        {"no controller", R"({"animator": {}})", "objects[0].animator.controller: expected the Animator's controller"},
        {"culling mode", R"({"animator": {"cullingMode": "sometimes", "controller": {}}})",
            "objects[0].animator.cullingMode: expected \"alwaysAnimate\", \"cullUpdateTransforms\" or \"cullCompletely\""},
        {"update mode", R"({"animator": {"updateMode": 2, "controller": {}}})", "objects[0].animator.updateMode: expected a string"},
        {"unnamed controller", R"({"animator": {"controller": {)" + layer + "}}}", "objects[0].animator.controller.name: expected a name"},
        {"no layers", R"({"animator": {"controller": {"name": "C", "layers": []}}})", "objects[0].animator.controller.layers: expected at least one layer"},
        {"parameter type", R"({"animator": {"controller": {"name": "C", "parameters": [{"name": "P", "type": "vector"}], )" + layer + "}}}",
            "objects[0].animator.controller.parameters[0].type: expected \"float\", \"int\", \"bool\" or \"trigger\""},
        {"parameter twice", R"({"animator": {"controller": {"name": "C", "parameters": [{"name": "P"}, {"name": "P"}], )" + layer + "}}}",
            "objects[0].animator.controller.parameters[1].name: names a parameter twice"},
        {"state's clip", R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "clip": "X"}]}]}}})",
            "objects[0].animator.controller.layers[0].states[0].clip: names no clip of the controller"},
        {"no states", R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": []}]}}})",
            "objects[0].animator.controller.layers[0].states: expected at least one state"},
        {"state twice", R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": [{"name": "A"}, {"name": "A"}]}]}}})",
            "objects[0].animator.controller.layers[0].states[1].name: names a state of the layer twice"},
        {"default state", R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "defaultState": "B", "states": [{"name": "A"}]}]}}})",
            "objects[0].animator.controller.layers[0].defaultState: names no state of the layer"},
        {"transition target",
            R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "B", "hasExitTime": true}]}]}]}}})",
            "objects[0].animator.controller.layers[0].states[0].transitions[0].to: names no state of the layer"},
        {"transition that can never run",
            R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A"}]}]}]}}})",
            "objects[0].animator.controller.layers[0].states[0].transitions[0]: a transition without an exit time needs a condition"},
        {"condition's parameter",
            R"({"animator": {"controller": {"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "P"}]}]}]}]}}})",
            "objects[0].animator.controller.layers[0].states[0].transitions[0].conditions[0].parameter: names no parameter of the controller"},
        {"condition's mode",
            R"({"animator": {"controller": {"name": "C", "parameters": [{"name": "P"}], "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "P", "mode": "about"}]}]}]}]}}})",
            "objects[0].animator.controller.layers[0].states[0].transitions[0].conditions[0].mode: expected \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\""},
        {"event without a method", R"({"animator": {"controller": {"name": "C", "clips": [{"name": "K", "events": [{"time": 1}]}], )" + layer + "}}}",
            "objects[0].animator.controller.clips[0].events[0].function: expected the name of the method to call"},
        {"curve property", R"({"animator": {"controller": {"name": "C", "clips": [{"name": "K", "curves": [{"property": "m_Color", "keys": [{"time": 0}]}]}], )" + layer
                + "}}}",
            "objects[0].animator.controller.clips[0].curves[0].property: expected \"m_LocalPosition\", \"m_LocalScale\" or \"m_LocalEulerAngles\""},
    };
    // Each case gets a fresh description and error, so nothing carries over. The whole message is
    // compared, both place and wording, and a failing case doesn't stop the ones after it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatorObjectDescription description;
        std::string error;
        EXPECT_FALSE(Read(c.text, description, error));
        EXPECT_EQ(c.error, error);
    }
    // An object without an "animator" entry is valid: reading succeeds and present stays false.
    AnimatorObjectDescription absent;
    std::string error;
    EXPECT_TRUE(Read("{}", absent, error)) << error;
    EXPECT_FALSE(absent.present);
}

TEST_F(AnimatorDescriptionTest, TheMadeAnimatorPlaysItsClipsAndTransitions)
{
    AnimatorObjectDescription description;
    std::string error;
    ASSERT_TRUE(Read(kLowHigh, description, error)) << error;
    std::vector<Object*> assets;
    Animator* animator = Build(description, assets);
    ASSERT_NE(nullptr, animator);
    ASSERT_EQ(3u, assets.size()) << "the two clips, then the controller";
    // The cast depends on the order of assets: Low at 0, High at 1, the controller at 2.
    AnimatorController& controller = *static_cast<AnimatorController*>(assets[2]);
    const ControllerConstant& constant = *controller.GetControllerConstant(false);
    ASSERT_EQ(1u, constant.m_LayerCount);
    const StateMachineConstant& machine = *constant.m_StateMachineArray[0];
    ASSERT_EQ(2u, machine.m_StateConstantCount);
    // High is the second state listed, hence index 1. It must be found both by its own name and by
    // its name prefixed with the layer's.
    EXPECT_EQ(1, FindStateIndexByHash(machine, uint32_t(Animator::StringToHash("High"))));
    EXPECT_EQ(1, FindStateIndexByHash(machine, uint32_t(Animator::StringToHash("Base Layer.High"))));
    ASSERT_NE(nullptr, controller.GetStringTable().Find(uint32_t(Animator::StringToHash("Level"))));
    const ValueArrayConstant& parameters = *constant.m_Values;
    ASSERT_EQ(2u, parameters.m_ValueCount);
    EXPECT_EQ(uint32_t(kValueTypeTrigger), parameters.m_ValueArray[0].m_Type);
    // Values keep the description's order, so Level is entry 1, but m_Index is its slot in the
    // array of float values. The default has to be looked up through it, not by the parameter's
    // own position.
    EXPECT_EQ(2.5f, constant.m_DefaultValues->m_FloatValues[parameters.m_ValueArray[1].m_Index]);
    AnimationClip& high = *static_cast<AnimationClip*>(assets[1]);
    EXPECT_FALSE(high.IsLegacy());
    ASSERT_NE(nullptr, high.GetMuscleClip());
    // High's last key is at 2 seconds, which sets the clip's length and so the moment its exit
    // time of 1.0 is reached.
    EXPECT_EQ(2.0f, high.GetMuscleClip()->m_StopTime);
    EXPECT_TRUE(static_cast<AnimationClip*>(assets[0])->GetMuscleClip()->m_LoopTime);

    SetAnimationEventFireFunctionForTests(RecordEvent);
    Transform& transform = *animator->GetGameObjectPtr()->GetTransform();
    const float step = 0.05f;
    // Ten frames of 0.05 make half a second. Both of Low's keys hold 0.5, so the result doesn't
    // depend on the exact time and the tolerance can be tight.
    for (int frame = 0; frame < 10; ++frame)
        Frame({animator}, step);
    EXPECT_NEAR(0.5f, transform.GetLocalPosition().y, 1e-4f) << "the constant clip holds the object";
    // The transition on Go gives no duration, so it keeps the default of 0 and the next frame
    // already shows High alone, with no blend from 0.5 towards 1.
    animator->SetTrigger(Animator::StringToHash("Go"));
    Frame({animator}, step);
    EXPECT_NEAR(1.0f, transform.GetLocalPosition().y, 0.02f) << "High starts at its first key";
    EXPECT_TRUE(s_Fired.empty()) << "entering High sweeps over none of its events";
    // Twenty more frames advance High by one second, to its key of value 2, and pass the event at
    // 0.5 once.
    for (int frame = 0; frame < 20; ++frame)
        Frame({animator}, step);
    EXPECT_NEAR(2.0f, transform.GetLocalPosition().y, 0.02f) << "one second in";
    // Fatal on a wrong count, since the checks below index the first event.
    ASSERT_EQ(1u, s_Fired.size());
    EXPECT_EQ("OnHigh", std::string(s_Fired[0].functionName.c_str()));
    EXPECT_EQ(7.0f, s_Fired[0].floatParameter);
    EXPECT_EQ(3, s_Fired[0].intParameter);
    EXPECT_EQ("up", std::string(s_Fired[0].data.c_str()));
    // Another 1.25 seconds bring High to about 2.25, past its two-second length, so the exit has
    // been taken and Low has played for a few frames. The event count must still be one
    // afterwards.
    for (int frame = 0; frame < 25; ++frame)
        Frame({animator}, step);
    EXPECT_NEAR(0.5f, transform.GetLocalPosition().y, 1e-4f) << "the exit time took it back to Low";
    EXPECT_EQ(1u, s_Fired.size());
}

// Each made object written and read back through its own transfer gives the same stored bytes.
TEST_F(AnimatorDescriptionTest, MadeObjectsKeepTheirStoredForm)
{
    AnimatorObjectDescription description;
    std::string error;
    ASSERT_TRUE(Read(kLowHigh, description, error)) << error;
    std::vector<Object*> assets;
    Animator* animator = Build(description, assets);
    ASSERT_NE(nullptr, animator);
    // The Animator joins the list so that it goes through the same round trip as the clips and the
    // controller.
    assets.push_back(animator);
    for (Object* object : assets)
    {
        SCOPED_TRACE(object->GetType()->className);
        auto write = [](Object& source) {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter cache(&bytes);
            StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
            transfer.GetCachedWriter().Init(cache);
            source.VirtualTransfer(transfer);
            // The writer is cached, so writing has to be completed before the bytes are copied
            // out.
            transfer.GetCachedWriter().CompleteWriting();
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        };
        const std::vector<uint8_t> stored = write(*object);
        // The copy starts blank, gets its content only from the stored bytes, and stays in m_Made
        // until TearDown.
        Object* copy = Make(object->GetType());
        ASSERT_NE(nullptr, copy);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored.data(), stored.data() + stored.size());
        // The reader works on this array through a pointer, so the array has to outlive the
        // transfer.
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer transfer(kReadWriteFromSerializedFile, kMemTempAlloc);
        transfer.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        copy->VirtualTransfer(transfer);
        transfer.GetCachedReader().End();
        // Comparing bytes covers every transferred field without naming any. A field the transfer
        // leaves out would not be noticed here.
        EXPECT_EQ(stored, write(*copy));
    }
}
