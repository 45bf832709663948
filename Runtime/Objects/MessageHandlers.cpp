// Message identifiers (registration, conflict checks, numbering) and the per-class handler table
// with its bit matrix.
#include "Runtime/Objects/MessageHandlers.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>

// ---- identifiers ----

static MessageIdentifierList* s_IdentifierList = nullptr;
// Refreshed when the global list is finalised and reset to 0 when that list is destroyed.
static int s_ScriptMaskedMessageCount = 0;
// Neither creating nor destroying the list touches this, so an observer stays installed until it
// is replaced or set to null.
static MessageRegistrationObserver s_RegistrationObserver = nullptr;

// Runs as a runtime initialiser with the identifier as its user data. Without a list the
// identifier is dropped. The observer is called after the append, so it already finds the
// identifier in the list.
static void AppendIdentifier(void* userData)
{
    if (s_IdentifierList == nullptr)
        return;
    MessageIdentifier* identifier = static_cast<MessageIdentifier*>(userData);
    s_IdentifierList->push_back(identifier);
    if (s_RegistrationObserver != nullptr)
        s_RegistrationObserver(*identifier);
}

void SetMessageRegistrationObserver(MessageRegistrationObserver observer)
{
    s_RegistrationObserver = observer;
}

// Registers its own address, so the object must still be alive when the initialisers run;
// identifiers are meant to be static.
MessageIdentifier::MessageIdentifier(const char* name, uint32_t optionBits, const TypeRecord* type, const char* scriptParameterClass)
    : MessageIdentifier(name, optionBits, type, scriptParameterClass, false)
{
    RegisterRuntimeInitializeAndCleanup::Register(AppendIdentifier, nullptr, 0, this);
}

// The unnamed flag only selects this overload. The strings are kept as pointers and must outlive
// the record, and messageID stays -1 until the list is finalised.
MessageIdentifier::MessageIdentifier(const char* name, uint32_t optionBits, const TypeRecord* type, const char* scriptParameterClass, bool)
    : messageName(name)
    , scriptParameterName(scriptParameterClass)
    , parameterType(type)
    , options(optionBits)
    , messageID(-1)
{
}

MessageIdentifierList* GetMessageIdentifierList()
{
    return s_IdentifierList;
}

static void CreateIdentifierList(void*)
{
    if (s_IdentifierList == nullptr)
        s_IdentifierList = KAVRI_NEW(MessageIdentifierList, kMemPermanent)(kMemDynamicArray);
}

// Frees the list but not the identifiers, which it does not own.
static void DestroyIdentifierList(void*)
{
    KAVRI_DELETE(s_IdentifierList, kMemPermanent);
    s_IdentifierList = nullptr;
    s_ScriptMaskedMessageCount = 0;
}

// Order -1 places the list ahead of the identifiers, which append themselves at order 0 and would
// be dropped without it.
static RegisterRuntimeInitializeAndCleanup s_IdentifierListRegistration(CreateIdentifierList, DestroyIdentifierList, -1);

