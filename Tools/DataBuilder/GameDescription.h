// The short description of a game that the data builder turns into a data folder: settings, tags,
// scenes with their object hierarchies, and deliberate damage for the player's error-path tests.
#pragma once

#include "Tools/DataBuilder/AnimationDescription.h"
#include "Tools/DataBuilder/AnimatorDescription.h"
#include "Tools/DataBuilder/AudioDescription.h"
#include "Tools/DataBuilder/AudioMixerDescription.h"
#include "Tools/DataBuilder/LegacyParticlesDescription.h"
#include "Tools/DataBuilder/LineDescription.h"
#include "Tools/DataBuilder/LODBillboardDescription.h"
#include "Tools/DataBuilder/ParticleDescription.h"
#include "Tools/DataBuilder/PhysicsDescription.h"
#include "Tools/DataBuilder/NavMeshComponentsDescription.h"
#include "Tools/DataBuilder/NavMeshDescription.h"
#include "Tools/DataBuilder/Physics2DDescription.h"
#include "Tools/DataBuilder/LightProbesDescription.h"
#include "Tools/DataBuilder/RenderSettingsDescription.h"
#include "Tools/DataBuilder/TextDescription.h"
#include "Tools/DataBuilder/SpriteDescription.h"
#include "Tools/DataBuilder/SpriteShapeDescription.h"
#include "Tools/DataBuilder/MovieDescription.h"
#include "Tools/DataBuilder/TilemapDescription.h"
#include "Tools/DataBuilder/DirectorDescription.h"
#include "Tools/DataBuilder/UIDescription.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One stored value of a script's field: a JSON number, true/false or text, converted to the
// field's managed type when the builder writes the script component.
struct ScriptFieldValue
{
    enum Kind
    {
        kInteger,
        kNumber,
        kBoolean,
        kText,
    };
    std::string name;
    Kind kind = kInteger;
    int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
    std::string text;
};

// A script component of a game object: the script's class ("Namespace.Class", or the class alone
// in the global namespace) in one of the game's assemblies, and the values of its fields that the
// scene stores instead of the class's own initial values.
struct ScriptComponentDescription
{
    std::string script;
    std::string assembly = "Assembly-CSharp.dll";
    std::vector<ScriptFieldValue> fields;
};

