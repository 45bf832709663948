// Controller parameters: the typed defaults accepted or refused with their messages, the change
// notification through a real controller (once for an equal value, every time for NaN), the
// scripting record and the stored form in every transfer kind and both byte orders.
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerAssetsTestSupport.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

// The tests drive a parameter through its public accessors and compare results, logged messages
// and notifications with exact expectations. Notifications are counted through a user linked to a
// real controller, whose messages collect in the shared scene log, so counts within a test add up
// until the log is cleared. The storage tests compare hand-written bytes with the writer's output,
// then feed the same bytes to the readers. The last test passes the controller reference through
// an ID remap.
TEST(AnimatorControllerParameter, TypedDefaultsAreAcceptedOnlyForTheirTypes)
{
    const char* kFloatGet = "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
    const char* kFloatSet = "Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
    const char* kIntGet = "Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
    const char* kIntSet = "Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
    const char* kBoolGet = "Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
    const char* kBoolSet = "Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
    struct Case
    {
        int32_t type;
        bool floatAccepted, intAccepted, boolAccepted;
    };
    // Each row accepts exactly one kind of default, and bool and trigger have the same row because
    // they share one field.
    const Case cases[] = {
        {kAnimatorControllerParameterTypeFloat, true, false, false},
        {kAnimatorControllerParameterTypeInt, false, true, false},
        {kAnimatorControllerParameterTypeBool, false, false, true},
        {kAnimatorControllerParameterTypeTrigger, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        AnimatorControllerParameter parameter;
        parameter.SetType(c.type);
        // The capture starts after SetType, so it covers just the six accessor calls below.
        LogTestCapture capture;
        // All three setters run before any getter, which fixes the message order that the expected
        // list is built in.
        parameter.SetDefaultFloat(2.5f);
        parameter.SetDefaultInt(-7);
        parameter.SetDefaultBool(true);
        const float f = parameter.GetDefaultFloat();
        const int32_t i = parameter.GetDefaultInt();
        const bool b = parameter.GetDefaultBool();
        // A refused getter gives zero, which differs from the 2.5 and -7 passed to the setters, so
        // a value leaking through the type check would show.
        EXPECT_EQ(c.floatAccepted ? 2.5f : 0.0f, f);
        EXPECT_EQ(c.intAccepted ? -7 : 0, i);
        EXPECT_EQ(c.boolAccepted, b);
        // Set messages come first, then get messages, each in float, int, bool order. A float
        // parameter therefore expects four: int set, bool set, int get, bool get.
        std::vector<std::string> expected;
        if (!c.floatAccepted)
            expected.push_back(kFloatSet);
        if (!c.intAccepted)
            expected.push_back(kIntSet);
        if (!c.boolAccepted)
            expected.push_back(kBoolSet);
        if (!c.floatAccepted)
            expected.push_back(kFloatGet);
        if (!c.intAccepted)
            expected.push_back(kIntGet);
        if (!c.boolAccepted)
            expected.push_back(kBoolGet);
        EXPECT_EQ(expected, capture.ListenedTexts());
    }
}

TEST(AnimatorControllerParameter, ANewParameterIsAFloatNamedNothingWithDefaultZero)
{
    AnimatorControllerParameter parameter;
    EXPECT_EQ(kAnimatorControllerParameterTypeFloat, parameter.GetType());
    EXPECT_STREQ("", parameter.GetName());
    EXPECT_EQ(0.0f, parameter.GetDefaultFloat());
    EXPECT_EQ(nullptr, parameter.GetController());
    // Without a controller every setter is silent.
    parameter.SetName("x");
    // The parameter is a float by default, so this setter stores the value and reaches the
    // notification step, where the missing controller ends it.
    parameter.SetDefaultFloat(1.0f);
}

TEST(AnimatorControllerParameter, ChangesTellTheControllersUsersOnceForAnEqualValueAndEveryTimeForNaN)
{
    ControllerAssetWorld world;
    AnimatorController* controller = world.objects.Make<AnimatorController>();
    // The linked user turns each controller notification into one log line, which is what the
    // counts below measure.
    world.LinkUser(*controller, "animator");
    AnimatorControllerParameter parameter;
    parameter.SetController(controller);
    EXPECT_EQ(controller, parameter.GetController());

    parameter.SetName("Speed");
    parameter.SetName("Speed");
    EXPECT_EQ(1u, SceneTestLog().size()) << "an equal name notifies once";
    // The new parameter's default is already 0.0, so the setter returns before notifying and the
    // count stays at 1.
    parameter.SetDefaultFloat(0.0f);
    EXPECT_EQ(1u, SceneTestLog().size()) << "an equal default notifies nothing";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both calls get past the equality test, since NaN differs even from the NaN stored by the
    // first call: 1 + 2 = 3.
    parameter.SetDefaultFloat(nan);
    parameter.SetDefaultFloat(nan);
    EXPECT_EQ(3u, SceneTestLog().size()) << "NaN never equals";
    // The type change adds one notification and the first SetDefaultInt another, while the
    // repeated 3 adds none: 3 + 2 = 5. The type has to change first, or the int setter would
    // refuse the value.
    parameter.SetType(kAnimatorControllerParameterTypeInt);
    parameter.SetDefaultInt(3);
    parameter.SetDefaultInt(3);
    EXPECT_EQ(5u, SceneTestLog().size());
    for (const std::string& line : SceneTestLog())
        EXPECT_EQ("OnDidModifyAnimatorController animator", line);

    AnimatorControllerParameterScripting record;
    parameter.ToScripting(record);
    EXPECT_STREQ("Speed", record.name.c_str());
    EXPECT_EQ(kAnimatorControllerParameterTypeInt, record.type);
    EXPECT_EQ(3, record.defaultInt);
    record.name = EngineString("Jump");
    // The trigger type lets GetDefaultBool below return the copied value instead of reporting a
    // wrong type.
    record.type = kAnimatorControllerParameterTypeTrigger;
    record.defaultBool = true;
    // The five earlier lines are dropped so that an empty log proves FromScripting sent nothing.
    SceneTestLog().clear();
    parameter.FromScripting(record);
    EXPECT_TRUE(SceneTestLog().empty()) << "filling from a script tells nobody";
    EXPECT_STREQ("Jump", parameter.GetName());
    EXPECT_TRUE(parameter.GetDefaultBool());
    EXPECT_EQ(controller, parameter.GetController()) << "the controller stays";
}

TEST(AnimatorControllerParameter, TheStoredFormInEveryTransferKindAndBothByteOrders)
{
    // The controller reference names its class in the stored tree.
    EnsureEngineClassesNumbered();
    AnimatorControllerParameter parameter;
    parameter.SetName("On");
    parameter.SetType(kAnimatorControllerParameterTypeBool);
    parameter.SetDefaultBool(true);
    // The bool last of the three defaults, then alignment before the controller reference.
    const uint8_t little[] = {2, 0, 0, 0, 'O', 'n', 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Both arrays hold 36 bytes: 4 for the name length, 2 characters with 2 of padding, 4 each for
    // type, float and int, 1 for the bool with 3 of padding, and 12 zero bytes for the unset
    // controller reference. Only the length 2 and the type 4 look different between the byte
    // orders, because characters and the one-byte bool are not swapped.
    const uint8_t big[] = {0, 0, 0, 2, 'O', 'n', 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes littleBytes(little, little + sizeof(little));
    const Bytes bigBytes(big, big + sizeof(big));
    EXPECT_EQ(littleBytes, WriteStream(parameter, nullptr));
    EXPECT_EQ(bigBytes, WriteStream<StreamWriteTransferSwapped>(parameter, nullptr));

    TypeTree tree(kMemTypeTree);
    BuildTree(parameter, tree);
    std::vector<std::string> fields;
    // The walk visits only direct children of the root, so the parts inside the string and the
    // reference don't appear in the list.
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); child.tree != nullptr; child = TypeTreeNextSibling(child))
        fields.push_back(std::string(TypeTreeFieldName(child)) + ":" + TypeTreeTypeName(child));
    const std::vector<std::string> expectedFields = {"m_Name:string", "m_Type:int", "m_DefaultFloat:float", "m_DefaultInt:int", "m_DefaultBool:bool",
        "m_Controller:PPtr<AnimatorController>"};
    EXPECT_EQ(expectedFields, fields);

    // Every read, in both byte orders, gives the same record back.
    enum Read { kStream, kStreamSwapped, kTree, kTreeSwapped };
    for (Read kind : {kStream, kStreamSwapped, kTree, kTreeSwapped})
    {
        SCOPED_TRACE(int(kind));
        AnimatorControllerParameter read;
        // A value other than the stored 0.0 is put in first, so the final check can tell a field
        // that was read from one that was skipped.
        read.SetDefaultFloat(9.0f);
        // The swapped stream reader is a separate transfer type, while the type tree reader takes
        // the byte order as an option. Both tree reads use the one tree built above, and only the
        // bytes and the flag differ.
        if (kind == kStream)
            ReadStream(read, littleBytes, nullptr);
        else if (kind == kStreamSwapped)
            ReadStream<StreamReadTransferSwapped>(read, bigBytes, nullptr);
        else
            ReadTypeTree(read, tree, kind == kTree ? littleBytes : bigBytes, nullptr, kind == kTree ? 0u : uint32_t(kSwapEndianOption));
        EXPECT_STREQ("On", read.GetName());
        EXPECT_EQ(kAnimatorControllerParameterTypeBool, read.GetType());
        EXPECT_TRUE(read.GetDefaultBool());
        // The float getter refuses a bool parameter, so the type is switched before looking at the
        // float. SetType leaves the defaults untouched, so this still shows what was read.
        read.SetType(kAnimatorControllerParameterTypeFloat);
        EXPECT_EQ(0.0f, read.GetDefaultFloat()) << "the stored float replaced the old one";
    }
}

TEST(AnimatorControllerParameter, TheRemapVisitsTheControllerAndStoresItBackOnlyWhenAsked)
{
    ControllerAssetWorld world;
    AnimatorController* controller = world.objects.Make<AnimatorController>();
    const int32_t id = controller->GetInstanceID();
    // The same ID is visited in both passes; only the second may replace it in the parameter.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        AnimatorControllerParameter parameter;
        parameter.SetController(controller);
        RemapAdd functor;
        PPtrRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        parameter.Transfer(remap);
        // The name, type and defaults go through the same Transfer call, yet the functor sees a
        // single ID, that of the controller.
        EXPECT_EQ(std::vector<int32_t>{id}, functor.seen);
        // Without write-back the old ID still resolves to the controller. With it, the parameter
        // holds the functor's result, which resolves to null.
        EXPECT_EQ(writeBack ? nullptr : controller, parameter.GetController()) << "the remapped id names no object";
    }
}
