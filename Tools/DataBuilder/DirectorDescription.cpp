// The data builder's director entry: the component with its settings and its asset, a script
// object of the game's PlayableAsset class.
#include "Tools/DataBuilder/DirectorDescription.h"

#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Tools/DataBuilder/DescriptionReading.h"

using namespace DescriptionReading;

// Reads a director entry and later builds it. The reader checks the settings and marks the entry
// present; the builder does nothing without that mark, makes the asset first when a class was
// named, then makes the director that refers to it. Both return false with error set at the first
// failure.
bool ReadDirectorDescription(const rapidjson::Value& object, DirectorDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("playableDirector"))
        return true;
    const JsonValue& director = object["playableDirector"];
    const std::string at = where + ".playableDirector";
    if (!director.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    // Stops at the first refused key, so updateMode 4 is reported even if wrapMode is wrong too.
    if (!ReadBool(director, "playOnAwake", out.playOnAwake, at, error) || !ReadInteger(director, "updateMode", out.updateMode, 0, 3, at, error)
        || !ReadInteger(director, "wrapMode", out.wrapMode, 0, 2, at, error) || !ReadNumber(director, "initialTime", out.initialTime, 0.0, 1e9, at, error))
        return false;
    // Without an asset the class name stays as it was, empty by default, and the builder then
    // makes a director with a null asset.
    if (!director.HasMember("asset"))
        return true;
    const JsonValue& asset = director["asset"];
    if (!asset.IsObject())
        return Fail(error, at + ".asset", "expected an object");
    if (!ReadText(asset, "script", out.assetScript, at + ".asset", error) || !ReadText(asset, "assembly", out.assetAssembly, at + ".asset", error)
        || !ReadText(asset, "name", out.assetName, at + ".asset", error))
        return false;
    // ReadText accepts an absent key, so this one test refuses both a missing "script" and an
    // empty one.
    if (out.assetScript.empty())
        return Fail(error, at + ".asset.script", "expected the asset's class");
    return true;
}

bool AddDirectorComponents(const DirectorDescription& description, GameObject& gameObject, const DirectorBuildContext& context,
    std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error)
{
    if (!description.present)
        return true;
    MonoBehaviour* asset = nullptr;
    if (!description.assetScript.empty())
    {
        // findScript sets error itself, so its message is passed on as it is.
        MonoScript* script = context.findScript(description.assetScript, description.assetAssembly, error);
        if (script == nullptr)
            return false;
        asset = static_cast<MonoBehaviour*>(context.make(&kTypeRecordMonoBehaviour));
        if (asset == nullptr)
        {
            error = "the engine cannot make script objects";
            return false;
        }
        // An asset without a name takes its class's name, so "script": "Intro" alone gives an
        // asset named "Intro".
        asset->SetName((description.assetName.empty() ? description.assetScript : description.assetName).c_str());
        asset->SetScript(script->GetInstanceID(), nullptr);
        // Asked only after SetScript, since the instance is of the class set there; null means
        // none could be made.
        if (asset->GetInstance() == nullptr)
        {
            error = "no instance of " + description.assetScript + " could be made";
            return false;
        }
        // Listed only once its instance exists, so a failed asset does not reach the caller's
        // list.
        assets.push_back(asset);
    }
    PlayableDirector* director = static_cast<PlayableDirector*>(context.make(&kTypeRecordPlayableDirector));
    if (director == nullptr)
    {
        error = "the engine cannot make directors";
        return false;
    }
    gameObject.AppendComponentWithoutNotification(director);
    // The asset is null here when the description named no class.
    director->SetPlayableAsset(asset);
    director->SetPlayOnAwake(description.playOnAwake);
    director->SetUpdateMode(description.updateMode);
    director->SetWrapMode(description.wrapMode);
    director->SetInitialTime(description.initialTime);
    added.push_back(director);
    return true;
}
