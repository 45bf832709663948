// Reads the data builder's JSON game description.
#include "Tools/DataBuilder/GameDescription.h"
#include "Tools/DataBuilder/GameDescriptionPhysics.h"

#include "KavriGameScripts.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{
// Turns the JSON text of a game description into a GameDescription. ParseGameDescription parses
// the text, then reads the project's settings, the scenes, the scripting assemblies and the damage
// list; each scene's objects go through ReadObject, which calls itself for children. Readers
// return false at the first refusal, with error naming the place, and that stops the whole read.
// LoadGameDescription wraps the parse with reading the file and then settles where the script
// assemblies lie. HasScriptComponents is asked of a finished description.
typedef rapidjson::Value JsonValue;

// The place grows as the readers go deeper, so a bad layer reads
// "description.scenes[0].objects[2].layer: expected a layer 0 to 31".
bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

// An absent key is accepted, so a caller that needs the text must test for an empty result
// afterwards, as the scene's path does.
bool ReadString(const JsonValue& object, const char* key, std::string& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsString())
        return Fail(error, where + "." + key, "expected a string");
    out = object[key].GetString();
    return true;
}

// out must have room for count floats. Elements are written as they are checked, so [1, 2, "x"] is
// refused with the first two already stored; a refusal means the description is not to be used.
bool ReadFloats(const JsonValue& object, const char* key, float* out, int count, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const JsonValue& array = object[key];
    // The wording covers counts of 3 and 4, the ones passed in this file; another count needs its
    // own text.
    if (!array.IsArray() || array.Size() != static_cast<rapidjson::SizeType>(count))
        return Fail(error, where + "." + key, count == 3 ? "expected 3 numbers" : "expected 4 numbers");
    for (int i = 0; i < count; ++i)
    {
        if (!array[i].IsNumber())
            return Fail(error, where + "." + key, "expected numbers");
        out[i] = static_cast<float>(array[i].GetDouble());
    }
    return true;
}

// Checks the type but no range, so limits are the caller's work, as with the camera's field of
// view.
bool ReadFloat(const JsonValue& object, const char* key, float& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsNumber())
        return Fail(error, where + "." + key, "expected a number");
    out = static_cast<float>(object[key].GetDouble());
    return true;
}

// "scripts": [{"script": "[Namespace.]Class", "assembly": "<name>.dll", "fields": {"name": value}}]
bool ReadScripts(const JsonValue& object, std::vector<ScriptComponentDescription>& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("scripts"))
        return true;
    const JsonValue& scripts = object["scripts"];
    if (!scripts.IsArray())
        return Fail(error, where + ".scripts", "expected an array of script components");
    for (rapidjson::SizeType i = 0; i < scripts.Size(); ++i)
    {
        const std::string at = where + ".scripts[" + std::to_string(i) + "]";
        const JsonValue& script = scripts[i];
        if (!script.IsObject())
            return Fail(error, at, "expected {\"script\": \"<class>\"}");
        // A fresh component for each entry: a key left out keeps the struct's default, not the
        // value of the entry before.
        ScriptComponentDescription component;
        if (!ReadString(script, "script", component.script, at, error) || !ReadString(script, "assembly", component.assembly, at, error))
            return false;
        // A dot at either end leaves the namespace or the class empty: "Game.Player" passes,
        // ".Player" and "Game." do not.
        if (component.script.empty() || component.script.back() == '.' || component.script.front() == '.')
            return Fail(error, at + ".script", "expected the script's class");
        // The size test must come first: it refuses a bare ".dll" and keeps size() - 4 from
        // wrapping below zero, where compare would throw. "a.dll" is the shortest kind of name
        // that passes.
        if (component.assembly.size() <= 4 || component.assembly.compare(component.assembly.size() - 4, 4, ".dll") != 0
            || component.assembly.find('/') != std::string::npos)
            return Fail(error, at + ".assembly", "expected the file name of a .dll");
        if (script.HasMember("fields"))
        {
            const JsonValue& fields = script["fields"];
            if (!fields.IsObject())
                return Fail(error, at + ".fields", "expected an object of field name to value");
            for (auto it = fields.MemberBegin(); it != fields.MemberEnd(); ++it)
            {
                ScriptFieldValue field;
                field.name = it->name.GetString();
                const JsonValue& value = it->value;
                // Whole numbers are tested before numbers, because IsNumber is true for them as
                // well and would take them all. So 5 becomes an integer, 5.0 a number, and
                // 9223372036854775808, one past the 64-bit signed range, a number too.
                if (value.IsInt64())
                {
                    field.kind = ScriptFieldValue::kInteger;
                    field.integer = value.GetInt64();
                }
                else if (value.IsNumber())
                {
                    field.kind = ScriptFieldValue::kNumber;
                    field.number = value.GetDouble();
                }
                else if (value.IsBool())
                {
                    field.kind = ScriptFieldValue::kBoolean;
                    field.boolean = value.GetBool();
                }
                else if (value.IsString())
                {
                    field.kind = ScriptFieldValue::kText;
                    field.text = value.GetString();
                }
                else
                    return Fail(error, at + ".fields." + field.name, "expected a number, true, false or a string");
                // Fields keep the order of the text, and a name given twice is added twice.
                component.fields.push_back(field);
            }
        }
        out.push_back(component);
    }
    return true;
}

