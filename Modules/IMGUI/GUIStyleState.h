// The plain value parts of a GUI style: RectOffset (Runtime/Math/RectOffset.h: the four edge
// insets of borders, margins, padding and overflow) and GUIStyleState (background texture and
// text colour of one state).
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <cstdint>
#include <type_traits>

class TypeTreeReadTransfer;

// A member of a style record: the type-tree reader enters the record nodes by name whatever the
// stored type name, every other kind transfers them as usual.
template<class T, class TransferFunction>
void TransferGUIStyleNode(TransferFunction& transfer, T& value, const char* name, uint32_t metaFlags = 0)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.BeginField(name, SerializeTraits<T>::GetTypeString(), nullptr, true) == TransferFunction::kFieldNotStored)
            return;
        SerializeTraits<T>::Transfer(value, transfer);
        transfer.EndField();
    }
    else
        transfer.Transfer(value, name, metaFlags);
}

// A style's object reference, held as an instance id and stored as "PPtr<" + class + ">".
template<const char* kClassName>
struct GUIStyleReference
{
    int32_t& instanceID;

    static const char* GetTypeString() { return GetPPtrTypeName(kClassName); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

namespace GUIStyleClassNames
{
inline constexpr char kTexture2D[] = "Texture2D";
inline constexpr char kFont[] = "Font";
}

template<const char* kClassName, class TransferFunction>
void TransferGUIStyleReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    GUIStyleReference<kClassName> reference{instanceID};
    TransferGUIStyleNode(transfer, reference, name);
}

struct GUIStyleState
{
    // Instance id of the Texture2D, 0 for none.
    int32_t m_Background;
    ColorRGBAf m_TextColor;

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferGUIStyleReference<GUIStyleClassNames::kTexture2D>(transfer, m_Background, "m_Background");
        TransferGUIStyleNode(transfer, m_TextColor, "m_TextColor");
    }
};
