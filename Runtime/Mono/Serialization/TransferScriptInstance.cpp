// The script instance transfer of each kind.
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"

#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
// Turns a transfer's C++ type into a kind key at compile time, fetches the command list for that
// key from the script's cache or builds one, and runs it over the managed instance. The primary
// template is only declared, so a transfer type without a specialisation below fails to compile
// instead of running another kind's commands.
template<class Transfer>
struct TransferKindOf;
template<>
struct TransferKindOf<StreamReadTransfer> { static constexpr TransferKindKey kKey = {kTransferKindStreamRead, 0}; };
template<>
struct TransferKindOf<StreamReadTransferSwapped> { static constexpr TransferKindKey kKey = {kTransferKindStreamReadSwapped, 0}; };
template<>
struct TransferKindOf<StreamWriteTransfer> { static constexpr TransferKindKey kKey = {kTransferKindStreamWrite, 0}; };
template<>
struct TransferKindOf<TypeTreeReadTransfer> { static constexpr TransferKindKey kKey = {kTransferKindTypeTreeRead, 0}; };
template<>
struct TransferKindOf<TypeTreeBuildTransfer> { static constexpr TransferKindKey kKey = {kTransferKindTypeTreeBuild, 0}; };
// Remapping visits only the fields that can hold object references.
template<>
struct TransferKindOf<PPtrRemapTransfer> { static constexpr TransferKindKey kKey = {kTransferKindRemap, 1}; };
} // namespace

template<class Transfer>
void TransferScriptInstance(Transfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* scriptCache)
{
    const TransferKindKey key = TransferKindOf<Transfer>::kKey;
    bool depthReported = false;
    const dynamic_array<SerializationCommand>* commands = GetCachedSerializationCommands(scriptCache, key, &depthReported);
    const ManagedInstanceLocation location = {1, reinterpret_cast<uint8_t*>(instance), klass, -1};
    // A cached list is run in place and stays with the cache, so nothing is freed here. A null
    // result is no error: it leads to the build below.
    if (commands != nullptr)
    {
        RunSerializationCommands(commands->data(), int32_t(commands->size()), location, &transfer);
        return;
    }
    // This list belongs to the current call and is built again on the next one. It must stay in
    // scope until the run returns, because the commands are passed as a raw pointer into its
    // storage.
    SerializationCommandList list(false);
    BuildSerializationCommandList(klass, key, list);
    RunSerializationCommands(list.commands.data(), int32_t(list.commands.size()), location, &transfer);
}

// The template body is visible only in this source file, and the header declares these
// instantiations extern. A new transfer type needs a key specialisation above, an extern
// declaration in the header and an instantiation here; without the last, its callers compile but
// do not link.
template void TransferScriptInstance<StreamReadTransfer>(StreamReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptInstance<StreamReadTransferSwapped>(StreamReadTransferSwapped&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptInstance<StreamWriteTransfer>(StreamWriteTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptInstance<TypeTreeReadTransfer>(TypeTreeReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptInstance<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptInstance<PPtrRemapTransfer>(PPtrRemapTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