// Fills out from one JSON object and then its children, each child one depth further. A scene's
// root has depth 0; depth 64 is still read and 65 is refused. Component readers are handed the
// whole object and its path, and refusals from them pass straight up.
bool ReadObject(const JsonValue& value, ObjectDescription& out, const std::string& where, std::string& error, int depth)
{
    // Deep nesting would only exhaust the stack; real scenes stay far below this.
    if (depth > 64)
        return Fail(error, where, "hierarchy deeper than 64 levels");
    if (!value.IsObject())
        return Fail(error, where, "expected an object");
    if (!ReadString(value, "name", out.name, where, error) || !ReadString(value, "tag", out.tag, where, error))
        return false;
    if (value.HasMember("layer"))
    {
        // IsInt guards the GetInt calls after it, which assert on other types. Both ends are
        // allowed, so 31 passes and 32 is refused.
        if (!value["layer"].IsInt() || value["layer"].GetInt() < 0 || value["layer"].GetInt() > 31)
            return Fail(error, where + ".layer", "expected a layer 0 to 31");
        out.layer = value["layer"].GetInt();
    }
    if (value.HasMember("active"))
    {
        if (!value["active"].IsBool())
            return Fail(error, where + ".active", "expected true or false");
        out.active = value["active"].GetBool();
    }
    if (!ReadFloats(value, "position", out.position, 3, where, error) || !ReadFloats(value, "rotation", out.rotation, 4, where, error)
        || !ReadFloats(value, "scale", out.scale, 3, where, error))
        return false;
    if (value.HasMember("camera"))
    {
        const JsonValue& camera = value["camera"];
        if (!camera.IsObject())
            return Fail(error, where + ".camera", "expected an object");
        // Set as soon as the entry is known to be an object, so "camera": {} asks for a camera
        // with the default settings.
        out.camera.present = true;
        if (!ReadFloat(camera, "fieldOfView", out.camera.fieldOfView, where + ".camera", error)
            || !ReadFloats(camera, "background", out.camera.background, 4, where + ".camera", error)
            || !ReadCameraClearFlags(camera, out.camera.clearFlags, where + ".camera", error))
            return false;
        // Written as a negated range so that a NaN would be refused too. Both ends are excluded:
        // 179 passes, 180 does not. It runs on the final value, whether read or default.
        if (!(out.camera.fieldOfView > 0.0f && out.camera.fieldOfView < 180.0f))
            return Fail(error, where + ".camera.fieldOfView", "expected degrees between 0 and 180");
    }
    if (value.HasMember("light"))
    {
        const JsonValue& light = value["light"];
        const std::string at = where + ".light";
        if (!light.IsObject())
            return Fail(error, at, "expected an object");
        out.light.present = true;
        if (!ReadString(light, "type", out.light.type, at, error) || !ReadFloats(light, "color", out.light.color, 4, at, error)
            || !ReadFloat(light, "intensity", out.light.intensity, at, error) || !ReadFloat(light, "range", out.light.range, at, error))
            return false;
        // Tested after the read, so it covers the default as well. The match is exact: "Point" is
        // refused.
        if (out.light.type != "directional" && out.light.type != "point" && out.light.type != "spot")
            return Fail(error, at + ".type", "expected \"directional\", \"point\" or \"spot\"");
    }
    if (!ReadString(value, "mesh", out.shape.mesh, where, error) || !ReadFloats(value, "color", out.shape.color, 4, where, error))
        return false;
    // An absent mesh is fine and leaves the name as it was; only a key that is present but empty
    // is refused, which is why HasMember is asked as well.
    if (value.HasMember("mesh") && out.shape.mesh.empty())
        return Fail(error, where + ".mesh", "expected a built-in mesh name");
    if (!ReadPhysicsObjectEntries(value, out.collider, out.rigidbody, where, error))
        return false;
    if (!ReadUIObjectDescription(value, out.ui, where, error))
        return false;
    if (!ReadTextMeshDescription(value, out.textMesh, where, error))
        return false;
    if (!ReadScripts(value, out.scripts, where, error))
        return false;
    if (!ReadPhysics2DObject(value, out.physics2D, where, error))
        return false;
    if (!ReadAudioObject(value, out.audio, where, error))
        return false;
    if (!ReadSpriteObjectDescription(value, out.sprite, where, error))
        return false;
    if (!ReadSpriteShapeObjectDescription(value, out.spriteShape, where, error))
        return false;
    if (!ReadMovieObjectDescription(value, out.movie, where, error))
        return false;
    if (!ReadLODGroupDescription(value, out.lodGroup, where, error) || !ReadBillboardDescription(value, out.billboard, where, error))
        return false;
    if (!ReadNavMeshAgentDescription(value, out.navMeshAgent, where, error) || !ReadNavMeshObstacleDescription(value, out.navMeshObstacle, where, error)
        || !ReadGridDescription(value, out.grid, where, error) || !ReadTilemapDescription(value, out.tilemap, where, error))
        return false;
    if (!ReadDirectorDescription(value, out.director, where, error))
        return false;
    if (!ReadParticleObject(value, out.particles, where, error))
        return false;
    if (!ReadLineObject(value, out.line, where, error) || !ReadTrailObject(value, out.trail, where, error))
        return false;
    if (!ReadLegacyParticlesObject(value, out.legacyParticles, where, error))
        return false;
    if (!ReadAnimationObject(value, out.animation, where, error) || !ReadAnimatorObject(value, out.animator, where, error))
        return false;
    if (value.HasMember("children"))
    {
        const JsonValue& children = value["children"];
        if (!children.IsArray())
            return Fail(error, where + ".children", "expected an array");
        for (rapidjson::SizeType i = 0; i < children.Size(); ++i)
        {
            // The child is added first and filled in place, which saves copying its subtree. The
            // reference stays valid during the call, since the recursion grows the child's own
            // list and not this one.
            out.children.emplace_back();
            if (!ReadObject(children[i], out.children.back(), where + ".children[" + std::to_string(i) + "]", error, depth + 1))
                return false;
        }
    }
    return true;
}
} // namespace

