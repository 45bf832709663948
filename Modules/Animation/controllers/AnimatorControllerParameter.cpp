// AnimatorControllerParameter: typed defaults with their messages and the change notification.
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"

#include "Modules/Animation/controllers/AnimatorController.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    // Each typed default sits in its own field, and m_Type decides which of them the accessors
    // will hand out or change. Setters go through the same three steps: refuse a type mismatch
    // where there is a typed default, return early on an equal value, then store and notify. The
    // notification looks the controller up by instance ID at that moment, so a parameter without a
    // controller changes silently. The scripting record copies bypass these steps and move every
    // field whatever the type.
    void ReportWrongType(const char* message)
    {
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
    }

    // Triggers have no default field of their own; they share m_DefaultBool with bools, so
    // switching between the two types keeps the value readable.
    bool IsBoolLike(int32_t type)
    {
        return type == kAnimatorControllerParameterTypeBool || type == kAnimatorControllerParameterTypeTrigger;
    }
}

void AnimatorControllerParameter::NotifyController() const
{
    if (AnimatorController* controller = GetController())
        controller->NotifyControllerModified();
}

void AnimatorControllerParameter::SetName(const char* name)
{
    // Null is treated as the empty name, so setting null on an unnamed parameter is no change and
    // notifies nobody.
    const char* text = name != nullptr ? name : "";
    const size_t length = std::strlen(text);
    if (length == m_Name.size() && std::memcmp(text, m_Name.c_str(), length) == 0)
        return;
    m_Name.Assign(text, length);
    NotifyController();
}

void AnimatorControllerParameter::SetType(int32_t type)
{
    if (type == m_Type)
        return;
    // The defaults are left alone: a float of 2.5 switched to int and back to float still reads
    // 2.5.
    m_Type = type;
    NotifyController();
}

float AnimatorControllerParameter::GetDefaultFloat() const
{
    if (m_Type != kAnimatorControllerParameterTypeFloat)
    {
        ReportWrongType("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return 0.0f;
    }
    return m_DefaultFloat;
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (m_Type != kAnimatorControllerParameterTypeFloat)
    {
        ReportWrongType("Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return;
    }
    // NaN never equals, so setting it always counts as a change.
    if (value == m_DefaultFloat)
        return;
    // The field is written before the notification, so users that react to it already see the new
    // value. Setting -0.0 over 0.0 never gets here, since the two compare equal.
    m_DefaultFloat = value;
    NotifyController();
}

int32_t AnimatorControllerParameter::GetDefaultInt() const
{
    if (m_Type != kAnimatorControllerParameterTypeInt)
    {
        ReportWrongType("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return 0;
    }
    return m_DefaultInt;
}

void AnimatorControllerParameter::SetDefaultInt(int32_t value)
{
    if (m_Type != kAnimatorControllerParameterTypeInt)
    {
        ReportWrongType("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return;
    }
    if (value == m_DefaultInt)
        return;
    m_DefaultInt = value;
    NotifyController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    if (!IsBoolLike(m_Type))
    {
        ReportWrongType("Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
        return false;
    }
    return m_DefaultBool;
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (!IsBoolLike(m_Type))
    {
        ReportWrongType("Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
        return;
    }
    if (value == m_DefaultBool)
        return;
    m_DefaultBool = value;
    NotifyController();
}

AnimatorController* AnimatorControllerParameter::GetController() const
{
    Object* object = FindOrLoadPPtrTarget(m_Controller.GetInstanceID());
    // The ID may name an object of another class, so the class is checked before the cast and a
    // mismatch gives null.
    return object != nullptr && object->Is<AnimatorController>() ? static_cast<AnimatorController*>(object) : nullptr;
}

void AnimatorControllerParameter::SetController(AnimatorController* controller)
{
    // Only the ID is kept, with 0 for no controller. Neither the previous nor the new controller
    // is notified.
    m_Controller.SetInstanceID(controller != nullptr ? controller->GetInstanceID() : 0);
}

void AnimatorControllerParameter::ToScripting(AnimatorControllerParameterScripting& out) const
{
    // The fields are read directly because the typed getters would report an error for the
    // defaults that don't match the type.
    out.name = m_Name;
    out.type = m_Type;
    out.defaultFloat = m_DefaultFloat;
    out.defaultInt = m_DefaultInt;
    out.defaultBool = m_DefaultBool;
}

void AnimatorControllerParameter::FromScripting(const AnimatorControllerParameterScripting& in)
{
    m_Name = in.name;
    m_Type = in.type;
    m_DefaultFloat = in.defaultFloat;
    m_DefaultInt = in.defaultInt;
    m_DefaultBool = in.defaultBool;
}
