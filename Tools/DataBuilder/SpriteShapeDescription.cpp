// The sprite-shape renderer's materials: read from the description, painted and made.
#include "Tools/DataBuilder/SpriteShapeDescription.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <cmath>

using namespace DescriptionReading;

namespace
{
    // A missing key leaves the default in out and counts as success. Components are written one at
    // a time, so a bad third entry leaves the first two already changed; callers must drop the
    // description when this returns false.
    bool ReadColour(const JsonValue& object, const char* key, float* out, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        const JsonValue& value = object[key];
        if (!value.IsArray() || value.Size() != 4)
            return Fail(error, where + "." + key, "expected 4 numbers in [0, 1]");
        for (unsigned i = 0; i < 4; ++i)
        {
            // The range test is negated rather than written as two rejections, so a value that
            // compares false with everything (NaN) is refused as well.
            if (!value[i].IsNumber() || !(value[i].GetDouble() >= 0.0 && value[i].GetDouble() <= 1.0))
                return Fail(error, where + "." + key, "expected 4 numbers in [0, 1]");
            out[i] = float(value[i].GetDouble());
        }
        return true;
    }

    // Rounds to the nearest byte instead of cutting off: 0.5 gives 127.5 and so 128. The value
    // must lie in [0, 1], as ReadColour ensures, or the cast would wrap.
    uint8_t ToByte(float value) { return uint8_t(std::lround(value * 255.0f)); }
}

bool ReadSpriteShapeObjectDescription(const JsonValue& object, SpriteShapeObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("spriteShape"))
        return true;
    const JsonValue& shape = object["spriteShape"];
    const std::string at = where + ".spriteShape";
    if (!shape.IsObject())
        return Fail(error, at, "expected an object");
    // Only the presence of the key is checked here; its value is left to whoever reads the mesh.
    if (!object.HasMember("mesh"))
        return Fail(error, at, "needs the object's \"mesh\" (its mesh renderer draws the shape)");
    // Set before the fields are read, so present can be true after a failed read. The return value
    // decides, not this flag.
    out.present = true;
    return ReadInteger(shape, "textureSize", out.textureSize, 1, 1024, at, error) && ReadColour(shape, "fillColor", out.fillColor, at, error) &&
           ReadColour(shape, "edgeColor", out.edgeColor, at, error);
}

bool AddSpriteShapeMaterials(const SpriteShapeObjectDescription& description, const std::string& name, MeshRenderer& renderer, Shader* spriteShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::string& error)
{
    if (!description.present)
        return true;
    const float* colours[2] = {description.fillColor, description.edgeColor};
    const char* const kinds[2] = {" Fill", " Edge"};
    const int size = description.textureSize;
    // The slots must exist before SetMaterial fills them by index below: slot 0 takes the fill,
    // slot 1 the edge.
    renderer.SetMaterialCount(2);
    for (int i = 0; i < 2; ++i)
    {
        Texture2D* texture = static_cast<Texture2D*>(make(&kTypeRecordTexture2D));
        Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
        // A failure in the second round leaves the fill's texture and material in assets and in
        // slot 0; nothing is rolled back.
        if (texture == nullptr || material == nullptr || spriteShader == nullptr)
        {
            error = "the engine cannot make textures, materials or shaders";
            return false;
        }
        texture->SetName((name + kinds[i] + " Texture").c_str());
        if (!texture->InitTexture(size, size, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2))
        {
            error = "the engine cannot make a " + std::to_string(size) + " x " + std::to_string(size) + " texture";
            return false;
        }
        // Four bytes per pixel, so size 16 gives 1024 bytes. The first factor is widened so that
        // the product is computed in size_t.
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        for (size_t p = 0; p < pixels.size(); p += 4)
            for (int c = 0; c < 4; ++c)
                pixels[p + c] = ToByte(colours[i][c]);
        texture->LoadRawTextureData(pixels.data(), int64_t(pixels.size()));
        material->SetName((name + kinds[i] + " Material").c_str());
        material->SetShader(spriteShader);
        // The material refers to its texture by instance ID, not by pointer, as the renderer does
        // to the material below.
        material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = texture->GetInstanceID();
        assets.push_back(texture);
        assets.push_back(material);
        renderer.SetMaterial(i, material->GetInstanceID());
    }
    return true;
}