// Two nulls count as equal and null differs from any text, so strcmp does not receive a null.
static bool SameText(const char* a, const char* b)
{
    if (a == b)
        return true;
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

static void ReportConflictingDefinition(const char* name)
{
    EngineString text = Format("There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.", name);
    ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

// Compares each identifier with the first definition of its name, then sorts the list and numbers
// it by position. Conflicts are only reported: duplicates stay in the list and each gets an ID of
// its own. With "Update" and "Fire" script-masked and "Awake" not, the IDs are Fire 0, Update 1,
// Awake 2, and the result is 2.
int FinalizeMessageIdentifiers(MessageIdentifierList& list)
{
    // First definition of each name, kept sorted by name.
    dynamic_array<MessageIdentifier*> firstByName(kMemTempAlloc);
    for (size_t i = 0; i < list.size(); ++i)
    {
        MessageIdentifier* identifier = list[i];
        // Finds the first entry whose name is not smaller: either the same name or the place where
        // inserting keeps the order.
        MessageIdentifier** position = std::lower_bound(firstByName.begin(), firstByName.end(), identifier,
            [](const MessageIdentifier* a, const MessageIdentifier* b) { return strcmp(a->messageName, b->messageName) < 0; });
        if (position == firstByName.end() || strcmp((*position)->messageName, identifier->messageName) != 0)
        {
            firstByName.insert(position, identifier);
            continue;
        }
        const MessageIdentifier* first = *position;
        if (first->parameterType != identifier->parameterType)
            ReportConflictingDefinition(identifier->messageName);
        if (!SameText(first->scriptParameterName, identifier->scriptParameterName))
            ReportConflictingDefinition(identifier->messageName);
        if (first->options != identifier->options)
        {
            EngineString text = Format("There are conflicting options of the message: %s", identifier->messageName);
            ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        }
    }

    // Masked messages go first so that they occupy IDs 0 to masked - 1. The sort is stable, so
    // equal names with the same mask option keep their registration order.
    std::stable_sort(list.begin(), list.end(), [](const MessageIdentifier* a, const MessageIdentifier* b) {
        bool aMasked = (a->options & MessageIdentifier::kUseScriptMask) != 0;
        bool bMasked = (b->options & MessageIdentifier::kUseScriptMask) != 0;
        if (aMasked != bMasked)
            return aMasked;
        return strcmp(a->messageName, b->messageName) < 0;
    });

    int masked = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageID = static_cast<int32_t>(i);
        if (list[i]->options & MessageIdentifier::kUseScriptMask)
            ++masked;
    }
    return masked;
}

void FinalizeMessageIdentifiers()
{
    if (s_IdentifierList != nullptr)
        s_ScriptMaskedMessageCount = FinalizeMessageIdentifiers(*s_IdentifierList);
}

MessageIdentifier* GetMessageIdentifier(int messageID)
{
    // The negative test must precede the cast, which would turn -1 into a huge index. An ID
    // matches its position only once the list has been finalised.
    if (s_IdentifierList == nullptr || messageID < 0 || size_t(messageID) >= s_IdentifierList->size())
        return nullptr;
    return (*s_IdentifierList)[messageID];
}

int GetScriptMaskedMessageCount()
{
    return s_ScriptMaskedMessageCount;
}

// ---- handler table ----

MessageHandlers::MessageHandlers()
    : m_Root(nullptr)
    , m_Registry(nullptr)
    , m_Identifiers(nullptr)
    , m_Classes(kMemBaseObject)
    , m_Matrix(kMemBaseObject)
    , m_ClassCount(0)
    , m_MessageCount(0)
    , m_ScriptMaskedCount(0)
{
}

// Must run before handlers are registered, because it assigns the message IDs they are stored
// under. Null arguments select the global registry and list. With no list at all nothing is
// numbered, and a later build produces a table with zero messages.
void MessageHandlers::Initialize(const TypeRecord* root, TypeRegistry* registry, MessageIdentifierList* identifiers)
{
    m_Root = root;
    m_Registry = registry != nullptr ? registry : GetTypeRegistry();
    m_Identifiers = identifiers != nullptr ? identifiers : s_IdentifierList;
    if (m_Identifiers == nullptr)
        return;
    m_ScriptMaskedCount = FinalizeMessageIdentifiers(*m_Identifiers);
    // A list built by hand must not alter the count that belongs to the global list.
    if (m_Identifiers == s_IdentifierList)
        s_ScriptMaskedMessageCount = m_ScriptMaskedCount;
}

// Grows the table to cover the root's whole index range at once when the root is known: root index
// 0 with descendantCount 300 gives 300 entries even for type index 5. Growing can move the
// entries, so a returned reference should not be kept across another call.
MessageHandlers::ClassEntry& MessageHandlers::EntryFor(const TypeRecord* type)
{
    size_t needed = type->runtimeTypeIndex + 1;
    if (m_Root != nullptr && m_Root->HasValidRuntimeTypeIndex() && m_Root->runtimeTypeIndex + m_Root->descendantCount > needed)
        needed = m_Root->runtimeTypeIndex + m_Root->descendantCount;
    if (m_Classes.size() < needed)
        m_Classes.resize_initialized(needed);
    return m_Classes[type->runtimeTypeIndex];
}

// Silently ignores a type without a runtime index and an identifier that is not numbered yet.
// Registering the same class and message again replaces the earlier handler.
void MessageHandlers::RegisterMessageHandler(const TypeRecord* type, const MessageIdentifier& identifier,
    MessageHandlerFunction handler, const TypeRecord* parameterType)
{
    if (type == nullptr || !type->HasValidRuntimeTypeIndex() || identifier.messageID < 0)
        return;
    ClassEntry& entry = EntryFor(type);
    size_t needed = size_t(identifier.messageID) + 1;
    // Both arrays grow together, so an ID valid for handlers is valid for parameterTypes too.
    if (entry.handlers.size() < needed)
    {
        entry.handlers.resize_initialized(needed, nullptr);
        entry.parameterTypes.resize_initialized(needed, nullptr);
    }
    entry.handlers[identifier.messageID] = handler;
    entry.parameterTypes[identifier.messageID] = parameterType;
}

void MessageHandlers::RegisterScriptMessageFallback(const TypeRecord* type, MessageHandlerFunction handler, MessageFallbackCheckFunction check)
{
    if (type == nullptr || !type->HasValidRuntimeTypeIndex())
        return;
    ClassEntry& entry = EntryFor(type);
    entry.fallbackHandler = handler;
    entry.fallbackCheck = check;
}

// Run after all registrations: it first copies inherited handlers into each class, then derives
// the bit matrix from the completed entries. Handlers registered later have no bit until it runs
// again.
void MessageHandlers::BuildMessageHandlerTable()
{
    // Inheritance: the nearest ancestor that handles a message wins.
    for (size_t index = 0; index < m_Classes.size(); ++index)
    {
        const TypeRecord* type = m_Registry != nullptr ? m_Registry->GetRuntimeType(uint32_t(index)) : nullptr;
        if (type == nullptr)
            continue;
        ClassEntry& entry = m_Classes[index];
        // Walks from the direct base upwards and fills only empty places, so nearer classes take
        // precedence. The order in which classes are visited does not matter: an ancestor that is
        // already completed holds the same handlers the walk would find above it.
        for (const TypeRecord* ancestor = type->base; ancestor != nullptr; ancestor = ancestor->base)
        {
            // An ancestor without an entry is passed over, but those above it are still consulted.
            if (!ancestor->HasValidRuntimeTypeIndex() || ancestor->runtimeTypeIndex >= m_Classes.size())
                continue;
            const ClassEntry& inherited = m_Classes[ancestor->runtimeTypeIndex];
            if (entry.handlers.size() < inherited.handlers.size())
            {
                entry.handlers.resize_initialized(inherited.handlers.size(), nullptr);
                entry.parameterTypes.resize_initialized(inherited.handlers.size(), nullptr);
            }
            for (size_t id = 0; id < inherited.handlers.size(); ++id)
            {
                if (entry.handlers[id] == nullptr && inherited.handlers[id] != nullptr)
                {
                    entry.handlers[id] = inherited.handlers[id];
                    entry.parameterTypes[id] = inherited.parameterTypes[id];
                }
            }
            if (entry.fallbackHandler == nullptr)
                entry.fallbackHandler = inherited.fallbackHandler;
        }
    }

    m_MessageCount = m_Identifiers != nullptr ? int(m_Identifiers->size()) : 0;
    m_ClassCount = int(m_Classes.size());
    size_t bitCount = size_t(m_MessageCount) * size_t(m_ClassCount);
    // Without clearing first, the resize would keep the existing words and bits from an earlier
    // build would survive.
    m_Matrix.clear();
    // Adding 31 rounds up to whole words: 3 messages by 11 classes is 33 bits and takes 2 words.
    m_Matrix.resize_initialized((bitCount + 31) / 32, 0u);

    for (int classIndex = 0; classIndex < m_ClassCount; ++classIndex)
    {
        const ClassEntry& entry = m_Classes[classIndex];
        for (int id = 0; id < m_MessageCount; ++id)
        {
            const MessageIdentifier& message = *(*m_Identifiers)[id];
            // For scripts the bit means only that the class may handle the message; whether one
            // receiver does is left to the fallback check.
            bool handled = entry.HasHandler(id) || (entry.fallbackHandler != nullptr && (message.options & MessageIdentifier::kSendToScripts));
            // A handler registered without a parameter type skips this check. On a mismatch the
            // bit stays clear, so the handler is not called with data of another type. Inherited
            // handlers are checked again in each derived class.
            if (handled && size_t(id) < entry.parameterTypes.size() && entry.parameterTypes[id] != nullptr
                && entry.parameterTypes[id] != message.parameterType)
            {
                char text[4096];
                SnPrintf(text, sizeof(text),
                    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    message.messageName, classIndex, entry.parameterTypes[id]->className,
                    message.parameterType != nullptr ? message.parameterType->className : "null");
                ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeError);
                handled = false;
            }
            // All classes of one message lie side by side, and HasMessageBit must use the same
            // formula. Message 2 and class 5 of 40 give bit 85, which is bit 21 of word 2.
            uint32_t bit = uint32_t(id) * uint32_t(m_ClassCount) + uint32_t(classIndex);
            if (handled)
                m_Matrix[bit / 32] |= 1u << (bit % 32);
        }
    }
}

