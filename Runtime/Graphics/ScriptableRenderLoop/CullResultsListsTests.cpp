// The culling parameter checks, the visible light records and their two lists, and the orders of
// the visible reflection probes.
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Feeds small hand-made inputs to the functions behind a scriptable cull's lists and compares
// whole results. The light tests build entries with memset and SharedLightData, then read the
// records back; the probe test sorts the indices 0 to 5 against a fixed key table; the parameter
// test captures the log next to the returned bool. Inputs are chosen so that each rule shows as a
// different number or order, and the tables name the failing case through the streamed values.
TEST(CullResultsLists, PlaneCountsOutsideOneToTenAndAMissingCameraAreRefused)
{
    struct Case
    {
        int32_t planes, camera;
        const char* message;
    };
    // The case with neither planes nor a camera expects only the planes message, which pins the
    // order of the checks: the plane count is tested first and one error ends the call. 1 and 10
    // are the accepted ends of the range, 0 and 11 their refused neighbours.
    const Case cases[] = {
        {0, 5, kNoValidCullingPlanesMessage},
        {11, 5, kNoValidCullingPlanesMessage},
        {-1, 5, kNoValidCullingPlanesMessage},
        {0, 0, kNoValidCullingPlanesMessage},
        {1, 5, nullptr},
        {10, 5, nullptr},
        {6, 0, kCullNeedsCameraMessage},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        EXPECT_EQ(c.message == nullptr, ValidateCullingParameters(c.planes, c.camera)) << c.planes << " " << c.camera;
        // An accepted case expects an empty list, so a message logged while returning true fails
        // the test as well.
        const std::vector<std::string> expected = c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(expected, capture.ListenedTexts()) << c.planes << " " << c.camera;
    }
}

TEST(CullResultsLists, VisibleLightsAreSplitByTheirOffScreenFlagAndCarryTheirLightsValues)
{
    VisibleLightList lights(kMemTempAlloc);
    struct Light
    {
        int32_t type;
        uint8_t offScreen, nearPlane, farPlane;
        int32_t owner;
    };
    // The off-screen flags run 0, 1, 0, 1, so owners 11 and 13 belong to list 0 and owners 12 and
    // 14 to list 1. The near and far pairs cover all four combinations of the two flag bits.
    const Light made[] = {{1, 0, 0, 0, 11}, {2, 1, 1, 0, 12}, {3, 0, 1, 1, 13}, {0, 1, 0, 1, 14}};
    for (const Light& l : made)
    {
        VisibleLightEntry& entry = lights.Grow();
        std::memset(&entry, 0, sizeof(entry));
        SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
        data->m_Type = l.type;
        data->m_FinalColor = ColorRGBAf{0.25f, 0.5f, float(l.owner), 1.0f};
        data->m_Range = 7.0f;
        data->m_AreaLightRange = 3.0f;
        data->m_SpotAngle = 40.0f;
        data->m_OwnerInstanceID = l.owner;
        data->m_LightToWorld.SetTranslate(Vector3f(float(l.owner), 0, 0));
        entry.lightData = data;
        entry.lightType = l.type;
        entry.offScreen = l.offScreen;
        entry.intersectsNearPlane = l.nearPlane;
        entry.intersectsFarPlane = l.farPlane;
        entry.screenRects[0] = Rectf(0.1f * float(l.owner), 0.2f, 0.3f, 0.4f);
    }
    dynamic_array<VisibleLight> onScreen(kMemTempAlloc), offScreen(kMemTempAlloc);
    CollectVisibleLights(lights, 0, onScreen);
    CollectVisibleLights(lights, 1, offScreen);
    ASSERT_EQ(2u, onScreen.size());
    ASSERT_EQ(2u, offScreen.size());
    // Taking the two lists in turn restores the order in which the lights were made, so order[i]
    // can be checked against made[i]. This holds only while the off-screen flags in the table
    // alternate.
    const VisibleLight* order[4] = {&onScreen[0], &offScreen[0], &onScreen[1], &offScreen[1]};
    const int32_t flags[4] = {0, kVisibleLightIntersectsNearPlane, kVisibleLightIntersectsNearPlane | kVisibleLightIntersectsFarPlane,
        kVisibleLightIntersectsFarPlane};
    for (int i = 0; i < 4; ++i)
    {
        const VisibleLight& light = *order[i];
        EXPECT_EQ(made[i].type, light.lightType) << i;
        EXPECT_EQ(made[i].owner, light.lightInstanceID) << i;
        EXPECT_EQ(flags[i], light.flags) << i;
        EXPECT_FLOAT_EQ(made[i].type == 3 ? 3.0f : 7.0f, light.range) << i << ": area lights take their own range";
        EXPECT_FLOAT_EQ(40.0f, light.spotAngle);
        EXPECT_FLOAT_EQ(float(made[i].owner), light.finalColor[2]);
        EXPECT_FLOAT_EQ(0.1f * float(made[i].owner), light.screenRect[0]);
        EXPECT_FLOAT_EQ(0.4f, light.screenRect[3]);
        EXPECT_EQ(Vector3f(float(made[i].owner), 0, 0), light.localToWorld.GetPosition());
    }
    // A list is rebuilt, not appended to.
    CollectVisibleLights(lights, 0, onScreen);
    EXPECT_EQ(2u, onScreen.size());
}

