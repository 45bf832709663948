// Test support: cube blending and convolution with the built-in cube shaders on either real
// device (EngineObjectsTestOn<LlvmpipeProgramTest> on llvmpipe, EngineObjectsTestOn<
// LavapipeProgramTest> on lavapipe): cube render textures of 16 x 16 faces cleared per face and
// mip, filtered, and read back per face and mip against the values the filters must give.
#pragma once

#include "Runtime/Graphics/Drawing/CubemapFiltering.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataWriter/CubeFilterShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace cubemap_filtering
{
constexpr int32_t kFaceSize = 16;
constexpr int32_t kLevels = 5;

// DeviceTest: EngineObjectsTestOn<a device fixture>.
template <class DeviceTest>
class CubemapFilteringOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (device == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        shaders.Install();
        ClearCubemapFilterMaterials();
        for (const char* name : kCubeFilterShaderNames)
            shaders.Add(MakeCubeFilterShaderData(name));
        device->BeginFrame();
        began = true;
    }
    void TearDown() override
    {
        if (device != nullptr && began)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            device->EndFrame();
            for (int which = 0; which < kCubemapFilterShaderCount; ++which)
                if (Material* material = GetCubemapFilterMaterial(CubemapFilterShader(which)))
                    DeleteObject(material);
            ClearCubemapFilterMaterials();
            for (RenderTexture* texture : cubes)
                DeleteObject(texture);
            shaders.Restore();
        }
        DeviceTest::TearDown();
    }

    RenderTexture* MakeCube(bool mips)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(kFaceSize);
        texture->SetHeight(kFaceSize);
        texture->SetDimension(kTexDimCube);
        texture->SetDepthFormat(0);
        texture->SetUseMipMap(mips);
        texture->SetAutoGenerateMips(false);
        EXPECT_TRUE(texture->Create());
        cubes.push_back(texture);
        return texture;
    }
    // Every face and mip cleared: one colour, or a colour per face.
    void Fill(RenderTexture* cube, const float colors[6][4], int32_t levels)
    {
        for (int32_t mip = 0; mip < levels; ++mip)
            for (int32_t face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(cube, mip, face, 0, 0);
                device->Clear(kGfxClearColor, colors[face], 1.0f, 0);
            }
    }
    void FillAll(RenderTexture* cube, const float color[4], int32_t levels)
    {
        float colors[6][4];
        for (auto& c : colors)
            for (int i = 0; i < 4; ++i)
                c[i] = color[i];
        Fill(cube, colors, levels);
    }
    // Every texel of the face's mip, as bytes.
    std::vector<uint8_t> Read(RenderTexture* cube, int32_t mip, int32_t face)
    {
        const int32_t size = kFaceSize >> mip;
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        RenderTexture::SetActive(cube, mip, face, 0, 0);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, size, size}, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }
    void ExpectFace(RenderTexture* cube, int32_t mip, int32_t face, const int expected[4], int tolerance)
    {
        const std::vector<uint8_t> pixels = Read(cube, mip, face);
        int worst = 0;
        for (size_t p = 0; p < pixels.size(); ++p)
            worst = std::max(worst, std::abs(int(pixels[p]) - expected[p % 4]));
        EXPECT_LE(worst, tolerance) << "mip " << mip << " face " << face << ": first texel " << int(pixels[0]) << " "
                                    << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
    }

    // Two constant cubes blended by 0.25: the exact mix on every face and mip.
    void CheckBlendOfTwoConstantCubes()
    {
        RenderTexture* a = MakeCube(true);
        RenderTexture* b = MakeCube(true);
        RenderTexture* destination = MakeCube(true);
        const float colorA[4] = {0.8f, 0.2f, 0.4f, 1.0f};
        const float colorB[4] = {0.0f, 1.0f, 0.6f, 0.0f};
        FillAll(a, colorA, kLevels);
        FillAll(b, colorB, kLevels);
        ASSERT_TRUE(CubemapBlend(a, b, 0.25f, destination));
        int expected[4];
        for (int i = 0; i < 4; ++i)
            expected[i] = int(std::lround((colorA[i] * 0.75f + colorB[i] * 0.25f) * 255.0f));
        for (int32_t mip = 0; mip < kLevels; ++mip)
            for (int32_t face = 0; face < 6; ++face)
                ExpectFace(destination, mip, face, expected, 1);
    }
    // One colour per face: a copy through the blend (weight 0) shows each face's own colour, so
    // the corner directions of every face point into that face.
    void CheckEachFaceQuadSamplesItsOwnFace()
    {
        const float colors[6][4] = {
            {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
        };
        RenderTexture* source = MakeCube(false);
        RenderTexture* destination = MakeCube(false);
        Fill(source, colors, 1);
        ASSERT_TRUE(CubemapBlend(source, source, 0.0f, destination));
        for (int32_t face = 0; face < 6; ++face)
        {
            const int expected[4] = {int(colors[face][0] * 255), int(colors[face][1] * 255), int(colors[face][2] * 255), 255};
            ExpectFace(destination, 0, face, expected, 1);
        }
    }
    // The first blurred level of a cube with one colour per face: the taps around each face's
    // centre stay inside that face, so the centre shows the face's own colour.
    void CheckBlurredFaceCentres()
    {
        const float colors[6][4] = {
            {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
        };
        RenderTexture* source = MakeCube(true);
        RenderTexture* scratch = MakeCube(true);
        Fill(source, colors, 1);
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 1, false), 0);
        const int32_t size = kFaceSize >> 1;
        for (int32_t face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t> pixels = Read(source, 1, face);
            for (int32_t y = size / 2 - 1; y <= size / 2; ++y)
                for (int32_t x = size / 2 - 1; x <= size / 2; ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(pixels[size_t(y * size + x) * 4 + c], colors[face][c] * 255.0f, 1.0f) << face << " " << x << " " << y;
        }
    }
    // A constant cube convolved stays that constant on every mip.
    void CheckConvolutionOfAConstantCube()
    {
        RenderTexture* source = MakeCube(true);
        RenderTexture* scratch = MakeCube(true);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        FillAll(source, color, 1);
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 16, true), 1);
        const int expected[4] = {64, 128, 191, 255};
        for (int32_t mip = 0; mip < kLevels; ++mip)
            for (int32_t face = 0; face < 6; ++face)
                ExpectFace(source, mip, face, expected, 1);
    }

    TestScriptMapper shaders;
    std::vector<RenderTexture*> cubes;
    bool began = false;
};
} // namespace cubemap_filtering
