// Fuzz entry for the stored forms of the text components: byte 0 chooses the class (bit 0:
// GUIText, else TextMesh); the rest is read into a fresh object with the stream reader, which is
// then laid out over the hand-made bitmap font (the TextMesh's mesh rebuilt, the GUIText's screen
// rect measured) and written again. Damaged data must neither crash nor read past the input.
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static Font* s_Font = MakeTestBitmapFont();
    // GUIText measures only what it can draw: the font needs a material.
    static Material* s_Material = MakeTextTestObject<Material>(&kTypeRecordMaterial);
    s_Font->m_DefaultMaterial = PPtr<Material>(s_Material->GetInstanceID());
    LogTestCapture quiet;
    const bool guiText = (data[0] & 1) != 0;
    const TypeRecord* type = guiText ? &kTypeRecordGUIText : &kTypeRecordTextMesh;
    Object* object = MakeTextTestObject<Object>(type);
    if (object == nullptr)
        return 0;
    ReadWithStreamTransfer(*object, std::vector<uint8_t>(data + 1, data + size));
    if (guiText)
    {
        GUIText& text = *static_cast<GUIText*>(object);
        text.SetFont(s_Font);
        text.SetMaterialInstanceID(0);
        text.GetScreenRect(Rectf(0, 0, 64, 64));
    }
    else
    {
        TextMesh& mesh = *static_cast<TextMesh*>(object);
        mesh.SetFont(s_Font);
        mesh.ApplyToMesh();
    }
    WriteWithStreamTransfer(*object);
    DeleteObject(object);
    ClearCachedTextMeshes();
    return 0;
}
