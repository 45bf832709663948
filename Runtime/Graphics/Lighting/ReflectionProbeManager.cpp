// The active reflection probes and the default reflection.
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>

namespace
{
ReflectionProbeManager* s_Manager = nullptr;
}

ReflectionProbeManager::ReflectionProbeManager()
    : m_ActiveProbes(kMemRenderer), m_DefaultTexture(0), m_DefaultDecode(1.0f, 1.0f, 0.0f, 0.0f)
{
}

void ReflectionProbeManager::AddActiveProbe(const ReflectionProbeData* probe)
{
    if (probe == nullptr || std::find(m_ActiveProbes.begin(), m_ActiveProbes.end(), probe) != m_ActiveProbes.end())
        return;
    m_ActiveProbes.push_back(probe);
}

void ReflectionProbeManager::RemoveActiveProbe(const ReflectionProbeData* probe)
{
    m_ActiveProbes.erase(std::remove(m_ActiveProbes.begin(), m_ActiveProbes.end(), probe), m_ActiveProbes.end());
}

void ReflectionProbeManager::SetDefaultReflection(int32_t textureInstanceID, const Vector4f& hdrDecode)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultDecode = hdrDecode;
}

void ReflectionProbeManager::Clear()
{
    m_ActiveProbes.clear();
    m_DefaultTexture = 0;
    m_DefaultDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

ReflectionProbeManager& GetReflectionProbeManager()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(ReflectionProbeManager, kMemRenderer)();
    return *s_Manager;
}

void DestroyReflectionProbeManager()
{
    if (s_Manager != nullptr)
        KAVRI_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}