// Returns true once each section has been accepted. After a false result out may be untouched or
// partly filled, depending on how far the read came, so callers should use it only on success.
bool ParseGameDescription(const std::string& json, GameDescription& out, std::string& error)
{
    rapidjson::Document document;
    // Iterative: a deeply nested text costs parser stack memory, not the call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    // Must be settled before the members are read. The offset counts from the start of the text,
    // not by line.
    if (document.HasParseError())
    {
        error = std::string("JSON error at offset ") + std::to_string(document.GetErrorOffset()) + ": "
            + rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    // An array or a bare value is valid JSON too, but HasMember asserts on it, so it is refused
    // here.
    if (!document.IsObject())
        return Fail(error, "description", "expected an object");
    // Clears what the caller passed in, because the lists below are appended to; a reused
    // description would otherwise keep its old scenes and tags. Syntax errors return before this
    // and leave out alone.
    out = GameDescription();
    const std::string root = "description";
    if (!ReadString(document, "productName", out.productName, root, error) || !ReadString(document, "companyName", out.companyName, root, error))
        return false;
    if (!ReadPhysics2DSettings(document, out.physics2DSettings, error))
        return false;
    if (!ReadAudioSettings(document, out.audio, error) || !ReadAudioClips(document, out.audioClips, error) || !ReadAudioMixers(document, out.audioMixers, error))
        return false;
    if (document.HasMember("time"))
    {
        const JsonValue& time = document["time"];
        if (!time.IsObject())
            return Fail(error, root + ".time", "expected an object");
        if (!ReadFloat(time, "fixedTimestep", out.fixedTimestep, root + ".time", error)
            || !ReadFloat(time, "maximumTimestep", out.maximumTimestep, root + ".time", error)
            || !ReadFloat(time, "timeScale", out.timeScale, root + ".time", error))
            return false;
    }
    if (!ReadPhysicsSettings(document, out.physics, root, error))
        return false;
    if (document.HasMember("graphicsAPIs"))
    {
        const JsonValue& apis = document["graphicsAPIs"];
        if (!apis.IsArray())
            return Fail(error, root + ".graphicsAPIs", "expected an array of renderer numbers");
        for (rapidjson::SizeType i = 0; i < apis.Size(); ++i)
        {
            // The numbers keep the order of the array, and repeats are kept. A refusal names the
            // array as a whole, not the element.
            if (!apis[i].IsInt() || apis[i].GetInt() < 0 || apis[i].GetInt() > 23)
                return Fail(error, root + ".graphicsAPIs", "expected an array of renderer numbers from 0 to 23");
            out.graphicsAPIs.push_back(apis[i].GetInt());
        }
    }
    if (document.HasMember("graphicsJobs"))
    {
        if (!document["graphicsJobs"].IsBool())
            return Fail(error, root + ".graphicsJobs", "expected true or false");
        out.graphicsJobs = document["graphicsJobs"].GetBool();
    }
    if (document.HasMember("splashScreen"))
    {
        if (!document["splashScreen"].IsBool())
            return Fail(error, root + ".splashScreen", "expected true or false");
        out.splashScreen = document["splashScreen"].GetBool();
    }
    // Both switches share one check, and the key then picks the field to write. It is compared as
    // a std::string because == on two char pointers would compare addresses.
    for (const char* key : {"enableNativePlatformBackendsForNewInputSystem", "disableOldInputManagerSupport"})
    {
        if (!document.HasMember(key))
            continue;
        if (!document[key].IsBool())
            return Fail(error, root + "." + key, "expected true or false");
        (std::string(key) == "disableOldInputManagerSupport" ? out.disableOldInputManagerSupport : out.enableNativePlatformBackendsForNewInputSystem)
            = document[key].GetBool();
    }
    if (document.HasMember("graphicsJobMode"))
    {
        if (!document["graphicsJobMode"].IsInt())
            return Fail(error, root + ".graphicsJobMode", "expected a number");
        out.graphicsJobMode = document["graphicsJobMode"].GetInt();
    }
    if (document.HasMember("tags"))
    {
        const JsonValue& tags = document["tags"];
        if (!tags.IsArray())
            return Fail(error, root + ".tags", "expected an array of strings");
        for (rapidjson::SizeType i = 0; i < tags.Size(); ++i)
        {
            if (!tags[i].IsString())
                return Fail(error, root + ".tags", "expected an array of strings");
            out.tags.push_back(tags[i].GetString());
        }
    }
    if (document.HasMember("layers"))
    {
        const JsonValue& layers = document["layers"];
        if (!layers.IsObject())
            return Fail(error, root + ".layers", "expected an object of layer number to name");
        // JSON keys are strings, so the layer's number is parsed from the key, as in "8": "Water".
        for (auto it = layers.MemberBegin(); it != layers.MemberEnd(); ++it)
        {
            const std::string key = it->name.GetString();
            char* end = nullptr;
            const long layer = std::strtol(key.c_str(), &end, 10);
            // The end pointer shows whether the whole key was a number: for "12a" it stops at the
            // a. An empty key leaves it on the terminator, so that case needs its own test. Layers
            // below 8 are refused, and a number too long for strtol comes back as the largest or
            // smallest long and fails the range.
            if (key.empty() || *end != '\0' || layer < 8 || layer > 31 || !it->value.IsString())
                return Fail(error, root + ".layers." + key, "expected a user layer 8 to 31 with a name");
            out.layers.emplace_back(static_cast<int>(layer), it->value.GetString());
        }
    }
    if (document.HasMember("bootConfig"))
    {
        // Three cases: null turns the file off, an object lists its entries in order, and anything
        // else is refused. With no key at all the defaults stand.
        const JsonValue& boot = document["bootConfig"];
        if (boot.IsNull())
            out.writeBootConfig = false;
        else if (!boot.IsObject())
            return Fail(error, root + ".bootConfig", "expected an object of strings, or null for no file");
        else
            for (auto it = boot.MemberBegin(); it != boot.MemberEnd(); ++it)
            {
                if (!it->value.IsString())
                    return Fail(error, root + ".bootConfig." + it->name.GetString(), "expected a string");
                out.bootConfig.emplace_back(it->name.GetString(), it->value.GetString());
            }
    }
    // Unlike the keys above, which may be left out, the scenes must be there. An empty array
    // passes and gives a description without scenes.
    if (!document.HasMember("scenes") || !document["scenes"].IsArray())
        return Fail(error, root + ".scenes", "expected an array of scenes");
    const JsonValue& scenes = document["scenes"];
    for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i)
    {
        const std::string where = root + ".scenes[" + std::to_string(i) + "]";
        const JsonValue& scene = scenes[i];
        if (!scene.IsObject())
            return Fail(error, where, "expected an object");
        // The reference below is taken after the scene is added. It stays valid for this pass
        // because no other scene is added before the next one.
        out.scenes.emplace_back();
        SceneDescription& description = out.scenes.back();
        if (!ReadString(scene, "path", description.path, where, error))
            return false;
        // ReadString accepts a missing path, so this test catches both a missing and an empty one.
        if (description.path.empty())
            return Fail(error, where + ".path", "expected the scene's path");
        if (!ReadRenderSettings(scene, description.renderSettings, where, error))
            return false;
        if (!ReadLightProbes(scene, description.lightProbes, where, error))
            return false;
        if (scene.HasMember("objects"))
        {
            const JsonValue& objects = scene["objects"];
            if (!objects.IsArray())
                return Fail(error, where + ".objects", "expected an array");
            for (rapidjson::SizeType j = 0; j < objects.Size(); ++j)
            {
                description.roots.emplace_back();
                // Roots start at depth 0, and the path carries both indexes, as in
                // "description.scenes[0].objects[2]".
                if (!ReadObject(objects[j], description.roots.back(), where + ".objects[" + std::to_string(j) + "]", error, 0))
                    return false;
            }
        }
        if (!ReadNavMeshScene(scene, description.navMesh, where, error))
            return false;
        if (scene.HasMember("generate"))
        {
            const JsonValue& generate = scene["generate"];
            // The order matters: HasMember needs an object, the lookup needs the member to exist,
            // and GetInt needs an int. A count of 0 is accepted and asks for no generated objects.
            if (!generate.IsObject() || !generate.HasMember("count") || !generate["count"].IsInt() || generate["count"].GetInt() < 0
                || generate["count"].GetInt() > 1000000)
                return Fail(error, where + ".generate", "expected {\"count\": 0 to 1000000}");
            description.generated.count = generate["count"].GetInt();
            if (generate.HasMember("components"))
            {
                if (!generate["components"].IsInt() || generate["components"].GetInt() < 1 || generate["components"].GetInt() > 2)
                    return Fail(error, where + ".generate.components", "expected 1 or 2");
                description.generated.components = generate["components"].GetInt();
            }
            // The generated objects' scripts use the same form and checks as an object's own,
            // reported under ".generate.scripts[0]".
            if (!ReadString(generate, "prefix", description.generated.prefix, where + ".generate", error)
                || !ReadScripts(generate, description.generated.scripts, where + ".generate", error))
                return false;
        }
    }
    if (document.HasMember("scripting"))
    {
        const JsonValue& scripting = document["scripting"];
        if (!scripting.IsObject())
            return Fail(error, root + ".scripting", "expected an object");
        // The entry's presence turns scripting on, so "scripting": {} enables it with no
        // assemblies listed.
        out.scripting.enabled = true;
        if (scripting.HasMember("assemblies"))
        {
            const JsonValue& assemblies = scripting["assemblies"];
            if (!assemblies.IsArray())
                return Fail(error, root + ".scripting.assemblies", "expected an array of assembly paths");
            for (rapidjson::SizeType i = 0; i < assemblies.Size(); ++i)
            {
                // The file keeps its name in the managed folder: a name must be a plain ".dll".
                if (!assemblies[i].IsString())
                    return Fail(error, root + ".scripting.assemblies", "expected an array of assembly paths");
                const std::string path = assemblies[i].GetString();
                // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
                // path is the name. "libs/Game.dll" gives "Game.dll", and "Game.dll" gives itself.
                const std::string name = path.substr(path.find_last_of('/') + 1);
                if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".dll") != 0)
                    return Fail(error, root + ".scripting.assemblies[" + std::to_string(i) + "]", "expected the path of a .dll");
                // Keeps the path as written, not just the name; LoadGameDescription later turns a
                // relative one into a path to open.
                out.scripting.assemblies.push_back(path);
            }
        }
    }
    if (document.HasMember("damage"))
    {
        const JsonValue& damage = document["damage"];
        if (!damage.IsArray())
            return Fail(error, root + ".damage", "expected an array");
        for (rapidjson::SizeType i = 0; i < damage.Size(); ++i)
        {
            const std::string where = root + ".damage[" + std::to_string(i) + "]";
            DataDamage entry;
            // ReadString sets error when it refuses, but an entry that is not an object fails with
            // none set. The empty test tells the two apart, so it relies on error being empty when
            // the read began.
            if (!damage[i].IsObject() || !ReadString(damage[i], "file", entry.file, where, error) || !ReadString(damage[i], "kind", entry.kind, where, error))
                return error.empty() ? Fail(error, where, "expected {\"file\", \"kind\"}") : false;
            static const char* const kKinds[] = {"missing", "truncated", "wrong-version", "bad-type-tree", "object-past-end"};
            bool known = false;
            for (const char* kind : kKinds)
                known = known || entry.kind == kind;
            // The kind must match one of the listed words exactly, so "Missing" is refused. A new
            // kind has to be added to the list and to this message.
            if (!known)
                return Fail(error, where + ".kind", "expected missing, truncated, wrong-version, bad-type-tree or object-past-end");
            // The entry names one file directly in the data folder, so a name with a slash, such
            // as "sub/level0", is refused, as are an empty name and "..".
            if (entry.file.empty() || entry.file.find('/') != std::string::npos || entry.file == "..")
                return Fail(error, where + ".file", "expected a file name inside the data folder");
            out.damage.push_back(entry);
        }
    }
    return true;
}

