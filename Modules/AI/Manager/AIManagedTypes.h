// The module's managed types: the pre-update callback of the static NavMesh class and two classes
// the scripting calls create; looked up on first use and again after every assembly reload.
#pragma once

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;

struct AIManagedTypes
{
    MonoMethod* callOnNavMeshPreUpdate;
    MonoClass* navMeshBuildSource;
    MonoClass* navMeshTriangulation;
};

AIManagedTypes* GetAIManagedTypes();
void LookupAIManagedTypes();
void ReleaseAIManagedTypes();
