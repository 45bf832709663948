// The input axis: its name hash, its per-frame update and its stored form.
#include "Runtime/Input/InputAxis.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <algorithm>
#include <cmath>

// The bytes are taken as unsigned, so names with bytes above 127 hash alike whether char is signed
// or not. An empty name gives the start value 2166136261.
uint32_t HashInputAxisName(const char* name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ uint8_t(name[i])) * 16777619u;
    return hash;
}

InputAxis::InputAxis() : m_NameHash(HashInputAxisName("", 0))
{
}

// The hash is computed from m_Name, which works because m_Name is declared before m_NameHash and
// so is initialised first.
InputAxis::InputAxis(const char* name) : m_Name(name), m_NameHash(HashInputAxisName(m_Name.c_str(), m_Name.size()))
{
}

void InputAxis::SetName(const char* name)
{
    m_Name.Assign(name);
    m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.size());
}

void InputAxis::SetName(const EngineString& name)
{
    m_Name = name;
    m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.size());
}

// Works on the value left by the previous frame, so key axes ramp across calls. Inversion is
// undone on entry and applied again at the end, so the code between can treat positive and
// negative the same way for every axis.
void InputAxis::Update(const InputManager& manager, float deltaTime)
{
    // The stored value of the last frame was negated at its end.
    if (invert)
        value = -value;
    switch (type)
    {
    case kInputAxisMouseMovement:
    {
        // Movement is already an amount per frame, so it is not multiplied by deltaTime, and the
        // value is not limited to -1 to 1.
        float movement;
        if (axis == 0)
            movement = manager.mouseDelta.x;
        else if (axis == 1)
            movement = manager.mouseDelta.y;
        else if (axis == 3)
            movement = manager.mouseScrollDelta.x;
        else
            movement = manager.mouseScrollDelta.y;
        rawValue = movement;
        value = movement * sensitivity;
        break;
    }
    case kInputAxisJoystickAxis:
    {
        rawValue = manager.GetJoystickAxis(joyNum, axis);
        // Sensitivity comes before the dead zone, so dead is compared with the scaled reading.
        // What lies outside the dead zone is stretched to start at 0: with dead 0.2, a scaled 0.6
        // gives (0.6 - 0.2) / 0.8 = 0.5, and 1 stays 1. rawValue keeps the reading without either
        // step.
        const float scaled = rawValue * sensitivity;
        if (scaled > 1.0f)
            value = 1.0f;
        else if (scaled < -1.0f)
            value = -1.0f;
        else if (scaled > -dead && scaled < dead)
            value = 0.0f;
        else if (scaled > 0.0f)
            value = (scaled - dead) / (1.0f - dead);
        else
            value = -((-scaled - dead) / (1.0f - dead));
        break;
    }
    case kInputAxisKeyOrMouseButton:
    {
        const bool positive = manager.GetKey(positiveButton) || manager.GetKey(altPositiveButton);
        const bool negative = manager.GetKey(negativeButton) || manager.GetKey(altNegativeButton);
        // Opposite buttons cancel in rawValue, while the smoothed value holds where it was: it
        // neither ramps nor falls back.
        if (positive && negative)
        {
            rawValue = 0.0f;
        }
        else if (negative)
        {
            rawValue = -1.0f;
            // With snap, a change of direction spends this frame at 0 and the ramp starts on the
            // next one.
            if (snap && value > 0.0f)
            {
                value = 0.0f;
            }
            else
            {
                // Without snap, gravity speeds up the way back to zero. With sensitivity and
                // gravity 3 and deltaTime 0.1, a value of 1 goes to 0.7 and then to 0.4 in one
                // frame; below zero only sensitivity applies.
                value -= sensitivity * deltaTime;
                if (value > 0.0f)
                    value -= gravity * deltaTime;
            }
            value = std::max(value, -1.0f);
        }
        else if (positive)
        {
            // Mirror image of the negative branch, limited to 1 instead of -1.
            rawValue = 1.0f;
            if (snap && value < 0.0f)
            {
                value = 0.0f;
            }
            else
            {
                value += sensitivity * deltaTime;
                if (value < 0.0f)
                    value += gravity * deltaTime;
            }
            value = std::min(value, 1.0f);
        }
        else
        {
            rawValue = 0.0f;
            // With no button held the value falls towards 0, and the max and min stop it from
            // crossing over: 0.1 with a step of 0.3 ends at 0, not -0.2. Zero gravity leaves the
            // value where it is.
            if (gravity != 0.0f)
            {
                if (value > 0.0f)
                    value = std::max(value - gravity * deltaTime, 0.0f);
                else if (value < 0.0f)
                    value = std::min(value + gravity * deltaTime, 0.0f);
            }
        }
        break;
    }
    default:
        // Stored data knows no other kind; such an axis keeps what it has.
        break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

namespace
{
// A button is stored as its key name; a name that is not a key reads as 0.
template<class TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& keyCode, const char* name)
{
    // Starting from the current code keeps it when a converting read finds no such field.
    EngineString keyName = KeyCodeToKeyName(keyCode);
    // On writing, keyName carries the name out; on reading it is replaced and turned back into a
    // code below.
    transfer.Transfer(keyName, name);
    if constexpr (TransferFunction::IsReading())
        keyCode = KeyNameToKeyCodeIfAny(keyName);
}
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    // The order of the calls from here on is the order of the stored fields, so moving one changes
    // the format for streamed data.
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not stored, so it has to be rebuilt from the name just read; otherwise HasName
    // would compare against the old name's hash.
    if constexpr (TransferFunction::IsReading())
        m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.size());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Pads after the two bools so that the 32-bit fields that follow start aligned.
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// The template's body is visible only in this file, so each transfer type in use needs an
// instantiation here.
template void InputAxis::Transfer(StreamWriteTransfer&);
template void InputAxis::Transfer(StreamWriteTransferSwapped&);
template void InputAxis::Transfer(StreamReadTransfer&);
template void InputAxis::Transfer(StreamReadTransferSwapped&);
template void InputAxis::Transfer(PPtrRemapTransfer&);
template void InputAxis::Transfer(TypeTreeBuildTransfer&);
template void InputAxis::Transfer(TypeTreeReadTransfer&);
