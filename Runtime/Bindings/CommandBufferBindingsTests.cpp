// The command buffer calls' handling of managed render target identifiers, without a runtime: only
// the first three words are taken, a missing identifier is the empty one, and a colour list of a
// count outside 1..8 is logged and records nothing before the buffer is looked at.
#include "Runtime/Bindings/CommandBufferBindings.h"

#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandBufferBindings, ManagedIdentifiersGiveTheirFirstThreeWords)
{
    int surface = 0;
    struct Case
    {
        const char* what;
        ManagedRenderTargetIdentifier managed;
        bool isNull;
        TextureIdentifier expected;
    };
    const Case kCases[] = {
        {"missing", {}, true, {kBuiltinRTNone, -1, 0}},
        {"property name", {kBuiltinRTPropertyName, 7, 0, nullptr, 3, 2, 1}, false, {kBuiltinRTPropertyName, 7, 0}},
        {"camera target", {kBuiltinRTCameraTarget, -1, 0, nullptr, 0, -1, 0}, false, {kBuiltinRTCameraTarget, -1, 0}},
        {"texture object", {kBuiltinRTBindableTexture, -1, 55, nullptr, 0, -1, 0}, false, {kBuiltinRTBindableTexture, -1, 55}},
        {"surface, mip, face and slice dropped", {-2, -1, 9, &surface, 4, 5, 6}, false, {-2, -1, 9}},
    };
    for (const Case& c : kCases)
    {
        const TextureIdentifier got = TextureIdentifierOfManaged(c.isNull ? nullptr : &c.managed);
        EXPECT_EQ(c.expected.builtinType, got.builtinType) << c.what;
        EXPECT_EQ(c.expected.nameID, got.nameID) << c.what;
        EXPECT_EQ(c.expected.instanceID, got.instanceID) << c.what;
    }
}

TEST(CommandBufferBindings, AMissingColourListIsLoggedBeforeTheBufferIsLookedAt)
{
    // Neither the command buffer nor the depth identifier is read: a released buffer raises nothing.
    LogTestCapture capture;
    CommandBuffer_SetRenderTarget_Multiple(nullptr, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Invalid color buffer count for SetRenderTarget"}), capture.ListenedTexts());
}
