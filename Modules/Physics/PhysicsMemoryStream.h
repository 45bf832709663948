// The in-memory byte stream between the physics code and the kit: the cooking writes cooked
// meshes into it and the kit reads cooked meshes out of it.
#pragma once

#include "Modules/Physics/Kit/PxKitMeshes.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

// The output interface comes first, the input interface second.
class PhysicsMemoryStream final : public PxOutputStream, public PxInputStream
{
public:
    // Over the caller's buffer (kept by the caller) or, for null, a buffer of length bytes of
    // its own (none for a length of 0).
    PhysicsMemoryStream(uint8_t* buffer, uint32_t length, MemLabel label);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    // Appends, growing the buffer first when the bytes would reach its end; 0 when the new
    // length would not fit 32 bits or no memory is left.
    PxU32 write(const void* src, PxU32 count) override;
    // Up to count bytes from the read position, bounded by the length (not by what was written).
    PxU32 read(void* dest, PxU32 count) override;

    uint32_t GetWriteSize() const { return m_WriteSize; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    const uint8_t* GetBuffer() const { return m_Buffer; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    bool m_OwnsBuffer;
    MemLabel m_Label;
    uint32_t m_ReadPosition;
    uint32_t m_WriteSize;
    uint32_t m_Length;
    uint8_t* m_Buffer;
};
