// The entry of script data into every transfer kind: runs the commands of the instance's class
// for the kind (from the script's command cache, else a list built for this call) over the
// managed instance. Adds nothing of its own to the data.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class StreamReadTransfer;
class StreamReadTransferSwapped;
class StreamWriteTransfer;
class TypeTreeReadTransfer;
class TypeTreeBuildTransfer;
class PPtrRemapTransfer;
struct MonoScriptCache;

// The instance is a live object of the class, held by the caller for the whole call; the script
// cache may be null.
template<class Transfer>
void TransferScriptInstance(Transfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* scriptCache);

extern template void TransferScriptInstance<StreamReadTransfer>(StreamReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
extern template void TransferScriptInstance<StreamReadTransferSwapped>(StreamReadTransferSwapped&, MonoObject*, MonoClass*, MonoScriptCache*);
extern template void TransferScriptInstance<StreamWriteTransfer>(StreamWriteTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
extern template void TransferScriptInstance<TypeTreeReadTransfer>(TypeTreeReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
extern template void TransferScriptInstance<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
extern template void TransferScriptInstance<PPtrRemapTransfer>(PPtrRemapTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
