// Fuzz entry for the GUI style's stored form: the first byte picks the reader (bit 0: through
// the style's own type tree, else bit 1: the stream in the swapped byte order), the rest is
// read into a fresh style, which is then asked what layout and drawing ask of it (its state for
// every flag combination, its rects, the content placement). Damaged data must give the
// readers' errors, never a crash.
#include "Modules/IMGUI/GUIStyleTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <cstdint>

namespace
{
// The style's own tree, built once: the stored form the type-tree reader follows.
const TypeTree& StoredTree()
{
    static TypeTree* s_Tree = [] {
        TypeTree* tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        GUIStyle shape;
        GUIStyleStoredForm::BuildTree(shape, *tree);
        return tree;
    }();
    return *s_Tree;
}

bool AnyBackground(const GUIStyleState& state)
{
    return state.m_Background != 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    LogTestCapture quiet;
    const uint8_t mode = data[0];
    const GUIStyleStoredForm::Bytes bytes(data + 1, data + size);
    GUIStyle style;
    if ((mode & 1) != 0)
    {
        GUIStyleStoredForm::ReadTypeTree(style, StoredTree(), bytes);
    }
    else if ((mode & 2) != 0)
        GUIStyleStoredForm::ReadStream<StreamReadTransferSwapped>(style, bytes);
    else
        GUIStyleStoredForm::ReadStream(style, bytes);
    for (int bits = 0; bits < 32; ++bits)
        style.GetStyleState((bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0, AnyBackground);
    const Rectf rect = style.GetContentRect(style.GetStyleRect(Rectf(10, 20, 100, 40)));
    Vector2f image(40, 40);
    Rectf imageRect(0, 0, 0, 0), textRect(0, 0, 0, 0);
    float width = 0, height = 0;
    GUIStyle::CalcContentRects(rect, image, Vector2f(30, 12), imageRect, textRect, width, height, style.m_ImagePosition, style.m_Alignment,
        style.m_ContentOffset);
    return 0;
}
