// The render context a scriptable pipeline draws one frame's cameras through. So far it owns the
// culls made for it (destroyed with the context) and gives them its render callback.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"

class ScriptableRenderContext
{
public:
    explicit ScriptableRenderContext(ScriptableCullCallback callback = nullptr, void* callbackUserData = nullptr);
    // Destroys every cull of its list.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The context owns the cull from here on.
    void AddCullResults(ScriptableCullResults* results);
    void GetCullCallback(ScriptableCullCallback& callback, void*& userData) const;
    const dynamic_array<ScriptableCullResults*>& GetCullResults() const { return m_CullResults; }

private:
    dynamic_array<ScriptableCullResults*> m_CullResults;
    ScriptableCullCallback m_Callback;
    void* m_CallbackUserData;
};
