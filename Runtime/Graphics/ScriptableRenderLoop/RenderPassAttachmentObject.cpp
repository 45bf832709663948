// The render pass attachment object.
#include "Runtime/Graphics/ScriptableRenderLoop/RenderPassAttachmentObject.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
// Runs as a static initialiser and ties the class record to the function that produces the object
// and to its size. The constructor names the constant only to use it.
const bool s_AttachmentFunctions =
    SetEngineClassFunctions(kTypeRecordRenderPassAttachment, ProduceEngineObject<RenderPassAttachmentObject>, sizeof(RenderPassAttachmentObject));
}

RenderPassAttachmentObject::RenderPassAttachmentObject(MemLabel label)
    : Object(label)
{
    (void)s_AttachmentFunctions;
    Reset();
}

const TypeRecord* RenderPassAttachmentObject::GetTypeRecord()
{
    return &kTypeRecordRenderPassAttachment;
}

// Starts from a value-initialised attachment, so a repeated call leaves nothing of earlier
// settings, then sets the fields whose defaults are given explicitly.
void RenderPassAttachmentObject::Reset()
{
    attachment = ScriptRenderPassAttachment{};
    attachment.loadAction = kRenderPassLoad;
    attachment.storeAction = kRenderPassStore;
    attachment.loadStoreTarget.cubeFace = -1;
    attachment.resolveTarget.cubeFace = -1;
    attachment.clearDepth = 1.0f;
}
