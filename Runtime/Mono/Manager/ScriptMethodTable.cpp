// The method table of a script cache and the signature checks of its slots.
#include "Runtime/Mono/Manager/ScriptMethodTable.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Every report names this file, whichever check made it.
    constexpr char kReportFile[] = "Runtime/Mono/MonoScriptCache";
    constexpr unsigned kScriptErrorMode = 0x804;
    constexpr unsigned kScriptWarningMode = 0x200;

    struct SlotEntry
    {
        // Only the pointer is kept, so the string must live as long as the table, as a literal
        // does. Null marks a slot without a method.
        const char* name;
        ScriptMethodSlotChecker checker;
    };

    // The index is the slot number, so the order must follow ScriptMethodSlot. "Start" and "Main"
    // appear twice, at 5 and 6 and again at 11 and 12: the same method is looked up for both slots
    // and CheckFixedSlot decides which may keep it. The 22 entries given fill slots 0 to 21, and
    // the remaining seven are zero-initialised, so their null names make the build skip them until
    // a module registers them.
    SlotEntry s_Slots[kScriptMethodSlotCount] = {
        {"Update", nullptr},
        {"LateUpdate", nullptr},
        {"FixedUpdate", nullptr},
        {"Awake", nullptr},
        {"__internalAwake", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderObject", nullptr},
        {"OnEnable", nullptr},
        {"OnDisable", nullptr},
        {"OnDisableINTERNAL", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderImage", CheckOnRenderImageSignature},
        {"OnDrawGizmos", nullptr},
        {"OnGUI", nullptr},
        {"OnValidate", nullptr},
        {"OnSerializeNetworkView", CheckOnSerializeNetworkViewSignature},
        {"OnNetworkInstantiate", CheckOnNetworkInstantiateSignature},
        {"OnDestroy", nullptr},
        {"OnAudioFilterRead", CheckOnAudioFilterReadSignature},
        {"OnDidApplyAnimationProperties", nullptr},
    };

    // Owner and manager may both be absent, and 0 then stands for no object in the log entry.
    int32_t InstanceIDOf(const Object* object)
    {
        return object != nullptr ? object->GetInstanceID() : 0;
    }

    // The shared path for signature errors. Since __LINE__ is expanded here, every such report
    // carries the same line number, and only the text and the two ids tell them apart.
    void ReportScriptError(const EngineString& text, Object* owner, const ScriptManagerBase* manager)
    {
        ReportLogEntry(text.c_str(), 0, kReportFile, __LINE__, kScriptErrorMode, InstanceIDOf(owner), InstanceIDOf(manager));
    }

    // The instance methods of the class and its bases by name, the first of each name in the
    // collection order (the class before its bases, each class in the runtime's order) winning.
    struct NamedMethod
    {
        const char* name;
        MonoMethod* method;
    };

    // A sorted snapshot of a class's methods, built once per table. Each slot and message then
    // costs one binary search and not another walk up the class hierarchy. It uses the temporary
    // allocator and lives only as long as the build.
    class MethodsByName
    {
    public:
        explicit MethodsByName(MonoClass* klass) : m_Methods(kMemTempAlloc)
        {
            dynamic_array<MonoMethod*> candidates(kMemTempAlloc);
            MonoClass* engineObject = GetCoreScriptingClasses().object;
            // Walks from the script class towards its bases and stops after the engine's base
            // object class, so what lies above that is not collected. A class that does not derive
            // from it is followed until there is no parent.
            for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
            {
                // Done before the stop test, so the methods of the engine's base object class are
                // still included.
                GetManagedClassMethods(current, candidates);
                if (current == engineObject)
                    break;
            }
            // Static methods are dropped before the sort, so a static Update in a derived class
            // does not hide an instance Update in its base.
            for (MonoMethod* method : candidates)
                if (IsManagedMethodInstance(method))
                    m_Methods.push_back(NamedMethod{GetManagedMethodName(method), method});
            // Stable: among equal names the collection order is kept, so the first is the winner.
            std::stable_sort(m_Methods.begin(), m_Methods.end(),
                [](const NamedMethod& a, const NamedMethod& b) { return std::strcmp(a.name, b.name) < 0; });
        }

        MonoMethod* Find(const char* name) const
        {
            // lower_bound lands on the first entry of a run of equal names, which the stable sort
            // left as the most derived one. If a script and its base both have Update, the run is
            // the script's, then the base's, and the script's is returned. Overloads are not told
            // apart, as only names are compared.
            auto found = std::lower_bound(m_Methods.begin(), m_Methods.end(), name,
                [](const NamedMethod& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
            return found != m_Methods.end() && std::strcmp(found->name, name) == 0 ? found->method : nullptr;
        }

    private:
        dynamic_array<NamedMethod> m_Methods;
    };

    // Null when the runtime gives no type for the parameter. The callers treat null as a class
    // that matches nothing specific.
    MonoClass* ParameterClass(MonoMethod* method, int index)
    {
        MonoType* type = GetManagedMethodParameterType(method, index);
        return type != nullptr ? GetManagedClassFromType(type) : nullptr;
    }

    // A slot with its own checker is judged by that checker alone. The other slots follow the
    // built-in rule: no parameters, and no enumerator result except where the slot allows a
    // coroutine. Null leaves the slot empty.
    MonoMethod* CheckFixedSlot(int slot, MonoMethod* method, MonoClass* klass, Object* owner, const ScriptManagerBase* manager)
    {
        const SlotEntry& entry = s_Slots[slot];
        if (entry.checker != nullptr)
            return entry.checker(method, klass, owner);
        if (GetManagedMethodParameterCount(method) != 0)
        {
            ReportScriptError(Format("Script error (%s): %s() can not take parameters.", GetManagedClassName(klass), entry.name), owner, manager);
            return nullptr;
        }
        if (MethodReturnsEnumerator(method, GetCommonManagedClasses()))
        {
            // Not an error, because the same method is looked up again for the coroutine slot. An
            // enumerator Start leaves slot 5 empty and is stored in slot 11.
            if (slot == kStart || slot == kMain)
                return nullptr;
            if (slot == kCoroutineStart || slot == kCoroutineMain)
                return method;
            ReportScriptError(Format("Script error (%s): %s() can not be a coroutine.", GetManagedClassName(klass), entry.name), owner, manager);
            return nullptr;
        }
        // A plain Start gets here for slot 5 and for slot 11, so both hold it. A filled coroutine
        // slot alone does not prove that the method is a coroutine; an empty slot 5 beside it
        // does.
        return method;
    }

    // Tries the possible matches from the most specific to the most general. The message's
    // parameterType must not be null, which CheckMessage makes sure of before it calls.
    bool AcceptsMessageParameter(const MessageIdentifier& message, MonoClass* parameterClass, const ScriptManagerBase* manager)
    {
        // The message may name a managed class directly. The match must be exact, so a base class
        // of it has to pass one of the later tests.
        if (message.scriptParameterName != nullptr && parameterClass != nullptr &&
            parameterClass == FindManagedClassInAssembly("KavriEngine.dll", "KavriEngine", message.scriptParameterName))
            return true;
        if (parameterClass != nullptr && parameterClass == reinterpret_cast<MonoClass*>(GetCommonManagedClasses().objectClass))
            return true;
        const TypeRecord* type = message.parameterType;
        // A type with a size is compared through the engine's type records, and this test is
        // final. The parameter may be the message's type or a base of it: a message whose type
        // derives from Component can be received as a Component, but a parameter more derived than
        // the message's type is refused, as the object sent might not be one.
        if (type->size != 0)
        {
            const TypeRecord* engineType = parameterClass != nullptr ? FindNativeTypeOfManagedClass(parameterClass) : nullptr;
            return engineType != nullptr && (type == engineType || type->IsDerivedFrom(engineType));
        }
        // Types without a size are matched through the manager's class mapping, which needs a
        // manager. Without one, this test is skipped.
        if (manager != nullptr && parameterClass != nullptr && manager->FindNativeTypeOfClass(parameterClass) == type)
            return true;
        // A message declared with the general managed object type takes any parameter class. For
        // other types this is the refusal.
        return type == &kTypeRecordMonoObject;
    }

    // A method without parameters is accepted for every message, even one that carries a value.
    // With one parameter, the message must carry a value and the types must fit. More than one is
    // refused.
    MonoMethod* CheckMessage(const MessageIdentifier& message, MonoMethod* method, MonoClass* klass, Object* owner, const ScriptManagerBase* manager)
    {
        const char* className = GetManagedClassName(klass);
        // Only a warning: the method still goes through the checks below and can be stored.
        if (std::strcmp(message.messageName, "OnLevelWasLoaded") == 0)
        {
            const EngineString warning = Format("%s was found on %s\n%s", message.messageName, className,
                "This message has been deprecated and will be removed in a later version of Kavri.\n"
                "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
            ReportLogEntry(warning.c_str(), 0, "", 0, kScriptWarningMode, InstanceIDOf(owner), 0);
        }
        EngineString prefix = Format("Script error: %s\n", message.messageName);
        const char* const ignored = "The message will be ignored.";
        const int count = GetManagedMethodParameterCount(method);
        if (count == 0)
            return method;
        if (count > 1)
        {
            prefix += "The message must have 0 or 1 parameters.\n";
            prefix += ignored;
            ReportScriptError(prefix, owner, manager);
            return nullptr;
        }
        // A null parameterType means that the message carries no value, so there is nothing to
        // hand to the parameter.
        if (message.parameterType == nullptr)
        {
            prefix += "The message may not have any parameters.\n";
            prefix += ignored;
            ReportScriptError(prefix, owner, manager);
            return nullptr;
        }
        if (AcceptsMessageParameter(message, ParameterClass(method, 0), manager))
            return method;
        prefix += "This message parameter has to be of type: ";
        // This is the engine type's name, even when the message also names a managed class in
        // scriptParameterName.
        prefix += message.parameterType->className;
        prefix += "\n";
        prefix += ignored;
        ReportScriptError(prefix, owner, manager);
        return nullptr;
    }

    // The class of a one-dimensional float array. It is null when the float class or the runtime
    // function is unavailable, and CheckScriptMethodSignature then accepts only a System.Object
    // parameter in that place.
    MonoClass* SingleArrayClass()
    {
        MonoClass* single = reinterpret_cast<MonoClass*>(GetCommonManagedClasses().singleClass);
        if (single == nullptr || g_MonoFunctions.mono_array_class_get == nullptr)
            return nullptr;
        return g_MonoFunctions.mono_array_class_get(single, 1);
    }
}

void RegisterScriptMethodSlot(int slot, ScriptMethodSlotChecker checker, const char* methodName)
{
    // The range is checked first, so a wrong number is reported and cannot write outside the
    // table.
    if (slot < 0 || slot >= kScriptMethodSlotCount)
    {
        ErrorString(Format("Script method slot %d does not exist", slot).c_str());
        return;
    }
    CheckRegistrationPrecedesScriptCaches("A script method slot");
    // Name and checker are replaced together, so a null checker also removes a built-in one such
    // as that of OnRenderImage.
    s_Slots[slot] = SlotEntry{methodName, checker};
}

const char* GetScriptMethodSlotName(int slot)
{
    return slot >= 0 && slot < kScriptMethodSlotCount ? s_Slots[slot].name : nullptr;
}

// Null has two meanings: the slot does not exist, or it exists and uses the built-in rule.
ScriptMethodSlotChecker GetScriptMethodSlotChecker(int slot)
{
    return slot >= 0 && slot < kScriptMethodSlotCount ? s_Slots[slot].checker : nullptr;
}

void BuildScriptMethodTable(MonoScriptCache& record, MonoClass* scriptClass, Object* owner)
{
    // Stands in when no message list exists yet, and is static so that the reference passed on
    // stays valid. The table then has just the 29 fixed slots.
    static const dynamic_array<MessageIdentifier*> kNoMessages(kMemDynamicArray);
    const MessageIdentifierList* messages = GetMessageIdentifierList();
    BuildScriptMethodTable(record, scriptClass, owner, messages != nullptr ? *messages : kNoMessages);
}

void BuildScriptMethodTable(MonoScriptCache& record, MonoClass* scriptClass, Object* owner, const dynamic_array<MessageIdentifier*>& messages)
{
    // Cleared first so that no entry of an earlier build survives the resize. Afterwards every
    // slot is null, and the loops below write only where a method was found.
    record.m_Methods.clear();
    record.m_Methods.resize_initialized(size_t(kScriptMethodSlotCount) + messages.size(), nullptr);
    // May be null. Reports then carry 0 as the manager's id, and the type lookup through the
    // manager is skipped.
    const ScriptManagerBase* manager = GetScriptingManagerIfPresent();
    const MethodsByName byName(scriptClass);
    for (int slot = 0; slot < kScriptMethodSlotCount; ++slot)
    {
        if (s_Slots[slot].name == nullptr)
            continue;
        // Only the winning method of a name is checked. If it is refused the slot stays empty, and
        // a base class's method of the same name is not tried instead.
        if (MonoMethod* method = byName.Find(s_Slots[slot].name))
            record.m_Methods[size_t(slot)] = CheckFixedSlot(slot, method, scriptClass, owner, manager);
    }
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier* message = messages[i];
        // A skipped message keeps its empty place, so that slot 29 + i still belongs to message i.
        // With three messages of which message 1 is not sent to scripts, the table has 32 entries,
        // slot 30 is null and message 2 is at 31.
        if (message == nullptr || (message->options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        if (MonoMethod* method = byName.Find(message->messageName))
            record.m_Methods[size_t(kScriptMethodSlotCount) + i] = CheckMessage(*message, method, scriptClass, owner, manager);
    }
}

// The expected array must hold count entries; a null entry stands for a class that could not be
// resolved. Checking stops at the first parameter that does not fit, so a method yields at most
// one report per call.
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* const* expected, int count,
    Object* owner, const ScriptManagerBase* manager)
{
    const char* className = GetManagedClassName(scriptClass);
    const char* methodName = GetManagedMethodName(method);
    if (GetManagedMethodParameterCount(method) != count)
    {
        ReportScriptError(Format("%sThe function must have exactly %i parameters.\n%s",
                              Format("Script error (%s): %s.\n", className, methodName).c_str(), count, "The function will be ignored."),
            owner, manager);
        return false;
    }
    MonoClass* objectClass = reinterpret_cast<MonoClass*>(GetCommonManagedClasses().objectClass);
    for (int i = 0; i < count; ++i)
    {
        MonoClass* parameter = ParameterClass(method, i);
        // Tested before the expected class is looked at, so a System.Object parameter passes even
        // where that class is null.
        if (parameter != nullptr && parameter == objectClass)
            continue;
        MonoClass* wanted = expected[i];
        // The engine passes an object of the wanted class, so the parameter may be that class or
        // something more general. A wanted RenderTexture fits a parameter declared as Texture,
        // while a parameter derived from the wanted class is refused.
        if (wanted != nullptr && parameter != nullptr && (wanted == parameter || IsManagedSubclassOf(wanted, parameter)))
            continue;
        EngineString text = Format("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        // Lists all expected classes and not just the one that failed, joined as in "RenderTexture
        // and RenderTexture.". An unresolved class adds an empty name.
        for (int j = 0; j < count; ++j)
        {
            text += expected[j] != nullptr ? GetManagedClassName(expected[j]) : "";
            text += j + 1 < count ? " and " : ".";
        }
        text += "\n";
        text += "The function will be ignored.";
        ReportScriptError(text, owner, manager);
        return false;
    }
    return true;
}

bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, Object* owner, const ScriptManagerBase* manager)
{
    // This and the longer forms below only pack their classes into a local array, in parameter
    // order. The array needs to last just for the call, and the count must match its length.
    MonoClass* const expected[] = {first};
    return CheckScriptMethodSignature(method, scriptClass, expected, 1, owner, manager);
}

bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second, Object* owner,
    const ScriptManagerBase* manager)
{
    MonoClass* const expected[] = {first, second};
    return CheckScriptMethodSignature(method, scriptClass, expected, 2, owner, manager);
}

bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second, MonoClass* third,
    Object* owner, const ScriptManagerBase* manager)
{
    MonoClass* const expected[] = {first, second, third};
    return CheckScriptMethodSignature(method, scriptClass, expected, 3, owner, manager);
}

bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second, MonoClass* third,
    MonoClass* fourth, Object* owner, const ScriptManagerBase* manager)
{
    MonoClass* const expected[] = {first, second, third, fourth};
    return CheckScriptMethodSignature(method, scriptClass, expected, 4, owner, manager);
}

// Both parameters are checked against the same class, and both must be declared: a method with one
// or none is refused.
MonoMethod* CheckOnRenderImageSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    MonoClass* renderTexture = GetCoreScriptingClasses().renderTexture;
    return CheckScriptMethodSignature(method, scriptClass, renderTexture, renderTexture, owner, GetScriptingManagerIfPresent()) ? method : nullptr;
}

