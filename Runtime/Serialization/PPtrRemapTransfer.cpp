// The meta-flag stack of the reference remapping transfer.
#include "Runtime/Serialization/PPtrRemapTransfer.h"

PPtrRemapTransfer::PPtrRemapTransfer(uint32_t flags, bool readReferences)
    : TransferBase(flags)
    , m_Functor(nullptr)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_CurrentMetaFlags(0)
    , m_ReadReferences(readReferences)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void PPtrRemapTransfer::PushMetaFlags(uint32_t flags)
{
    m_MetaFlagStack.push_back(flags | m_CurrentMetaFlags);
    m_CurrentMetaFlags = m_MetaFlagStack[m_MetaFlagStack.size() - 1];
}

void PPtrRemapTransfer::PopMetaFlags()
{
    // The bottom entry stays: an unbalanced pop is the caller's fault, not a crash.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack[m_MetaFlagStack.size() - 1];
}

void PPtrRemapTransfer::AddMetaFlag(uint32_t flags)
{
    m_MetaFlagStack[m_MetaFlagStack.size() - 1] |= flags;
    m_CurrentMetaFlags = m_MetaFlagStack[m_MetaFlagStack.size() - 1];
}
