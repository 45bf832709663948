// The script asset: production, the stored form (the name, then the script's own fields; the text
// of the text asset is not stored for a script), the legacy assembly names, and resolving the class.
#include "Runtime/Mono/Manager/MonoScript.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <type_traits>

namespace
{
    Object* ProduceMonoScript(MemLabel label, ObjectCreationMode)
    {
        // The memory comes from the engine's allocator, so the object is built with placement new.
        // A failed allocation gives null, which CreateMonoScriptForClass tests before it touches
        // the script.
        void* memory = KavriMallocAligned(sizeof(MonoScript), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) MonoScript(label) : nullptr;
    }

    // Runs during static initialization, so that the type record knows how to produce a MonoScript
    // and how large one is.
    const bool s_MonoScriptFunctions = SetEngineClassFunctions(kTypeRecordMonoScript, ProduceMonoScript, sizeof(MonoScript));

    MonoClass* FindScriptClass(const EngineString& className, const EngineString& nameSpace, const EngineString& assemblyName)
    {
        // Without a manager the class counts as not found. Rebuild then still drops the old
        // binding and leaves the class null.
        MonoManager* manager = GetMonoManagerInstanceIfPresent();
        return manager != nullptr ? manager->GetClassInAssembly(className, nameSpace, assemblyName) : nullptr;
    }
}

const TypeRecord* MonoScript::GetTypeRecord()
{
    return &kTypeRecordMonoScript;
}

MonoScript::MonoScript(MemLabel label)
    : TextAsset(label)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_Class(nullptr)
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
    , m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
}

// The destructor releases nothing, so the script's hold on the shared record has to be given up
// here. Without this the record's count would never fall back.
void MonoScript::CleanupBeforeDestroy()
{
    ReleaseCache();
    TextAsset::CleanupBeforeDestroy();
}

void MonoScript::OnLoaded()
{
    TextAsset::OnLoaded();
    // The test is on a single bit: modes 2 and 3 both skip the rebuild, mode 1 does not. A script
    // loaded with the bit set stays unbound until PostRead or another caller runs Rebuild.
    if ((GetAwakeModeInProgress() & kAwakeWithoutRebuild) == 0)
        Rebuild();
}

void ConvertLegacyAssemblyIdentifier(EngineString& assemblyName, EngineString& nameSpace)
{
    if (assemblyName == "Kavri Engine Special")
    {
        assemblyName = "KavriEngine.dll";
        nameSpace = "KavriEngine";
    }
    else if (assemblyName == "Kavri Editor Special")
    {
        assemblyName = "KavriEditor.dll";
        nameSpace = "KavriEditor";
    }
    else
    {
        // Any other identifier is the middle part of a file name: "CSharp" becomes "Assembly -
        // CSharp.dll". The conversion is not idempotent, since a second pass would wrap the result
        // again, so it must run once per stored name.
        EngineString converted("Assembly - ", kMemString);
        converted += assemblyName;
        converted += ".dll";
        assemblyName = converted;
    }
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text asset's own text is not part of a script's stored form.
    NamedObject::Transfer(transfer);
    // The script's own fields are numbers, strings, a hash and a flag. None refers to another
    // object, so a remap of references has nothing to visit here.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kNotEditableMask);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kNotEditableMask);
        transfer.Transfer(m_ClassName, "m_ClassName", kNotEditableMask);
        transfer.Transfer(m_Namespace, "m_Namespace", kNotEditableMask);
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditableMask);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Only data of version 1 or older goes through the conversion. It comes after the
            // ordinary fields because it may overwrite both the assembly name and the namespace
            // just read.
            if (transfer.IsStoredVersionAtMost(1))
            {
                EngineString identifier(kMemString);
                transfer.Transfer(identifier, "m_AssemblyIdentifier");
                // An empty identifier keeps the value read from m_AssemblyName, and that value is
                // then converted instead.
                if (!identifier.empty())
                    m_AssemblyName = identifier;
                ConvertLegacyAssemblyIdentifier(m_AssemblyName, m_Namespace);
            }
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoMethod* MonoScript::FindMethod(const char* name) const
{
    // An unresolved class, a null name and an unbound runtime all look like a missing method to
    // the caller.
    if (m_Class == nullptr || name == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    // Any parameter count, instance methods, the class first, then its bases.
    return FindManagedMethodInClass(m_Class, name, -1, kManagedMethodInstanceOnly);
}

EngineString MonoScript::GetScriptFullClassName() const
{
    // "Game" and "Player" give "Game.Player", a form FindScriptByClassName can split again at the
    // last dot. The stored class name is used directly, whereas Rebuild asks the virtual
    // GetScriptClassName.
    if (m_Namespace.empty())
        return EngineString(m_ClassName, kMemString);
    EngineString full(m_Namespace, kMemString);
    full += ".";
    full += m_ClassName;
    return full;
}

int MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptType : kScriptTypeNotInitialized;
}

