// The built-in font, its texture, material and shader written into the default resources.
#include "Tools/DataWriter/BuiltinFont.h"

#include "Modules/TextRendering/Font.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/FontShader.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cstdio>
#include <vector>

namespace
{
// Appends the file's bytes to the vector in chunks of up to 64 KiB. An empty file counts as a
// failure, just like one that cannot be opened, so the caller never embeds a font without data.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return !bytes.empty();
}

// The cast at the end is unchecked, so the type record passed in must be the one that belongs to
// T. Null from the engine is passed on, and AddBuiltinFont checks all four results together.
template<class T>
T* Make(const TypeRecord* type)
{
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
        object->Reset();
    return static_cast<T*>(object);
}

// Objects of one class share a type entry: an entry with the same persistent type ID is reused,
// and only when none exists is one generated from this object. T need not be an engine object, as
// the shader goes through here as plain ShaderFileData.
template<class T>
void AddObject(SerializedFileModel& model, int64_t localID, T& object, int32_t persistentTypeID, const char* typeName)
{
    int32_t typeIndex = -1;
    for (size_t i = 0; i < model.types.size(); ++i)
        if (model.types[i].persistentTypeID == persistentTypeID)
            typeIndex = int32_t(i);
    if (typeIndex < 0)
        typeIndex = AddTransferredType(model, persistentTypeID, object, typeName);
    // Little-endian only: the caller writes nothing for big-endian files.
    SerializedFileObjectEntry entry;
    entry.localIdentifier = localID;
    entry.typeIndex = typeIndex;
    entry.data = TransferToLittleEndianBytes(object);
    model.objects.push_back(std::move(entry));
}
}

bool AddBuiltinFont(SerializedFileModel& model, const std::function<void(int32_t, int64_t)>& place, BuiltinFontIDs& ids, std::string& error)
{
    // The face is read before the byte order is looked at, so a missing font file is an error for
    // big-endian models too. For those, a successful call leaves the model and ids as they were
    // and does not call place.
    std::vector<uint8_t> bytes;
    if (!ReadFile(kBuiltinFontFile, bytes))
    {
        error = std::string("cannot read the built-in font's face ") + kBuiltinFontFile + " (fonts-liberation2, Tools/install-deps.sh)";
        return false;
    }
    // Textures are written in the player's byte order only.
    if (model.bigEndian)
        return true;
    Shader* shader = Make<Shader>(&kTypeRecordShader);
    Material* material = Make<Material>(&kTypeRecordMaterial);
    Font* font = Make<Font>(&kTypeRecordFont);
    Texture2D* texture = Make<Texture2D>(&kTypeRecordTexture2D);
    if (shader == nullptr || material == nullptr || font == nullptr || texture == nullptr)
    {
        // Some of the four may exist although another failed, so those are deleted here before
        // giving up.
        for (Object* object : {static_cast<Object*>(shader), static_cast<Object*>(material), static_cast<Object*>(font), static_cast<Object*>(texture)})
            if (object != nullptr)
                DeleteObject(object);
        error = "the engine cannot make the built-in font's objects";
        return false;
    }
    // The ids are plain numbers that outlive the objects, which are deleted before this function
    // returns.
    ids = BuiltinFontIDs{material->GetInstanceID(), shader->GetInstanceID(), font->GetInstanceID(), texture->GetInstanceID()};
    place(ids.material, kBuiltinFontMaterialLocalID);
    place(ids.shader, kBuiltinFontShaderLocalID);
    place(ids.font, kBuiltinFontLocalID);
    place(ids.texture, kBuiltinFontTextureLocalID);

    // The texture is made again at its packing size when the font loads: a small empty one here.
    texture->SetName("Font Texture");
    texture->InitTexture(4, 4, TextureFormat::kAlpha8, 0, 1, 1, nullptr, 2);
    // 4 × 4 pixels at one byte each make the 16 bytes that the raw data must hold.
    const std::vector<uint8_t> texels(16, 0);
    texture->LoadRawTextureData(texels.data(), int64_t(texels.size()));
    texture->SetIsReadable(true);

    material->SetName("Font Material");
    material->SetShader(shader);
    // The texture is referenced by instance ID, which is one reason its place had to be registered
    // above before the material is transferred.
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = ids.texture;

    font->SetName("Arial");
    font->m_FontSize = 16;
    font->m_LineSpacing = 0.0f;
    font->m_DefaultMaterial = PPtr<Material>(ids.material);
    font->m_Texture = PPtr<Texture>(ids.texture);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    // The whole font file is copied into the object, so the resource does not depend on the file
    // at run time.
    impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    impl.m_FontNames.push_back(EngineString("Arial", kMemFont));

    // The shader object only supplies an instance ID and something for the material to point at.
    // What is written under the shader's local id is this separately built data.
    ShaderFileData shaderData = MakeFontShaderData();
    AddObject(model, kBuiltinFontMaterialLocalID, *material, kTypeRecordMaterial.persistentTypeID, "Material");
    AddObject(model, kBuiltinFontShaderLocalID, shaderData, kTypeRecordShader.persistentTypeID, "Shader");
    AddObject(model, kBuiltinFontLocalID, *font, kTypeRecordFont.persistentTypeID, "Font");
    AddObject(model, kBuiltinFontTextureLocalID, *texture, kTypeRecordTexture2D.persistentTypeID, "Texture2D");
    // Deleted only after all four are turned into bytes, with the material going before the shader
    // it refers to.
    DeleteObject(texture);
    DeleteObject(font);
    DeleteObject(material);
    DeleteObject(shader);
    return true;
}