MonoMethod* CheckOnSerializeNetworkViewSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const ScriptManagerBase* manager = GetScriptingManagerIfPresent();
    // The count picks the form to check against: one parameter means the bit stream alone,
    // anything else is held to the two-parameter form. A method with 0 or 3 parameters is
    // therefore told that it needs exactly 2.
    const bool accepted = GetManagedMethodParameterCount(method) == 1
        ? CheckScriptMethodSignature(method, scriptClass, core.bitStream, owner, manager)
        : CheckScriptMethodSignature(method, scriptClass, core.bitStream, core.networkMessageInfo, owner, manager);
    return accepted ? method : nullptr;
}

// The parameter is required here. A method without parameters is refused, unlike for the messages
// that CheckMessage handles.
MonoMethod* CheckOnNetworkInstantiateSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    return CheckScriptMethodSignature(method, scriptClass, GetCoreScriptingClasses().networkMessageInfo, owner, GetScriptingManagerIfPresent())
        ? method
        : nullptr;
}

// Expects a float array and then an int, in that order; swapped parameters are refused.
MonoMethod* CheckOnAudioFilterReadSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    MonoClass* int32 = reinterpret_cast<MonoClass*>(GetCommonManagedClasses().int32Class);
    return CheckScriptMethodSignature(method, scriptClass, SingleArrayClass(), int32, owner, GetScriptingManagerIfPresent()) ? method : nullptr;
}
