// The text parts of the game description.
#include "Tools/DataBuilder/TextDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

using namespace DescriptionReading;

// Keys that are absent keep the defaults already in out. Values are written as they are read, so
// after a failure out is partly filled and should not be used.
bool ReadTextMeshDescription(const rapidjson::Value& object, TextMeshDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("textMesh"))
        return true;
    const rapidjson::Value& mesh = object["textMesh"];
    const std::string at = where + ".textMesh";
    if (!mesh.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (mesh.HasMember("text"))
    {
        if (!mesh["text"].IsString())
            return Fail(error, at + ".text", "expected a string");
        out.text = mesh["text"].GetString();
    }
    if (mesh.HasMember("richText"))
    {
        if (!mesh["richText"].IsBool())
            return Fail(error, at + ".richText", "expected true or false");
        out.richText = mesh["richText"].GetBool();
    }
    if (mesh.HasMember("color"))
    {
        const rapidjson::Value& color = mesh["color"];
        if (!color.IsArray() || color.Size() != 4)
            return Fail(error, at + ".color", "expected 4 numbers");
        // Any number is accepted, with no limit to [0, 1], so a component of 2 is stored as 2.
        for (rapidjson::SizeType i = 0; i < 4; ++i)
        {
            if (!color[i].IsNumber())
                return Fail(error, at + ".color", "expected 4 numbers");
            out.color[i] = float(color[i].GetDouble());
        }
    }
    // The chain stops at the first reader that fails, so error describes that key and the later
    // ones are not read.
    return ReadAnyFloat(mesh, "characterSize", out.characterSize, at, error) && ReadIntegerInRange(mesh, "fontSize", out.fontSize, 0, 500, at, error)
        && ReadIntegerInRange(mesh, "fontStyle", out.fontStyle, 0, 3, at, error) && ReadIntegerInRange(mesh, "anchor", out.anchor, 0, 8, at, error)
        && ReadIntegerInRange(mesh, "alignment", out.alignment, 0, 2, at, error) && ReadAnyFloat(mesh, "lineSpacing", out.lineSpacing, at, error)
        && ReadAnyFloat(mesh, "offsetZ", out.offsetZ, at, error);
}

bool AddTextComponents(const TextMeshDescription& description, GameObject& gameObject, const std::function<Component*(const TypeRecord*)>& make,
    int32_t builtinFont, int32_t builtinFontMaterial, std::vector<Component*>& added, std::string& error)
{
    if (!description.present)
        return true;
    // An ID of 0 stands for a font or material that was not written. This is tested before
    // anything is made, so the refusal leaves no stray components; an object without a text mesh
    // has returned earlier and needs no font.
    if (builtinFont == 0 || builtinFontMaterial == 0)
    {
        error = "text meshes need the built-in font, which this build did not write";
        return false;
    }
    TextMesh* mesh = static_cast<TextMesh*>(make(&kTypeRecordTextMesh));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(make(&kTypeRecordMeshRenderer));
    // Both components are checked before either is appended, so a failure here leaves the game
    // object and added as they were.
    if (mesh == nullptr || renderer == nullptr)
    {
        error = "the engine cannot make text meshes or mesh renderers";
        return false;
    }
    // Stored values only: nothing is laid out in the builder.
    mesh->SetStoredValues(description.text.c_str(), description.characterSize, description.fontSize, description.fontStyle, description.anchor,
        description.alignment, description.lineSpacing, description.offsetZ, description.richText, builtinFont,
        ColorRGBAf(description.color[0], description.color[1], description.color[2], description.color[3]));
    // The text mesh holds the string and layout values while the renderer holds the material, so
    // the object needs both.
    gameObject.AppendComponentWithoutNotification(mesh);
    gameObject.AppendComponentWithoutNotification(renderer);
    // The slot has to exist before material 0 is set. The material is the shared built-in one,
    // passed by ID, so no asset is made per text.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, builtinFontMaterial);
    added.push_back(mesh);
    added.push_back(renderer);
    return true;
}
