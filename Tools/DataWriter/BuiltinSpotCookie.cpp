// The default spot cookie written into the default resources.
#include "Tools/DataWriter/BuiltinSpotCookie.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <vector>

void AddBuiltinSpotCookie(SerializedFileModel& model)
{
    Texture2D texture(kMemBaseObject, kCreateObjectDefault);
    texture.Reset();
    texture.SetName(kBuiltinSpotCookieName);
    const int32_t size = kBuiltinSpotCookieSize;
    texture.InitTexture(size, size, TextureFormat::kAlpha8, 0, 1, 1, nullptr, 2);
    std::vector<uint8_t> texels(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            texels[size_t(y) * size_t(size) + size_t(x)] = BuiltinSpotCookieTexel(x, y, size, size);
    texture.LoadRawTextureData(texels.data(), int64_t(texels.size()));
    // A cookie is sampled clamped: its zero border covers everything outside the cone.
    texture.GetSettingsForWriting().m_WrapU = 1;
    texture.GetSettingsForWriting().m_WrapV = 1;
    // Textures are written in the player's byte order only (their pixels are not swapped on writing).
    if (model.bigEndian)
        return;
    SerializedFileObjectEntry object;
    object.localIdentifier = kBuiltinSpotCookieLocalID;
    object.typeIndex = AddTransferredType(model, kTypeRecordTexture2D.persistentTypeID, texture, "Texture2D");
    object.data = TransferToLittleEndianBytes(texture);
    model.objects.push_back(std::move(object));
}
