// NamedObject: the base of assets that carry their own name (meshes, materials, textures ...).
#pragma once

#include "Runtime/Containers/SharedString.h"
#include "Runtime/Scene/Component.h"

class NamedObject : public EditorExtension
{
public:
    explicit NamedObject(MemLabel label) : EditorExtension(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    const char* GetName() const override { return m_Name.c_str(); }
    // Equal text keeps the shared string as it is.
    void SetName(const char* name) override;
    const SharedString& GetSharedName() const { return m_Name; }

    // Every transfer kind: the name as a "string", aligned after.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    SharedString m_Name;
};
