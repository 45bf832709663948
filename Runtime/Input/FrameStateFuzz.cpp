// Fuzz target: any bytes as an input frame-state record into a live manager, then as a time
// record. A record is applied whole or dropped: a dropped one leaves the manager's record as it
// was, and a live manager always answers and writes itself out again.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
void WriteState(InputManager& manager, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer;
    transfer.GetCachedWriter().Init(cache);
    manager.WriteFrameState(transfer);
    transfer.GetCachedWriter().CompleteWriting();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputManager manager(kMemDefault);
    manager.MakeDefault();
    dynamic_array<uint8_t> before(kMemTempAlloc);
    WriteState(manager, before);
    BoundedByteCursor cursor(data, size, false);
    if (!manager.ReadFrameState(cursor))
    {
        dynamic_array<uint8_t> after(kMemTempAlloc);
        WriteState(manager, after);
        if (after.size() != before.size() || std::memcmp(after.data(), before.data(), before.size()) != 0)
            __builtin_trap();
        if (cursor.Position() != 0)
            __builtin_trap();
    }
    manager.ProcessInput(0.1f);
    manager.GetAxis("Horizontal", 10);
    manager.InputEndFrame();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteState(manager, again);
    return 0;
}