// With both counts at 0, HasMessageBit answers false for everything, so delivery stops. The root,
// registry and identifiers are kept, and handlers can be registered again without another
// Initialize.
void MessageHandlers::ClearMessageHandlers()
{
    m_Classes.clear_dealloc();
    m_Matrix.clear_dealloc();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

// A handler of the class itself or inherited goes before the script fallback; with neither, the
// message is dropped.
void HandleMessage(const MessageHandlers::ClassEntry& entry, Object* receiver, int messageID, MessageData* data)
{
    if (entry.HasHandler(messageID))
        entry.handlers[messageID](receiver, messageID, data);
    else if (entry.fallbackHandler != nullptr)
        entry.fallbackHandler(receiver, messageID, data);
}

bool CanHandleMessage(const MessageHandlers::ClassEntry& entry, Object* receiver, const MessageIdentifier& identifier)
{
    if (entry.HasHandler(identifier.messageID))
        return true;
    // Unlike HandleMessage, this asks for the script option and a check function before it counts
    // the fallback.
    if (entry.fallbackHandler != nullptr && (identifier.options & MessageIdentifier::kSendToScripts) && entry.fallbackCheck != nullptr)
    {
        // The check gets a blank message, since it only asks whether the receiver would respond.
        MessageData empty = {nullptr, 0, 0};
        return entry.fallbackCheck(receiver, identifier.messageID, &empty);
    }
    return false;
}

void SendMessageToReceiver(const MessageHandlers& table, Object* receiver, const MessageIdentifier& identifier, MessageData* data)
{
    uint32_t classIndex = receiver->GetRuntimeTypeIndex();
    // Also rejects an unnumbered identifier, whose ID is -1. A set bit implies that the class
    // entry exists, which is why the pointer below is dereferenced untested. The receiver itself
    // must not be null.
    if (!table.HasMessageBit(classIndex, identifier.messageID))
        return;
    HandleMessage(*table.GetClassEntry(classIndex), receiver, identifier.messageID, data);
}

// The bit rules out whole classes cheaply; only then is the individual receiver asked, which may
// call the fallback check.
bool WillHandleMessage(const MessageHandlers& table, Object* receiver, const MessageIdentifier& identifier)
{
    uint32_t classIndex = receiver->GetRuntimeTypeIndex();
    if (!table.HasMessageBit(classIndex, identifier.messageID))
        return false;
    return CanHandleMessage(*table.GetClassEntry(classIndex), receiver, identifier);
}

// ---- the one table ----

static MessageHandlers* s_MessageHandlers = nullptr;

MessageHandlers* GetMessageHandlers()
{
    return s_MessageHandlers;
}

// The table starts empty and unconnected to any identifiers until Initialize is called on it.
static void CreateMessageHandlers(void*)
{
    if (s_MessageHandlers == nullptr)
        s_MessageHandlers = KAVRI_NEW(MessageHandlers, kMemBaseObject)();
}

static void DestroyMessageHandlers(void*)
{
    KAVRI_DELETE(s_MessageHandlers, kMemBaseObject);
    s_MessageHandlers = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_MessageHandlersRegistration(CreateMessageHandlers, DestroyMessageHandlers, 0);
