// The vertex layout cache shared by the devices.
#include "Runtime/RenderLoops/VertexLayoutCache.h"

VertexDeclaration* VertexLayoutCache::GetVertexDeclaration(const void* layout)
{
    VertexLayoutKey key;
    std::memcpy(key.words, layout, sizeof(key.words));
    // The main map changes only at merges, which never overlap a lookup.
    DeclarationMap::const_iterator found = m_Declarations.find(key);
    if (found != m_Declarations.end())
        return found->second;

    m_LockedLookups.fetch_add(1, std::memory_order_relaxed);
    Mutex::AutoLock lock(m_Mutex);
    DeclarationMap::iterator position = m_NewDeclarations.lower_bound(key);
    if (position != m_NewDeclarations.end() && !VertexLayoutKeyLess()(key, position->first))
        return position->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_NewDeclarations.emplace_hint(position, key, declaration);
    return declaration;
}

void VertexLayoutCache::MergeNewDeclarations()
{
    // A layout reaches the new map only when the main map lacks it, and the main map changes only
    // here: the two never hold the same layout, and insert keeps the main map's entry regardless.
    for (const DeclarationMap::value_type& entry : m_NewDeclarations)
        m_Declarations.insert(entry);
    m_NewDeclarations.clear();
}

void VertexLayoutCache::Clear()
{
    MergeNewDeclarations();
    for (const DeclarationMap::value_type& entry : m_Declarations)
        DeleteVertexDeclaration(entry.second);
    m_Declarations.clear();
}

int VertexLayoutCache::GetDeclarationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return int(m_Declarations.size() + m_NewDeclarations.size());
}

int VertexLayoutCache::GetNewDeclarationCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return int(m_NewDeclarations.size());
}
