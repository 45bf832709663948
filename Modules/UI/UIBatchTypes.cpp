// The element compatibility rule shared by the sort and the batch builder, the canvas vertex
// layout's stride and channels, and the canvas-space box.
#include "Modules/UI/UIBatchTypes.h"

#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <cmath>
#include <limits>

// Supplies the rules that canvas batching shares: growing a box from the empty one, deciding
// whether two elements may share a draw call, and turning channel flags into a vertex size and a
// channel mask. The stride and mask functions read the same flags and must agree on them.
// Abandoning a build releases each element's mesh reference and then resets the count.
UIBounds UIBounds::Empty()
{
    const float inf = std::numeric_limits<float>::infinity();
    return UIBounds{{inf, inf, inf}, {-inf, -inf, -inf}};
}

bool UIBounds::IsEmpty() const
{
    const float inf = std::numeric_limits<float>::infinity();
    // One fully infinite corner is enough to count as empty.
    return (min[0] == inf && min[1] == inf && min[2] == inf) || (max[0] == -inf && max[1] == -inf && max[2] == -inf);
}

void UIBounds::Encapsulate(const UIBounds& other)
{
    for (int i = 0; i < 3; ++i)
    {
        // Starting from the empty box, the first box replaces both corners; adding an empty box
        // changes nothing.
        min[i] = other.min[i] < min[i] ? other.min[i] : min[i];
        max[i] = other.max[i] > max[i] ? other.max[i] : max[i];
    }
}

bool ClipRectsEqual(const float a[4], const float b[4])
{
    for (int i = 0; i < 4; ++i)
    {
        // The negated test also rejects NaN, which a plain greater-than test would accept.
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    }
    return true;
}

bool UIElementsBatchCompatible(const UIRenderElement& s, const UIRenderElement& e)
{
    // Keeps an element compatible with itself even if its clip rectangle holds NaN.
    if (&s == &e)
        return true;
    if (s.materialID != e.materialID || s.hasRectClipping != e.hasRectClipping || s.textureID != e.textureID ||
        s.isAlphaOnlyTexture != e.isAlphaOnlyTexture)
        return false;
    // Without clipping the stored rectangles are ignored, so stale values cannot split a batch.
    return s.hasRectClipping == 0 || ClipRectsEqual(s.clipRect, e.clipRect);
}

int32_t GetUIVertexStride(int32_t flags)
{
    // Position takes 12 bytes, colour 4 and texcoord0 8. With all five flags the stride is 24 + 12
    // + 3 * 8 + 16 = 76.
    int32_t stride = 24;
    if ((flags & kAdditionalShaderChannelsNormal) != 0)
        stride += 12;
    if ((flags & kAdditionalShaderChannelsTexCoord1) != 0)
        stride += 8;
    if ((flags & kAdditionalShaderChannelsTexCoord2) != 0)
        stride += 8;
    if ((flags & kAdditionalShaderChannelsTexCoord3) != 0)
        stride += 8;
    if ((flags & kAdditionalShaderChannelsTangent) != 0)
        stride += 16;
    return stride;
}

uint32_t GetUIVertexChannelMask(int32_t flags)
{
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if ((flags & kAdditionalShaderChannelsNormal) != 0)
        mask |= 1u << kShaderChannelNormal;
    if ((flags & kAdditionalShaderChannelsTexCoord1) != 0)
        mask |= 1u << kShaderChannelTexCoord1;
    if ((flags & kAdditionalShaderChannelsTexCoord2) != 0)
        mask |= 1u << kShaderChannelTexCoord2;
    if ((flags & kAdditionalShaderChannelsTexCoord3) != 0)
        mask |= 1u << kShaderChannelTexCoord3;
    if ((flags & kAdditionalShaderChannelsTangent) != 0)
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

void AbandonUIElements(UIBatchBuildContext& context, const UIRenderElement* elements)
{
    for (int32_t i = 0; i < context.elementCount; ++i)
        ReleaseSharedMeshData(elements[i].mesh);
    // With the count at zero, a second call releases nothing twice.
    context.elementCount = 0;
}
