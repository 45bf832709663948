// The shared line parameter record: a width written into a record the renderer alone holds goes
// in place; into a shared one, into a private copy that leaves the other holders' values alone.
#include "Runtime/Effects/LineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

TEST(LineParameters, AnUnsharedRecordIsWrittenInPlaceAndAnyValueIsKept)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    LineParameters* const original = parameters;
    const float values[] = {2.5f, -1.0f, 0.0f, std::numeric_limits<float>::infinity()};
    for (float value : values)
    {
        SetLineParametersWidthMultiplier(parameters, value);
        EXPECT_EQ(original, parameters) << "no copy for the only holder";
        EXPECT_EQ(value, GetLineParametersWidthMultiplier(parameters));
    }
    SetLineParametersWidthMultiplier(parameters, std::nanf(""));
    EXPECT_TRUE(std::isnan(GetLineParametersWidthMultiplier(parameters)));
    EXPECT_EQ(1, parameters->GetRefCount());
    parameters->Release();
}

TEST(LineParameters, ASharedRecordIsCopiedWholeAndTheOtherHolderKeepsItsValues)
{
    struct Case
    {
        int keys;
    };
    const Case cases[] = {{0}, {1}, {3}};
    for (const Case& c : cases)
    {
        LineParameters* shared = LineParameters::Create(kMemRenderer);
        shared->widthMultiplier = 4.0f;
        shared->widthCurve.GetKeys().set_memory_label(kMemDefault);
        for (int i = 0; i < c.keys; ++i)
            shared->widthCurve.AddKey(Keyframe(float(i), float(i) * 2.0f));
        shared->widthCurve.SetRotationOrder(3);
        shared->colorGradient.SetConstantColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        shared->numCornerVertices = 2;
        shared->numCapVertices = 5;
        shared->alignment = 1;
        shared->textureMode = 3;
        shared->generateLightingData = true;
        // The frame's geometry work holds the second reference.
        shared->AddRef();
        LineParameters* held = shared;

        SetLineParametersWidthMultiplier(held, 0.75f);
        ASSERT_NE(shared, held) << c.keys;
        EXPECT_EQ(1, held->GetRefCount());
        EXPECT_EQ(1, shared->GetRefCount()) << "the renderer's reference on the old record is dropped";
        EXPECT_EQ(0.75f, held->widthMultiplier);
        EXPECT_EQ(4.0f, shared->widthMultiplier) << "the job keeps the width it started with";

        EXPECT_EQ(kMemRenderer.identifier, held->m_Label.identifier);
        const AnimationCurve::KeyframeContainer& keys = held->widthCurve.GetKeys();
        EXPECT_EQ(kMemDefault.identifier, keys.get_memory_label().identifier) << "the keys' label comes along";
        EXPECT_EQ(size_t(c.keys), keys.size());
        EXPECT_EQ(size_t(c.keys), keys.capacity()) << "a buffer of exactly the keys";
        EXPECT_EQ(c.keys == 0, keys.data() == nullptr);
        if (c.keys != 0)
            EXPECT_NE(shared->widthCurve.GetKeys().data(), keys.data()) << "a buffer of its own";
        for (int i = 0; i < c.keys; ++i)
            EXPECT_EQ(float(i) * 2.0f, keys[size_t(i)].value);
        EXPECT_EQ(3, held->widthCurve.GetRotationOrder());
        EXPECT_EQ(0.25f, held->colorGradient.m_Keys[0].g);
        EXPECT_EQ(1, held->colorGradient.m_NumColorKeys);
        EXPECT_EQ(2, held->numCornerVertices);
        EXPECT_EQ(5, held->numCapVertices);
        EXPECT_EQ(1, held->alignment);
        EXPECT_EQ(3, held->textureMode);
        EXPECT_TRUE(held->generateLightingData);

        // The next write finds the copy unshared.
        LineParameters* const copy = held;
        SetLineParametersWidthMultiplier(held, 9.0f);
        EXPECT_EQ(copy, held);
        EXPECT_EQ(9.0f, GetLineParametersWidthMultiplier(held));
        shared->Release();
        held->Release();
    }
}

TEST(LineParameters, TheGeometryWorksReferenceMayGoOnAnotherThreadWhileTheRendererWrites)
{
    for (int round = 0; round < 200; ++round)
    {
        LineParameters* held = LineParameters::Create(kMemRenderer);
        held->widthCurve.AddKey(Keyframe(0.0f, 1.0f));
        held->AddRef();
        LineParameters* const jobsRecord = held;
        std::thread job([jobsRecord]() { jobsRecord->Release(); });
        SetLineParametersWidthMultiplier(held, float(round));
        job.join();
        // Whoever dropped the last reference on the old record freed it; the renderer's is its own.
        EXPECT_EQ(1, held->GetRefCount());
        EXPECT_EQ(float(round), GetLineParametersWidthMultiplier(held));
        EXPECT_EQ(1, held->widthCurve.GetKeyCount());
        held->Release();
    }
}
