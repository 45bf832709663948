// The input manager's frame-state record of cluster rendering: written with the stream writer,
// read through a bounded cursor because it comes from another machine.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstring>

namespace
{
// More axes than this in a record is no project's input table.
constexpr int32_t kMaxFrameStateAxes = 1024;
// Seven empty texts, three floats, two bytes with their alignment and three integers.
constexpr size_t kMinimumAxisRecordSize = 7 * 4 + 3 * 4 + 4 + 3 * 4;
constexpr int32_t kKeyBitCount = kKeyCodeCount;
constexpr int32_t kKeyBlockBytes = InputManager::kKeyBlockCount * 4;

// Writes one key set as bit count, byte count and the raw blocks. ReadKeySet accepts just these
// two counts, so a change to the number of keys makes records of the two builds unreadable to each
// other.
void WriteKeySet(StreamWriteTransfer& transfer, uint32_t* blocks)
{
    int32_t bitCount = kKeyBitCount;
    int32_t byteCount = kKeyBlockBytes;
    transfer.TransferBasicData(bitCount);
    transfer.TransferBasicData(byteCount);
    transfer.GetCachedWriter().Write(blocks, static_cast<size_t>(kKeyBlockBytes));
}

// The bits are copied rather than cast, which C++ aliasing rules forbid through a pointer. A
// failed read leaves the value as it was.
bool ReadFloat(BoundedByteCursor& cursor, float& value)
{
    uint32_t bits = 0;
    if (!cursor.ReadUInt32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ReadVector(BoundedByteCursor& cursor, Vector2f& value)
{
    return ReadFloat(cursor, value.x) && ReadFloat(cursor, value.y);
}

// A 32-bit byte count, the bytes, then the alignment; the count must lie within the record.
bool ReadString(BoundedByteCursor& cursor, EngineString& text)
{
    int32_t length = 0;
    if (!cursor.ReadInt32(length) || !cursor.CountFits(length, 1))
        return false;
    // The length has been checked against the bytes left before the pointer is used. The copy must
    // come before Skip, which moves the position that Current returns. A text of 5 bytes takes 4 +
    // 5 + 3 of alignment = 12 bytes.
    text.Assign(reinterpret_cast<const char*>(cursor.Current()), static_cast<size_t>(length));
    return cursor.Skip(static_cast<size_t>(length)) && cursor.Align();
}

// Buttons travel as key names and become key codes here. The result tells just whether the text
// could be read: a name that gives no key doesn't reject the record.
bool ReadButton(BoundedByteCursor& cursor, int32_t& keyCode)
{
    EngineString name(kMemInput);
    if (!ReadString(cursor, name))
        return false;
    keyCode = KeyNameToKeyCodeIfAny(name);
    return true;
}

bool ReadKeySet(BoundedByteCursor& cursor, uint32_t* blocks)
{
    int32_t bitCount = 0;
    int32_t byteCount = 0;
    if (!cursor.ReadInt32(bitCount) || !cursor.ReadInt32(byteCount) || bitCount != kKeyBitCount || byteCount != kKeyBlockBytes
        || cursor.Left() < static_cast<size_t>(byteCount))
        return false;
    // The results can be ignored because the condition above has already made sure that all the
    // blocks are there.
    for (int i = 0; i < InputManager::kKeyBlockCount; ++i)
        cursor.ReadUInt32(blocks[i]);
    return true;
}

// The reads follow the order of the fields in the record, and the chain stops at the first
// failure, so operands must not be reordered. A failed axis stays half filled, which does no harm
// as it belongs to the staged state.
bool ReadAxis(BoundedByteCursor& cursor, InputAxis& axis)
{
    EngineString name(kMemInput);
    uint8_t snap = 0;
    uint8_t invert = 0;
    if (!ReadString(cursor, name) || !ReadString(cursor, axis.descriptiveName) || !ReadString(cursor, axis.descriptiveNegativeName)
        || !ReadButton(cursor, axis.negativeButton) || !ReadButton(cursor, axis.positiveButton)
        || !ReadButton(cursor, axis.altNegativeButton) || !ReadButton(cursor, axis.altPositiveButton)
        || !ReadFloat(cursor, axis.gravity) || !ReadFloat(cursor, axis.dead) || !ReadFloat(cursor, axis.sensitivity)
        || !cursor.ReadUInt8(snap) || !cursor.ReadUInt8(invert) || !cursor.Align()
        || !cursor.ReadInt32(axis.type) || !cursor.ReadInt32(axis.axis) || !cursor.ReadInt32(axis.joyNum))
        return false;
    // Set through SetName and not by reading into the member, because the axis carries a hash that
    // belongs to its name.
    axis.SetName(name);
    axis.snap = snap != 0;
    axis.invert = invert != 0;
    return true;
}

// Everything a record can set, staged so that a bad record changes nothing.
struct StagedFrameState
{
    dynamic_array<InputAxis> axes{kMemInput};
    int32_t joystickRows = 0;
    // How many values each row brought. ReadFrameState copies that many and leaves the rest of the
    // local row alone.
    int32_t joystickValues[InputManager::kJoystickRowCount] = {};
    float joystickAxes[InputManager::kJoystickRowCount][InputManager::kJoystickAxisCount] = {};
    uint32_t keysHeld[InputManager::kKeyBlockCount] = {};
    uint32_t keysDown[InputManager::kKeyBlockCount] = {};
    uint32_t keysUp[InputManager::kKeyBlockCount] = {};
    Vector2f mouseDelta = Vector2f::zero;
    Vector2f scrollDelta = Vector2f::zero;
    Vector2f mousePosition = Vector2f::zero;
    int32_t reserved[2] = {0, 0};
};

// Reads the whole record in the order WriteFrameState writes it, and checks each count before it
// sizes or indexes anything. Bytes after the last integer aren't looked at: a caller that wants
// none must check the cursor.
bool ReadStagedFrameState(BoundedByteCursor& cursor, StagedFrameState& staged)
{
    int32_t axisCount = 0;
    // Two bounds: the fixed limit of 1,024, and the smallest size an axis can have, 28 + 12 + 4 +
    // 12 = 56 bytes, times the count. A record of 40 bytes claiming one axis fails here, before
    // memory is taken for the table.
    if (!cursor.ReadInt32(axisCount) || axisCount > kMaxFrameStateAxes || !cursor.CountFits(axisCount, kMinimumAxisRecordSize))
        return false;
    staged.axes.resize_initialized(static_cast<size_t>(axisCount), InputAxis());
    for (InputAxis& axis : staged.axes)
    {
        if (!ReadAxis(cursor, axis))
            return false;
    }
    if (!cursor.Align() || !cursor.ReadInt32(staged.joystickRows) || staged.joystickRows < 0 || staged.joystickRows > InputManager::kJoystickRowCount)
        return false;
    for (int32_t row = 0; row < staged.joystickRows; ++row)
    {
        int32_t values = 0;
        // The arrays are of fixed size, so a larger count would write past the row. Fewer values
        // than the row holds are accepted.
        if (!cursor.ReadInt32(values) || values < 0 || values > InputManager::kJoystickAxisCount)
            return false;
        staged.joystickValues[row] = values;
        for (int32_t i = 0; i < values; ++i)
        {
            if (!ReadFloat(cursor, staged.joystickAxes[row][i]))
                return false;
        }
        if (!cursor.Align())
            return false;
    }
    return cursor.Align() && ReadKeySet(cursor, staged.keysHeld) && ReadKeySet(cursor, staged.keysDown) && ReadKeySet(cursor, staged.keysUp)
        && ReadVector(cursor, staged.mouseDelta) && ReadVector(cursor, staged.scrollDelta) && ReadVector(cursor, staged.mousePosition)
        && cursor.ReadInt32(staged.reserved[0]) && cursor.ReadInt32(staged.reserved[1]);
}
}

// Writes the full local shape, each joystick row with its own value count. ReadStagedFrameState is
// the mirror of this order: a field added, dropped or moved here needs the same change there, and
// kMinimumAxisRecordSize must follow the axis layout.
void InputManager::WriteFrameState(StreamWriteTransfer& transfer)
{
    transfer.Transfer(m_Axes, "m_Axes");
    transfer.Align();
    int32_t rows = kJoystickRowCount;
    transfer.TransferBasicData(rows);
    for (int32_t row = 0; row < kJoystickRowCount; ++row)
    {
        int32_t values = kJoystickAxisCount;
        transfer.TransferBasicData(values);
        for (int32_t i = 0; i < kJoystickAxisCount; ++i)
            transfer.TransferBasicData(m_JoystickAxes[row][i]);
        transfer.Align();
    }
    transfer.Align();
    WriteKeySet(transfer, m_KeysHeld);
    WriteKeySet(transfer, m_KeysDown);
    WriteKeySet(transfer, m_KeysUp);
    transfer.TransferBasicData(mouseDelta.x);
    transfer.TransferBasicData(mouseDelta.y);
    transfer.TransferBasicData(mouseScrollDelta.x);
    transfer.TransferBasicData(mouseScrollDelta.y);
    transfer.TransferBasicData(mousePosition.x);
    transfer.TransferBasicData(mousePosition.y);
    transfer.TransferBasicData(reserved[0]);
    transfer.TransferBasicData(reserved[1]);
}

// Works in two phases: the record is read whole into a staged copy, then applied by steps that
// can't reject it. On failure the manager keeps its state, the cursor goes back to where it stood,
// one error is logged and the result is false.
bool InputManager::ReadFrameState(BoundedByteCursor& cursor)
{
    StagedFrameState staged;
    // Position counts from the start of the block, which is why the way back adds it to Block.
    const size_t start = cursor.Position();
    if (!ReadStagedFrameState(cursor, staged))
    {
        cursor.MoveTo(cursor.Block() + start);
        ErrorString("The input frame state received from the cluster is malformed and was dropped.");
        return false;
    }
    // The local axis values carry on: each machine computes them from the received state.
    for (InputAxis& axis : staged.axes)
    {
        // Must run before the table is replaced below, since the old values live in m_Axes. The
        // record carries no axis values. The first local axis of the same name supplies them, and
        // an axis with no namesake keeps those of a new InputAxis.
        for (const InputAxis& old : m_Axes)
        {
            if (old.HasName(axis.m_Name.c_str(), axis.m_Name.size(), axis.GetNameHash()))
            {
                axis.value = old.value;
                axis.rawValue = old.rawValue;
                break;
            }
        }
    }
    m_Axes = staged.axes;
    // Copies just the rows and values received. With one row of two values, entry 2 of that row
    // and the whole of row 1 keep their local contents.
    for (int32_t row = 0; row < staged.joystickRows; ++row)
    {
        for (int32_t i = 0; i < staged.joystickValues[row]; ++i)
            m_JoystickAxes[row][i] = staged.joystickAxes[row][i];
    }
    // The key sets are replaced, not merged: a key held locally but absent from the record is no
    // longer held afterwards.
    std::memcpy(m_KeysHeld, staged.keysHeld, sizeof(m_KeysHeld));
    std::memcpy(m_KeysDown, staged.keysDown, sizeof(m_KeysDown));
    std::memcpy(m_KeysUp, staged.keysUp, sizeof(m_KeysUp));
    mouseDelta = staged.mouseDelta;
    mouseScrollDelta = staged.scrollDelta;
    mousePosition = staged.mousePosition;
    reserved[0] = staged.reserved[0];
    reserved[1] = staged.reserved[1];
    return true;
}
