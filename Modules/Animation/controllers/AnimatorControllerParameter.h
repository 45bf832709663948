// AnimatorControllerParameter: one named parameter of a controller (float, int, bool or trigger)
// with its default value. The typed accessors refuse another type with a message; every change
// tells the owning controller's users.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AnimatorController;

enum AnimatorControllerParameterType : int32_t
{
    kAnimatorControllerParameterTypeFloat = 1,
    kAnimatorControllerParameterTypeInt = 3,
    kAnimatorControllerParameterTypeBool = 4,
    kAnimatorControllerParameterTypeTrigger = 9,
};

// The record the managed "AnimatorControllerParameter" is filled from and read into; the name is
// kept as text here, the scripting layer turns it into a managed string.
struct AnimatorControllerParameterScripting
{
    EngineString name;
    int32_t type = kAnimatorControllerParameterTypeFloat;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

class AnimatorControllerParameter
{
public:
    AnimatorControllerParameter() : m_Name(kMemString) {}

    static const char* GetTypeString() { return "AnimatorControllerParameter"; }

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name);
    int32_t GetType() const { return m_Type; }
    void SetType(int32_t type);

    // Each reports its message for a parameter of another type; the getters then give 0 or false
    // and the setters change nothing.
    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);

    // Resolved (loaded when needed); null without one.
    AnimatorController* GetController() const;
    void SetController(AnimatorController* controller);

    void ToScripting(AnimatorControllerParameterScripting& out) const;
    // Leaves the controller as it is and tells nobody.
    void FromScripting(const AnimatorControllerParameterScripting& in);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
        transfer.Transfer(m_DefaultInt, "m_DefaultInt");
        transfer.Transfer(m_DefaultBool, "m_DefaultBool");
        transfer.Align();
        transfer.Transfer(m_Controller, "m_Controller");
    }

private:
    void NotifyController() const;

    EngineString m_Name;
    int32_t m_Type = kAnimatorControllerParameterTypeFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    PPtr<AnimatorController> m_Controller;
};