void MonoScript::ReleaseCache()
{
    // The members are cleared before the release, so this script never points at a record that the
    // release may destroy. A second call passes null, which the release ignores.
    MonoScriptCache* record = m_ScriptCache;
    m_ScriptCache = nullptr;
    m_Class = nullptr;
    ReleaseMonoScriptCache(record);
}

void MonoScript::Rebuild()
{
    // A class that is not found still goes on below: the script then shares the record of missing
    // scripts, and its type reads as kScriptTypeScriptMissing instead of not initialized.
    MonoClass* klass = FindScriptClass(GetScriptClassName(), m_Namespace, m_AssemblyName);
    ReleaseCache();
    m_Class = klass;
    // The shared record lives in the manager's map; without a manager there is nothing to share.
    if (GetScriptingManagerIfPresent() == nullptr)
        return;
    // The returned record is not yet held for this script, so the retain must follow at once. For
    // a new record the count goes from 1 to 2: one for the map, one for this script.
    m_ScriptCache = GetOrCreateMonoScriptCache(klass, m_IsEditorScript, this, m_ExecutionOrder);
    RetainMonoScriptCache(m_ScriptCache);
}

// Sets the names only; the bound class and record stay as they were until the next Rebuild. The
// instance id must be assigned beforehand, because the manager's list stores the script by that
// id.
void MonoScript::Init(const EngineString& text, const EngineString& className, const EngineString& nameSpace,
    const EngineString& assemblyName, bool isEditorScript)
{
    SetScriptText(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManagerInstanceIfPresent())
        AddScriptToList(manager->GetScripts(), GetInstanceID());
}

void MonoScript::InitFromClass(MonoClass* klass)
{
    EngineString className(kMemString);
    EngineString nameSpace(kMemString);
    EngineString assemblyName(kMemString);
    // With a null class or no runtime the three names stay empty, and the script is still
    // initialized and listed.
    if (klass != nullptr && IsManagedRuntimeBound())
    {
        GetNestedClassName(klass, className);
        // A nested class has no namespace of its own: the outermost enclosing class's is the one
        // a later rebuild needs to find the class again.
        MonoClass* outermost = klass;
        // For a class Inner nested in Outer of namespace "Game", the loop moves from Inner to
        // Outer and the namespace becomes "Game". A class that is not nested leaves the loop at
        // once.
        while (MonoClass* outer = GetManagedNestingClass(outermost))
            outermost = outer;
        nameSpace = GetManagedClassNamespace(outermost);
        assemblyName = GetManagedClassImageName(klass);
    }
    Init(EngineString(kMemString), className, nameSpace, assemblyName, false);
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    MonoScript* script = static_cast<MonoScript*>(ProduceMonoScript(kMemBaseObject, ObjectCreationMode{}));
    if (script == nullptr)
        return nullptr;
    // The order matters: Init lists the script by its instance id, so the id comes first, and
    // OnLoaded resolves the class from the names, so InitFromClass must precede CallOnLoaded.
    Object::AssignInstanceID(script);
    script->Reset();
    script->InitFromClass(klass);
    CallOnLoaded(*script, kInstantiateOrCreateFromCodeAwake);
    return script;
}
