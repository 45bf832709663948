// Controller parameters: the typed defaults accepted or refused with their messages, the change
// notification through a real controller (once for an equal value, every time for NaN), the
// scripting record and the stored form.
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerAssetsTestSupport.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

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
        LogTestCapture capture;
        parameter.SetDefaultFloat(2.5f);
        parameter.SetDefaultInt(-7);
        parameter.SetDefaultBool(true);
        const float f = parameter.GetDefaultFloat();
        const int32_t i = parameter.GetDefaultInt();
        const bool b = parameter.GetDefaultBool();
        EXPECT_EQ(c.floatAccepted ? 2.5f : 0.0f, f);
        EXPECT_EQ(c.intAccepted ? -7 : 0, i);
        EXPECT_EQ(c.boolAccepted, b);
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
    parameter.SetDefaultFloat(1.0f);
}

TEST(AnimatorControllerParameter, ChangesTellTheControllersUsersOnceForAnEqualValueAndEveryTimeForNaN)
{
    ControllerAssetWorld world;
    AnimatorController* controller = world.objects.Make<AnimatorController>();
    world.LinkUser(*controller, "animator");
    AnimatorControllerParameter parameter;
    parameter.SetController(controller);
    EXPECT_EQ(controller, parameter.GetController());

    parameter.SetName("Speed");
    parameter.SetName("Speed");
    EXPECT_EQ(1u, SceneTestLog().size()) << "an equal name notifies once";
    parameter.SetDefaultFloat(0.0f);
    EXPECT_EQ(1u, SceneTestLog().size()) << "an equal default notifies nothing";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    parameter.SetDefaultFloat(nan);
    parameter.SetDefaultFloat(nan);
    EXPECT_EQ(3u, SceneTestLog().size()) << "NaN never equals";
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
    record.type = kAnimatorControllerParameterTypeTrigger;
    record.defaultBool = true;
    SceneTestLog().clear();
    parameter.FromScripting(record);
    EXPECT_TRUE(SceneTestLog().empty()) << "filling from a script tells nobody";
    EXPECT_STREQ("Jump", parameter.GetName());
    EXPECT_TRUE(parameter.GetDefaultBool());
    EXPECT_EQ(controller, parameter.GetController()) << "the controller stays";
}

TEST(AnimatorControllerParameter, TheStoredFormOfABoolParameterAlignsBeforeTheController)
{
    AnimatorControllerParameter parameter;
    parameter.SetName("On");
    parameter.SetType(kAnimatorControllerParameterTypeBool);
    parameter.SetDefaultBool(true);
    const Bytes bytes = WriteStream(parameter, nullptr);
    const uint8_t expected[] = {2, 0, 0, 0, 'O', 'n', 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(expected, expected + sizeof(expected)), bytes);
    AnimatorControllerParameter read;
    ReadStream(read, bytes, nullptr);
    EXPECT_STREQ("On", read.GetName());
    EXPECT_EQ(kAnimatorControllerParameterTypeBool, read.GetType());
    EXPECT_TRUE(read.GetDefaultBool());
}
