// Asynchronous operation base: completion delivery to the native callback and the managed wrapper.
#include "Runtime/Objects/AsyncOperation.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

// Runs completion at most once per registration and manages the operation's lifetime. The creator
// holds the first reference, and the Release that reaches zero destroys the operation.
// SetCompletionCallback stores the target by instance id; InvokeCompletionEventDefault looks it
// up, calls back, runs the cleanup and then notifies the managed wrapper. A non-null
// m_CompletionCallback marks a pending registration.
AsyncOperation::AsyncOperation(MemLabel label)
    : m_Label(label)
    , m_ReferenceCount(1)
    , m_CompletionCallback(nullptr)
    , m_CleanupCallback(nullptr)
    , m_UserData(nullptr)
    , m_ObjectInstanceID(0)
{
}

void AsyncOperation::Release()
{
    if (--m_ReferenceCount == 0)
    {
        // Copied out first, as the member is gone once the destructor has run.
        MemLabel label = m_Label;
        this->~AsyncOperation();
        KavriFree(this, label);
    }
}

void AsyncOperation::SetCompletionCallback(CompletionCallback completion, Object* object, void* userData, CleanupCallback cleanup)
{
    m_CompletionCallback = completion;
    m_CleanupCallback = cleanup;
    m_UserData = userData;
    // An id survives the object's deletion, where a pointer would dangle.
    m_ObjectInstanceID = object != nullptr ? object->GetInstanceID() : 0;
}

void AsyncOperation::DropCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    if (m_CleanupCallback != nullptr)
        m_CleanupCallback(m_UserData);
    m_CompletionCallback = nullptr;
}

void AsyncOperation::SetScriptingWrapper(void* managedObject)
{
    m_ManagedWrapper.Release();
    m_ManagedWrapper.AcquireStrong(managedObject);
}

void AsyncOperation::ReleaseScriptingWrapper()
{
    m_ManagedWrapper.Release();
}

void AsyncOperation::InvokeCompletionEventDefault()
{
    if (m_CompletionCallback != nullptr)
    {
        // Without a target object the callback is skipped; the cleanup below still runs.
        if (m_ObjectInstanceID != 0)
        {
            Object* object = FindObjectByInstanceID(m_ObjectInstanceID, false);
            if (object == nullptr)
                object = LoadObjectByInstanceID(m_ObjectInstanceID);
            if (object != nullptr)
                m_CompletionCallback(object, m_UserData);
        }
        if (m_CleanupCallback != nullptr)
            m_CleanupCallback(m_UserData);
        m_CompletionCallback = nullptr;
    }
    void* managed = m_ManagedWrapper.GetTarget();
    if (managed != nullptr)
    {
        InvokeManagedAsyncCompletion(managed);
        // Released after the call, as the strong handle keeps the managed object alive until then.
        m_ManagedWrapper.Release();
    }
}
