// Fuzz entry for the Font stored form: the bytes are read into a fresh font with the stream
// reader, which is then given a texture of its own, loaded (its embedded face opened through
// FreeType) and asked for a few glyphs at two sizes and styles. Damaged data must give the
// readers' and FreeType's errors, never a crash.
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureTextRenderingForTests();
    // No installed font is opened: the walk looks at a folder that does not exist.
    SetInstalledFontRootForTests("/nonexistent-kavri-fuzz-fonts");
    LogTestCapture quiet;
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    Texture2D* texture = MakeTextTestObject<Texture2D>(&kTypeRecordTexture2D);
    ReadWithStreamTransfer(*font, std::vector<uint8_t>(data, data + size));
    // The stored references name nothing here.
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font->m_DefaultMaterial = PPtr<Material>();
    font->GetImpl().m_FallbackFonts.clear();
    CallOnLoaded(*font, 1);
    static const uint16_t kText[] = {'A', 'b', '1', ' ', 0x00E9, 0x4E00};
    FontImpl& impl = font->GetImpl();
    impl.CacheFontForText(kText, 6, 0, 1.0f, 0);
    impl.CacheFontForText(kText, 6, 13, 2.0f, 3);
    impl.CountCharactersThatFit(kText, 6, 50.0f, 0, 0);
    DeleteObject(font);
    DeleteObject(texture);
    return 0;
}
