// The immediate-mode GUI module's services to the rest of the engine, published through
// SetIMGUIModule (ModuleInterfaces.h) while the module is present.
#pragma once


#include <cstdint>

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
struct BehaviourListNode;
struct SerializationCommandData;
struct SerializationCommandContext;
class ObjectGUIState;

// The single-value and array functions of the GUIStyle row of one script serialization kind.
struct GUIStyleFieldFunctions
{
    void (*single)(const SerializationCommandData*, SerializationCommandContext*);
    void (*array)(const SerializationCommandData*, SerializationCommandContext*);
};


class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() = default;
    // The managed "KavriEngine.GUIStyle" class of the module's assembly.
    virtual MonoClass* GetGUIStyleClass() = 0;
    // The GUIStyle row's functions of a script serialization kind, both null where the module
    // has none (the module's own are GetGUIStyleFieldFunctions in Modules/IMGUI).
    virtual GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t) { return {nullptr, nullptr}; }
    // The behaviour side below has defaults for modules that only publish styles.
    // Runs a behaviour's OnGUI under the module's GUI state handling; the three call arguments
    // come from the module's own caller and are handed through unchanged.
    virtual bool RunBehaviourGUI(int32_t, int32_t, int32_t, ObjectGUIState*, MonoMethod*, int32_t) { return false; }
    // Links the behaviour's node into the module's list of GUI behaviours.
    virtual void AddGUIBehaviour(BehaviourListNode&) {}
    // The module's value for the script class (1 when it has nothing to say).
    virtual int32_t QueryGUIClassFlags(MonoClass*) { return 1; }
};