TEST(CullResultsLists, AVisibleLightRecordIsWrittenWholeOverWhatItHeld)
{
    VisibleLightEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.lightType = 2;
    entry.intersectsFarPlane = 1;
    entry.screenRects[0] = Rectf(0.5f, 0.25f, 0.125f, 2.0f);
    struct Case
    {
        bool withData;
        int32_t type;
    };
    // With light data the record takes the data's type, 0, although the entry says 2; without data
    // it falls back to the entry's 2. The differing types show which source was read.
    const Case cases[] = {{true, 0}, {false, 2}};
    for (const Case& c : cases)
    {
        SharedLightData* data = nullptr;
        if (c.withData)
        {
            data = SharedLightData::Create(kMemTempAlloc);
            data->m_Type = c.type;
            data->m_FinalColor = ColorRGBAf{1.0f, 2.0f, 3.0f, 4.0f};
            data->m_Range = 9.0f;
            data->m_SpotAngle = 30.0f;
            data->m_OwnerInstanceID = 42;
        }
        entry.lightData = data;
        VisibleLight record;
        // Bytes of 0xFF make each float a NaN and each integer -1, so a checked field that the
        // fill skips cannot pass by luck.
        std::memset(&record, 0xFF, sizeof(record));
        VisibleLight& written = FillVisibleLightRecord(entry, record);
        EXPECT_EQ(&record, &written);
        EXPECT_EQ(c.type, record.lightType) << c.withData;
        EXPECT_EQ(kVisibleLightIntersectsFarPlane, record.flags) << "the old bits are cleared first";
        const float rect[4] = {0.5f, 0.25f, 0.125f, 2.0f};
        EXPECT_EQ(0, std::memcmp(rect, record.screenRect, sizeof(rect))) << "copied unchanged";
        EXPECT_FLOAT_EQ(c.withData ? 3.0f : 0.0f, record.finalColor[2]);
        EXPECT_FLOAT_EQ(c.withData ? 9.0f : 0.0f, record.range);
        EXPECT_EQ(c.withData ? 42 : 0, record.lightInstanceID);
        if (!c.withData)
            EXPECT_EQ(0, std::memcmp(Matrix4x4f::identity.m_Data, record.localToWorld.m_Data, sizeof(Matrix4x4f)));
        if (data != nullptr)
            data->Release();
    }
}

TEST(CullResultsLists, ReflectionProbesAreOrderedByImportanceSizeOrBothAndEqualOnesKeepTheirOrder)
{
    // The squared extents are 3, 3, 9, 3, 0.25 and 9 for keys 0 to 5. Keys 2 and 5 reach the same
    // 9 along different axes, so they tie on size and must keep their order.
    const ReflectionProbeSortKey keys[] = {
        {2, Vector3f(1, 1, 1)}, // 0
        {1, Vector3f(1, 1, 1)}, // 1
        {2, Vector3f(3, 0, 0)}, // 2
        {1, Vector3f(1, 1, 1)}, // 3
        {0, Vector3f(0.5f, 0, 0)}, // 4
        {2, Vector3f(0, 0, 3)}, // 5
    };
    struct Case
    {
        int32_t option;
        std::vector<int32_t> order;
    };
    // For importance then size, key 4 comes first with importance 0, then 1 and 3 tie at
    // importance 1, then importance 2 gives 2 and 5 with size 9 before 0 with size 3. Importance
    // alone leaves those last three as 0, 2, 5.
    const Case cases[] = {
        {kReflectionProbeSortNone, {0, 1, 2, 3, 4, 5}},
        {kReflectionProbeSortImportance, {4, 1, 3, 0, 2, 5}},
        {kReflectionProbeSortSize, {2, 5, 0, 1, 3, 4}},
        {kReflectionProbeSortImportanceThenSize, {4, 1, 3, 2, 5, 0}},
        // Any other non-zero option orders by size.
        {7, {2, 5, 0, 1, 3, 4}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> indices(kMemTempAlloc);
        for (int32_t i = 0; i < 6; ++i)
            indices.push_back(i);
        SortVisibleReflectionProbes(indices, keys, c.option);
        EXPECT_EQ(c.order, std::vector<int32_t>(indices.begin(), indices.end())) << c.option;
    }
}