// Reads the file, parses it, and rewrites each relative assembly path. Callers of
// ParseGameDescription alone get those paths as the text gave them.
bool LoadGameDescription(const std::string& path, GameDescription& out, std::string& error)
{
    // Binary mode passes the bytes on unchanged, so the offset in a JSON error matches the file.
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file gives an empty string here, which the parser then refuses as a JSON error.
    text << file.rdbuf();
    if (!ParseGameDescription(text.str(), out, error))
    {
        // Puts the file in front of the place, as in "game.json: description.scenes: expected an
        // array of scenes".
        error = path + ": " + error;
        return false;
    }
    // Script assemblies named relative to the description are found beside it, wherever the
    // builder runs; a game assembly this build compiles is found where it was built: a showcase's
    // (a description in Demo/Showcases/<Name>/) in that showcase's folder, else the demo's.
    const size_t slash = path.find_last_of('/');
    // "Demo/game.json" gives "Demo", and a bare "game.json" gives ".", the current folder. For
    // "/game.json" the folder is empty, and adding "/" later still gives a path from the root.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string builtFolder = KAVRI_GAME_SCRIPTS_FOLDER;
    {
        const size_t nameStart = folder.find_last_of('/');
        const std::string name = nameStart == std::string::npos ? folder : folder.substr(nameStart + 1);
        const std::string parent = nameStart == std::string::npos ? std::string() : folder.substr(0, nameStart);
        const size_t parentStart = parent.find_last_of('/');
        const std::string parentName = parentStart == std::string::npos ? parent : parent.substr(parentStart + 1);
        // Worked on the text of the path alone. "Demo/Showcases/Water/game.json" has the folder
        // name "Water" and the parent name "Showcases", so the built folder becomes the showcase
        // folder plus "/Water". Opened as "Water/game.json" from inside Showcases, the parent is
        // empty and the demo's folder is kept.
        if (parentName == "Showcases" && !name.empty() && name != "." && name != "..")
            builtFolder = std::string(KAVRI_SHOWCASE_SCRIPTS_FOLDER) + "/" + name;
    }
    for (std::string& assembly : out.scripting.assemblies)
    {
        // Absolute paths are left as they are.
        if (!assembly.empty() && assembly[0] == '/')
            continue;
        const std::string beside = folder + "/" + assembly;
        const std::string built = builtFolder + "/" + assembly;
        struct stat info;
        // The copy beside the description wins when it exists. The built one is taken only if the
        // first is missing and the second is there; with neither, the path beside the description
        // stays. The stat results only answer whether a file exists, and info is not read.
        assembly = stat(beside.c_str(), &info) != 0 && stat(built.c_str(), &info) == 0 ? built : beside;
    }
    return true;
}

// True if some scene would have at least one script component, on a placed object at any depth or
// on a generated one. It stops at the first found.
bool HasScriptComponents(const GameDescription& description)
{
    // A local struct gives the recursive walk a name it can call itself by.
    struct Walk
    {
        static bool Any(const ObjectDescription& object)
        {
            // Looks at the object before its children and ignores the active flag, so scripts on
            // an inactive object count too.
            if (!object.scripts.empty())
                return true;
            for (const ObjectDescription& child : object.children)
                if (Any(child))
                    return true;
            return false;
        }
    };
    for (const SceneDescription& scene : description.scenes)
    {
        // Both parts are needed: scripts listed with a count of 0 end up on no object.
        if (scene.generated.count > 0 && !scene.generated.scripts.empty())
            return true;
        for (const ObjectDescription& root : scene.roots)
            if (Walk::Any(root))
                return true;
    }
    return false;
}
