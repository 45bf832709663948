// "m_ClipBindingConstant" of a clip: the binding of every muscle-clip value ("genericBindings",
// 28 stream bytes each) and the objects its object-reference curves map to ("pptrCurveMapping").
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

// Version 2; version 1 stored the class as "classID" ("Type*") in place of "typeID".
template<>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 28;
    template<class TransferFunction>
    static void Transfer(GenericBinding& binding, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(binding.path, "path");
        transfer.Transfer(binding.attribute, "attribute");
        // The binding holds its script as a bare instance id, so a temporary PPtr carries it
        // through the stream and the id is taken back afterwards. On reading this stores the
        // loaded reference.
        PPtr<Object> script(binding.script);
        transfer.Transfer(script, "script");
        binding.script = script.GetInstanceID();
        bool readTypeID = true;
        // The version check compiles only for transfer functions that offer IsStoredVersionAtMost;
        // for the others the branch vanishes and typeID is always transferred.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                readTypeID = false;
                // Starts at -1, the value that means no class, so such a binding ends with typeID
                // -1.
                StoredTypeID stored{-1};
                transfer.Transfer(stored, "classID");
                const TypeRecord* type = nullptr;
                if (stored.persistentTypeID != -1)
                {
                    type = FindTypeByPersistentID(stored.persistentTypeID);
                    // An id the registry does not know gets a record made for it, so the binding
                    // keeps a class instead of falling back to -1.
                    if (type == nullptr)
                        type = GetOrCreateTypeForPersistentID(stored.persistentTypeID);
                }
                binding.typeID = type != nullptr ? type->persistentTypeID : -1;
            }
        }
        // Exactly one of classID and typeID is read, which keeps the fields after it at the right
        // stream position.
        if (readTypeID)
            transfer.Transfer(binding.typeID, "typeID");
        transfer.Transfer(binding.customType, "customType");
        transfer.Transfer(binding.isPPtrCurve, "isPPtrCurve");
        // Pads after the last two fields so that the next binding of the array starts on an
        // aligned position.
        transfer.Align();
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these two calls and their names are the stored layout, so changing either
        // breaks data already written.
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