// A camera component: perspective, clearing to a solid colour unless "clearFlags" says otherwise.
struct CameraDescription
{
    bool present = false;
    float fieldOfView = 60.0f;
    float background[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    int32_t clearFlags = 2;
};

// A drawn shape: a mesh filter holding one of the built-in meshes ("Cube", "Quad", ... as the
// default resources name them) and a mesh renderer with one material over the builder's lit
// shader in this colour.
struct ShapeDescription
{
    std::string mesh; // empty: none
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// A light component: "directional", "point" or "spot", lighting every layer.
struct LightDescription
{
    bool present = false;
    std::string type = "directional";
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
};

struct ObjectDescription
{
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
    float scale[3] = {1.0f, 1.0f, 1.0f};
    // A plain Component beside the Transform, for scenes that need more components than objects.
    bool extraComponent = false;
    // After the Transform, before the scripts.
    CameraDescription camera;
    LightDescription light;
    ShapeDescription shape;
    // After the drawing components, before the scripts.
    ColliderDescription collider;
    RigidbodyDescription rigidbody;
    // After the drawing components: the 2D body and collider.
    Physics2DObjectDescription physics2D;
    // After the physics components: the audio source and listener.
    AudioObjectDescription audio;
    // After the audio components: the particle system.
    ParticleObjectDescription particles;
    // After the particle system: the line renderer, then the trail renderer.
    LineObjectDescription line;
    TrailObjectDescription trail;
    // After the trail renderer: the legacy emitter, animator and renderer.
    LegacyParticlesObjectDescription legacyParticles;
    // After the particle system: the legacy Animation component and its clips.
    AnimationObjectDescription animation;
    // After the legacy animation: the Animator, its controller and the controller's clips.
    AnimatorObjectDescription animator;
    // After the drawing components; its rect transform replaces the Transform.
    UIObjectDescription ui;
    // After the user-interface components: a text mesh and its mesh renderer.
    TextMeshDescription textMesh;
    // After the drawing components: a painted texture, its sprite and the sprite renderer.
    SpriteObjectDescription sprite;
    // After the sprite components: the mesh renderer's sprite-shape materials.
    SpriteShapeObjectDescription spriteShape;
    // After the sprite components: the mesh renderer's movie material.
    MovieObjectDescription movie;
    // After the animation components: the navigation agent, then the obstacle.
    NavMeshAgentDescription navMeshAgent;
    NavMeshObstacleDescription navMeshObstacle;
    GridDescription grid;
    TilemapDescription tilemap;
    // After the tilemap components: the playable director and its asset.
    DirectorDescription director;
    // After the drawing components: the LOD group (its levels set once the children are made),
    // then the billboard renderer.
    LODGroupObjectDescription lodGroup;
    BillboardObjectDescription billboard;
    // After the Transform (and the extra component), in order.
    std::vector<ScriptComponentDescription> scripts;
    std::vector<ObjectDescription> children;
};

// Many equal root objects, for benchmarks: "count" game objects named "<prefix><n>", each with
// "components" components (1: its Transform; 2: also a plain Component).
struct GeneratedObjects
{
    int count = 0;
    int components = 1;
    std::string prefix = "Generated";
    // Script components every generated object carries.
    std::vector<ScriptComponentDescription> scripts;
};

struct SceneDescription
{
    // The scene's path as the build settings list it ("Assets/Scenes/Main.kavri"); the player
    // matches scenes by this path or its short name.
    std::string path;
    std::vector<ObjectDescription> roots;
    GeneratedObjects generated;
    NavMeshSceneDescription navMesh;
    RenderSettingsDescription renderSettings;
    LightProbesDescription lightProbes;
};

// A file of the data folder to damage after it is written.
struct DataDamage
{
    std::string file; // name inside the data folder, e.g. "globalgamemanagers"
    // "missing", "truncated", "wrong-version", "bad-type-tree", "object-past-end"
    std::string kind;
};

// The game's scripts: with it the builder lays out the managed folder ("Managed": the class
// library, the engine's assemblies and these) and both runtime folders ("Mono",
// "MonoBleedingEdge") with this build's runtime adapter.
struct ScriptingDescription
{
    bool enabled = false;
    // Paths of the game's script assemblies, in load order. LoadGameDescription makes relative
    // ones relative to the description's folder; a name not found there is taken from this
    // build's compiled game scripts (the demo's "Assembly-CSharp.dll").
    std::vector<std::string> assemblies;
};

struct GameDescription
{
    std::string productName = "Kavri Demo";
    std::string companyName = "Kavri";
    float fixedTimestep = 0.02f;
    float maximumTimestep = 0.3333333f;
    float timeScale = 1.0f;
    std::vector<std::string> tags;                           // user tags, in order
    std::vector<std::pair<int, std::string>> layers;         // user layers 8..31
    std::vector<std::pair<std::string, std::string>> bootConfig; // "key=value" lines of boot.config
    bool writeBootConfig = true;
    std::vector<SceneDescription> scenes;
    std::vector<DataDamage> damage;
    ScriptingDescription scripting;
    PhysicsSettingsDescription physics;
    // The build's graphics APIs (renderer kinds in priority order) and the player settings'
    // graphics jobs; empty and off unless the description names them.
    std::vector<int32_t> graphicsAPIs;
    bool graphicsJobs = false;
    int32_t graphicsJobMode = 0;
    // The player settings of the input back ends ("enableNativePlatformBackendsForNewInputSystem",
    // "disableOldInputManagerSupport"); both off unless the description names them.
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
    // The splash screen before the first scene ("splashScreen"); on unless the description turns it
    // off, as in a game built with default settings. Frame benchmarks turn it off so that their
    // frames are the scene's.
    bool splashScreen = true;
    Physics2DSettingsDescription physics2DSettings;
    AudioSettingsDescription audio;
    std::vector<AudioClipDescription> audioClips;
    std::vector<AudioMixerDescription> audioMixers;
};

// Parses the JSON form (see Demo/KavriDemo.json); false with error set on a malformed or
// out-of-range description.
bool ParseGameDescription(const std::string& json, GameDescription& out, std::string& error);
bool LoadGameDescription(const std::string& path, GameDescription& out, std::string& error);
// Whether any scene object carries a script component.
bool HasScriptComponents(const GameDescription& description);
