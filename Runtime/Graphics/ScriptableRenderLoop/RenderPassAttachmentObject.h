// The engine object behind a script's render pass attachment (class "RenderPassAttachment" of the
// type registry): it holds the attachment the context's render passes read.
#pragma once

#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Objects/BaseObject.h"

class RenderPassAttachmentObject : public Object
{
public:
    explicit RenderPassAttachmentObject(MemLabel label);

    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    // Load, store and clear as a fresh attachment has them: load, store, clear to black, depth 1.
    void Reset() override;

    ScriptRenderPassAttachment attachment;
};
