// The game's built-in GUI skin "GameSkin/GameSkin.guiskin": a script object of the GUI module's
// GUISkin, made while the builder's runtime runs and stored by the engine's script serialization
// into the default resources, with box, button and label styles over nine-slice backgrounds it
// generates ("GameSkin/box.png", "GameSkin/button.png" and the button's hover and active looks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MonoScript;
class Object;
struct TypeRecord;

inline constexpr int64_t kBuiltinGUISkinLocalID = 11000;
inline constexpr int64_t kBuiltinGUISkinBoxLocalID = 11001;
inline constexpr int64_t kBuiltinGUISkinButtonActiveLocalID = 11002;
inline constexpr int64_t kBuiltinGUISkinButtonHoverLocalID = 11003;
inline constexpr int64_t kBuiltinGUISkinButtonLocalID = 11006;
// The skin's script, which the caller makes as a script asset loaded before any file that names it.
inline constexpr const char* kBuiltinGUISkinAssembly = "KavriEngine.IMGUIModule.dll";
inline constexpr const char* kBuiltinGUISkinScript = "KavriEngine.GUISkin";

// Makes the GUI module's style class known to script serialization for the rest of the build (the
// builder starts no modules), so that the skin's and the scripts' GUIStyle fields are stored; the
// previous module comes back when it goes. Made before any script class is looked at.
class BuiltinGUISkinScope
{
public:
    BuiltinGUISkinScope();
    ~BuiltinGUISkinScope();
    BuiltinGUISkinScope(const BuiltinGUISkinScope&) = delete;
    BuiltinGUISkinScope& operator=(const BuiltinGUISkinScope&) = delete;

    // False when the game's managed folder has no GUI module (a build without it): no skin then.
    bool HasGUIModule() const;
    // Makes the skin of script's class with make (which owns the objects) and hands each to add with
    // its local id. False with error set when the runtime does not run or the GUI assembly lacks
    // the classes.
    bool MakeSkin(MonoScript* script, const std::function<Object*(const TypeRecord*)>& make, const std::function<void(Object*, int64_t)>& add,
        std::string& error);

private:
    struct Module;
    std::unique_ptr<Module> m_Module;
};
