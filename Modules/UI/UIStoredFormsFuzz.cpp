// Fuzz entry for the stored forms of Canvas, CanvasRenderer and CanvasGroup: byte 0 picks the
// class (bits 0-1) and the kind (bit 2: through the class's own type tree, its root version in
// byte 1; else the stream reader); the rest is read into a fresh component, which then checks its
// values. Damaged or short data must give the readers' errors, never a crash or a read past it.
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIObjectTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Tools/DataWriter/UIStoredForms.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
void StartUIFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
}

std::unique_ptr<Object> Make(uint8_t kind)
{
    switch (kind & kUIStoredClassMask)
    {
        case kUIStoredCanvas: return std::make_unique<Canvas>(kMemBaseObject);
        case kUIStoredCanvasRenderer: return std::make_unique<CanvasRenderer>(kMemBaseObject);
        default: return std::make_unique<CanvasGroup>(kMemBaseObject);
    }
}

const char* RootTypeName(uint8_t kind)
{
    switch (kind & kUIStoredClassMask)
    {
        case kUIStoredCanvas: return "Canvas";
        case kUIStoredCanvasRenderer: return "CanvasRenderer";
        default: return "CanvasGroup";
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartUIFuzzing();
    LogTestCapture quiet;
    const uint8_t kind = data[0];
    std::unique_ptr<Object> object = Make(kind);
    if ((kind & kUIStoredTypeTree) != 0)
    {
        if (size < 2)
            return 0;
        ReadWithTypeTree(*object, StoredTreeOf(*object, RootTypeName(kind), data[1]), std::vector<uint8_t>(data + 2, data + size));
    }
    else
        ReadWithStreamTransfer(*object, std::vector<uint8_t>(data + 1, data + size));
    object->CheckConsistency();
    // What was read is written again: every value must still transfer.
    WriteWithStreamTransfer(*object);
    return 0;
}
