// PreloadData: the asset listing the objects a scene or the global settings file reads first, and
// the names of the asset bundles a scene depends on.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

// A shared string is stored as a "string"; the text is taken in with the label "String".
template<>
struct SerializeTraits<SharedString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(SharedString& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            EngineString text(kMemTempAlloc);
            transfer.TransferString(text);
            data.AssignWithLabel(text.c_str(), kMemString);
        }
        else
        {
            EngineString text(data.c_str() != nullptr ? data.c_str() : "", kMemTempAlloc);
            transfer.TransferString(text);
        }
    }
};

class PreloadData : public Object
{
public:
    explicit PreloadData(MemLabel label);
    ~PreloadData() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object>>& GetAssets() { return m_Assets; }
    const dynamic_array<PPtr<Object>>& GetAssets() const { return m_Assets; }
    dynamic_array<SharedString>& GetDependencies() { return m_Dependencies; }
    const dynamic_array<SharedString>& GetDependencies() const { return m_Dependencies; }

private:
    // The named-object part ("m_Name"), held here until the named-object base carries it.
    EngineString m_Name;
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<SharedString> m_Dependencies;
};
