// Engine messages: static identifiers numbered at start-up, per-class handler tables with
// inheritance, and the message-by-class bit matrix that makes delivery one bit test.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;
class TypeRegistry;
struct TypeRecord;

struct MessageIdentifier
{
    enum Options : uint32_t
    {
        kSendToScripts = 1 << 0,
        kSenderOption = 1 << 2,
        // Sorted first, so that a script class can keep a 32-bit mask of these.
        kUseScriptMask = 1 << 3,
    };

    const char* messageName;
    const char* scriptParameterName;
    const TypeRecord* parameterType;
    uint32_t options;
    int32_t messageID;

    // Enters itself into the identifier list when the runtime initialisers run (order 0).
    MessageIdentifier(const char* name, uint32_t options, const TypeRecord* parameterType = nullptr,
        const char* scriptParameterClass = nullptr);
    // Fills the record without registering it (for lists that are built by hand).
    MessageIdentifier(const char* name, uint32_t options, const TypeRecord* parameterType,
        const char* scriptParameterClass, bool registerInList);
};

typedef dynamic_array<MessageIdentifier*> MessageIdentifierList;

// What a sender passes: parameter type, the data (a scalar or a pointer), a word set to 0.
struct MessageData
{
    const TypeRecord* type;
    intptr_t data;
    int32_t extra;
};

typedef void (*MessageHandlerFunction)(Object* receiver, int messageID, MessageData* data);
typedef bool (*MessageFallbackCheckFunction)(Object* receiver, int messageID, MessageData* data);

// Null before the runtime initialisers run.
MessageIdentifierList* GetMessageIdentifierList();
// Told about every identifier entering the global list: the scripting runtime, whose script
// caches size their method tables by the list once, reports one that comes too late.
typedef void (*MessageRegistrationObserver)(const MessageIdentifier& identifier);
void SetMessageRegistrationObserver(MessageRegistrationObserver observer);
// Checks, sorts and numbers the identifiers; returns the number with option bit 3.
int FinalizeMessageIdentifiers(MessageIdentifierList& list);
void FinalizeMessageIdentifiers();
MessageIdentifier* GetMessageIdentifier(int messageID);
int GetScriptMaskedMessageCount();

class MessageHandlers
{
public:
    struct ClassEntry
    {
        dynamic_array<MessageHandlerFunction> handlers;
        dynamic_array<const TypeRecord*> parameterTypes;
        MessageHandlerFunction fallbackHandler = nullptr;
        MessageFallbackCheckFunction fallbackCheck = nullptr;

        bool HasHandler(int messageID) const { return messageID >= 0 && size_t(messageID) < handlers.size() && handlers[messageID] != nullptr; }
    };

    MessageHandlers();

    // Stores the root and finalises the identifiers of the list (the global list by default).
    void Initialize(const TypeRecord* root, TypeRegistry* registry = nullptr, MessageIdentifierList* identifiers = nullptr);
    void RegisterMessageHandler(const TypeRecord* type, const MessageIdentifier& identifier, MessageHandlerFunction handler, const TypeRecord* parameterType);
    void RegisterScriptMessageFallback(const TypeRecord* type, MessageHandlerFunction handler, MessageFallbackCheckFunction check);
    void BuildMessageHandlerTable();
    void ClearMessageHandlers();

    bool HasMessageBit(uint32_t classIndex, int messageID) const
    {
        if (messageID < 0 || messageID >= m_MessageCount || classIndex >= uint32_t(m_ClassCount))
            return false;
        uint32_t bit = uint32_t(messageID) * uint32_t(m_ClassCount) + classIndex;
        return (m_Matrix[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    // Null for a class index without an entry.
    const ClassEntry* GetClassEntry(uint32_t classIndex) const { return classIndex < m_Classes.size() ? &m_Classes[classIndex] : nullptr; }

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }
    int GetScriptMaskedMessageCount() const { return m_ScriptMaskedCount; }
    const MessageIdentifierList* GetIdentifiers() const { return m_Identifiers; }

private:
    ClassEntry& EntryFor(const TypeRecord* type);

    const TypeRecord* m_Root;
    TypeRegistry* m_Registry;
    MessageIdentifierList* m_Identifiers;
    dynamic_array<ClassEntry> m_Classes;
    dynamic_array<uint32_t> m_Matrix;
    int m_ClassCount;
    int m_MessageCount;
    int m_ScriptMaskedCount;
};

MessageHandlers* GetMessageHandlers();

void HandleMessage(const MessageHandlers::ClassEntry& entry, Object* receiver, int messageID, MessageData* data);
bool CanHandleMessage(const MessageHandlers::ClassEntry& entry, Object* receiver, const MessageIdentifier& identifier);
// The delivery to one receiver: nothing unless the receiver's class has the message's bit.
void SendMessageToReceiver(const MessageHandlers& table, Object* receiver, const MessageIdentifier& identifier, MessageData* data);
bool WillHandleMessage(const MessageHandlers& table, Object* receiver, const MessageIdentifier& identifier);
