// TextAsset: a named asset whose payload is one byte string (text or raw bytes, NUL bytes allowed),
// and the stored form that the script and shader-program assets derived from it share.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/SerializeTraits.h"

class TextAsset : public NamedObject
{
public:
    // Meta flags the class gives its "m_Script" field.
    static constexpr uint32_t kScriptMetaFlags = kLongTextFlag | kHideInEditorMask;

    explicit TextAsset(MemLabel label);
    ~TextAsset() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void OnLoaded() override {}
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A source that refers to memory it does not own stays such a reference; any other is copied.
    void SetScriptText(const EngineString& text) { m_Script = text; }
    const EngineString& GetScriptText() const { return m_Script; }

private:
    EngineString m_Script;
};
