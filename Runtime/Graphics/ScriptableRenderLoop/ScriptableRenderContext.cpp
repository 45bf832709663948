// The scriptable render context's culls.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

ScriptableRenderContext::ScriptableRenderContext(ScriptableCullCallback callback, void* callbackUserData)
    : m_CullResults(kMemTempJobAlloc)
    , m_Callback(callback)
    , m_CallbackUserData(callbackUserData)
{
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    for (ScriptableCullResults* results : m_CullResults)
        ScriptableCullResults::Destroy(results);
}

void ScriptableRenderContext::AddCullResults(ScriptableCullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

void ScriptableRenderContext::GetCullCallback(ScriptableCullCallback& callback, void*& userData) const
{
    callback = m_Callback;
    userData = m_CallbackUserData;
}
