// The vertex layout cache shared by the devices.
#include "Runtime/RenderLoops/VertexLayoutCache.h"

#include <cassert>
#include <initializer_list>

VertexLayoutCache::VertexLayoutCache() : m_Declarations(kMemGfxDevice), m_NewDeclarations(kMemGfxDevice)
{
}

VertexLayoutCache::~VertexLayoutCache()
{
    // The derived device cache has cleared: only it can delete its declarations.
    assert(m_Declarations.empty() && m_NewDeclarations.empty());
}

VertexDeclaration* VertexLayoutCache::GetVertexDeclaration(const void* layout)
{
    VertexLayoutKey key;
    std::memcpy(key.bytes, layout, sizeof(key.bytes));
    Mutex::AutoLock lock(m_Mutex);
    if (DeclarationMap::Slot* slot = m_Declarations.Find(key))
        return slot->value;
    if (DeclarationMap::Slot* slot = m_NewDeclarations.Find(key))
        return slot->value;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    if (declaration != nullptr)
    {
        if (DeclarationMap::Slot* slot = m_NewDeclarations.Insert(key))
            slot->value = declaration;
    }
    return declaration;
}

void VertexLayoutCache::MergeNewDeclarations()
{
    Mutex::AutoLock lock(m_Mutex);
    for (DeclarationMap::Slot& slot : m_NewDeclarations)
        if (DeclarationMap::Slot* merged = m_Declarations.Insert(slot.key))
            merged->value = slot.value;
    m_NewDeclarations.clear();
}

void VertexLayoutCache::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    for (DeclarationMap* map : {&m_Declarations, &m_NewDeclarations})
    {
        for (DeclarationMap::Slot& slot : *map)
            DeleteVertexDeclaration(slot.value);
        map->clear();
    }
}

int VertexLayoutCache::GetDeclarationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Declarations.size() + m_NewDeclarations.size();
}

int VertexLayoutCache::GetNewDeclarationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_NewDeclarations.size();
}
