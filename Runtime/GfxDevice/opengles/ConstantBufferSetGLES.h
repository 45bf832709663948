// The OpenGL device's uniform buffers: each constant buffer keeps its values in a CPU shadow and
// reaches its GL buffer only when a value changed and a draw is about to read it. A GL buffer the
// GPU may still read is swapped for a fresh one from the pool instead of being waited for.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <cstdint>

class CallLayerGLES;

struct ConstantBufferGLES
{
    uint8_t* shadow;
    DataBufferGLES* buffer;
    int16_t binding;
    bool dirty;
};

class ConstantBufferSetGLES
{
public:
    ConstantBufferSetGLES();
    ~ConstantBufferSetGLES();
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    // The entry of {name id, size}, appended when new (shadow from data or zeroed, unbound,
    // dirty). Data given to an existing entry replaces its shadow's first bytes.
    int32_t FindOrAdd(int32_t nameID, uint32_t size, const void* data, uint32_t length);
    int32_t Find(int32_t nameID, uint32_t size) const;
    void SetBinding(int32_t index, int32_t binding);
    void MoveBinding(int32_t from, int32_t to);
    void ClearBindings();
    // Stores only bytes that differ; a store marks the entry for upload.
    void Write(int32_t index, uint32_t offset, const void* data, uint32_t length);
    // Uploads every changed entry and binds every bound one to its uniform-buffer point.
    void FlushAndBind(CallLayerGLES& api);
    // The draw about to run reads every bound entry's buffer.
    void RecordUse();
    void RemoveAll();

    int32_t GetCount() const { return int32_t(m_Entries.size()); }
    const ConstantBufferGLES& GetBuffer(int32_t index) const { return *m_Entries[size_t(index)].buffer; }

private:
    struct Entry
    {
        int32_t nameID;
        uint32_t size;
        ConstantBufferGLES* buffer;
    };
    dynamic_array<Entry> m_Entries;
};
