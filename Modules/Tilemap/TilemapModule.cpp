// The tilemap module's place in the static module list: its three classes named for the module and
// the tilemap's internal calls at every start of the scripting domain.
#include "Modules/Tilemap/Bindings/TilemapBindings.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapScripting.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kTilemapTypes[] = {&kTypeRecordTilemap, &kTypeRecordTilemapRenderer, &kTypeRecordTilemapCollider2D};

void InitializeTilemapModule() {}
void CleanupTilemapModule() {}

void RegisterTilemapModule()
{
    SetModuleOfTypes("Tilemap", kTilemapTypes, 3);
    // Tile assets answer through their managed callbacks.
    SetTilemapTileCallbacks(GetManagedTileCallbacks());
    RegisterModuleCallbacks(RegisterTilemapBindings, InitializeTilemapModule, CleanupTilemapModule);
}

StaticModuleRegistrar s_TilemapModule(kStaticModuleTilemap, RegisterTilemapModule);
}
