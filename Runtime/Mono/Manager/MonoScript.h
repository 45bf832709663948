// The script asset: names one managed class of the game (class, namespace, assembly) and resolves
// it through the script manager's loaded images. Listed by instance id in the manager's m_Scripts.
#pragma once

#include "Runtime/Assets/TextAsset.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

struct MonoScriptCache;

class MonoScript : public TextAsset
{
public:
    // The awake-mode bit that loads a script without resolving its class.
    static constexpr int32_t kAwakeWithoutRebuild = 2;

    explicit MonoScript(MemLabel label);
    ~MonoScript() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    // TextAsset's, then the class is resolved unless the awake mode asks not to.
    void OnLoaded() override;
    // A script read from a file resolves its class here: the store's awake mode skips it above.
    void PostRead() override { Rebuild(); }
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class of the script, null while unresolved or missing.
    MonoClass* GetManagedClass() const { return m_Class; }
    // The script type of the class's cache, -1 without one.
    int GetScriptType() const;
    // The shared record of the class (MonoScriptCache.h), held while the class is bound; null
    // before the class is resolved or without a script manager.
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    MonoMethod* FindMethod(const char* name) const;
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    virtual const EngineString& GetScriptClassName() const { return m_ClassName; }
    // "Namespace.Class", or the class alone in the global namespace.
    EngineString GetScriptFullClassName() const;
    const EngineString& GetNamespace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Resolves the class again through the script manager and binds its script cache.
    void Rebuild();
    // Releases the script cache and forgets the class.
    void ReleaseCache();
    void Init(const EngineString& text, const EngineString& className, const EngineString& nameSpace,
        const EngineString& assemblyName, bool isEditorScript);
    void InitFromClass(MonoClass* klass);

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoClass* m_Class;
    MonoScriptCache* m_ScriptCache;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript;
};

// A script made at run time for a class that has no asset.
MonoScript* CreateMonoScriptForClass(MonoClass* klass);
// The assembly name of data stored before the assembly file names were kept ("Kavri Engine
// Special" and the like), with the namespace it implies; other names keep the namespace.
void ConvertLegacyAssemblyIdentifier(EngineString& assemblyName, EngineString& nameSpace);
