// RuntimeNavMeshBuilder: the operation list and the builder's queue.
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"

RuntimeNavMeshBuilder::RuntimeNavMeshBuilder() : m_JobQueue(nullptr), m_Operations(kMemAI) {}
RuntimeNavMeshBuilder::~RuntimeNavMeshBuilder() = default;
void RuntimeNavMeshBuilder::Cancel(NavMeshData*) {}
void RuntimeNavMeshBuilder::Update() {}
void RuntimeNavMeshBuilder::Clear() {}
void RuntimeNavMeshBuilder::Schedule(NavMeshBuildOperation*) {}
