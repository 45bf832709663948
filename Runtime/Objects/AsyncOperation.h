// The base of every asynchronous operation handed to scripts: reference count, native completion
// callback and the managed object that represents it.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ManagedHandle.h"

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabel label);
    // Virtuals are defined here so that code built with compiler type information can derive.
    virtual ~AsyncOperation() { m_ManagedWrapper.Release(); }

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int32_t GetPriority() { return 0; }
    virtual void SetPriority(int32_t priority) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool allow) {}
    virtual void InvokeCompletionEvent() { InvokeCompletionEventDefault(); }
    void InvokeCompletionEventDefault();

    void SetCompletionCallback(CompletionCallback completion, Object* object, void* userData, CleanupCallback cleanup);
    void DropCompletionCallback();
    void SetScriptingWrapper(void* managedObject);
    void ReleaseScriptingWrapper();

    void Retain() { ++m_ReferenceCount; }
    // Deletes the operation (with its label) when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(); }
    MemLabel GetMemoryLabel() const { return m_Label; }
    const ManagedHandle& GetScriptingWrapper() const { return m_ManagedWrapper; }
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }

private:
    MemLabel m_Label;
    // The loading thread's queue and the scripting side share operations.
    std::atomic<int32_t> m_ReferenceCount;
    CompletionCallback m_CompletionCallback;
    CleanupCallback m_CleanupCallback;
    void* m_UserData;
    int32_t m_ObjectInstanceID;
    ManagedHandle m_ManagedWrapper;
};
