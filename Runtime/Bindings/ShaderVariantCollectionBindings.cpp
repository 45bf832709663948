// KavriEngine.ShaderVariantCollection on the native collection, and the warm-up of every shader.
#include "Runtime/Bindings/ShaderVariantCollectionBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"

namespace
{
// Gives the script class for shader variant collections its native side. Creation produces the
// native object and ties it to the calling wrapper; later calls turn that wrapper back into the
// native collection and forward to it. Adding, removing and querying a variant first convert the
// managed shader and the keyword names into their native forms. Two parallel tables, built mostly
// from one macro list, are registered at the end.
const Shader* ShaderOfManaged(MonoObject* shader)
{
    Object* object = shader != nullptr ? GetNativeObjectOfWrapper(shader) : nullptr;
    return object != nullptr && object->Is<Shader>() ? static_cast<const Shader*>(object) : nullptr;
}

ShaderKeywordSet KeywordsOfNames(MonoArray* keywords)
{
    // A null array counts as zero names, so the caller gets the set built from an empty list.
    const uint32_t count = keywords != nullptr ? GetManagedArrayLength(keywords) : 0;
    dynamic_array<EngineString> names(kMemTempAlloc);
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The array holds string references, so the element address points at a reference and is
        // read through once, with the size of a reference as the stride.
        ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(GetManagedArrayElementAddress(keywords, i, sizeof(ScriptingStringPtr)));
        // A null element becomes an empty name and is not skipped, so the list stays as long as
        // the array.
        names.push_back(name != nullptr ? ManagedStringToString(name) : EngineString(kMemTempAlloc));
    }
    return KeywordSetFromNames(names.data(), names.size());
}
} // namespace

void ShaderVariantCollection_Internal_Create(MonoObject* self)
{
    Object* object = ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault);
    // If production fails, the wrapper is left unbound and none of the steps below run.
    if (object == nullptr)
        return;
    // The order matters: the object gets its default state before the wrapper can reach it, and
    // OnLoaded runs last, when the binding already exists.
    object->Reset();
    BindScriptingWrapper(self, object);
    object->OnLoaded();
}

int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self)
{
    // The result is used without a null check, here and in the calls below. They rely on
    // NativeOrRaise not returning when the wrapper has no native collection.
    return NativeOrRaise<ShaderVariantCollection>(self)->GetShaderCount();
}

int32_t ShaderVariantCollection_get_variantCount(MonoObject* self)
{
    return NativeOrRaise<ShaderVariantCollection>(self)->GetVariantCount();
}

bool ShaderVariantCollection_get_isWarmedUp(MonoObject* self)
{
    return NativeOrRaise<ShaderVariantCollection>(self)->IsWarmedUp();
}

void ShaderVariantCollection_Clear(MonoObject* self)
{
    NativeOrRaise<ShaderVariantCollection>(self)->Clear();
}

void ShaderVariantCollection_WarmUp(MonoObject* self)
{
    NativeOrRaise<ShaderVariantCollection>(self)->WarmUp();
}

bool ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    // A null shader, or an object that is not a shader, does not raise here but is passed on as
    // null, leaving the answer to the collection. Only the collection's own wrapper goes through
    // NativeOrRaise.
    const Shader* native = ShaderOfManaged(shader);
    return NativeOrRaise<ShaderVariantCollection>(self)->AddVariant(native, passType, KeywordsOfNames(keywords));
}

bool ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const Shader* native = ShaderOfManaged(shader);
    // Uses the same keyword conversion as adding, so equal name arrays are turned into sets in the
    // same way for add, remove and contains.
    return NativeOrRaise<ShaderVariantCollection>(self)->RemoveVariant(native, passType, KeywordsOfNames(keywords));
}

bool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords)
{
    const Shader* native = ShaderOfManaged(shader);
    return NativeOrRaise<ShaderVariantCollection>(self)->ContainsVariant(native, passType, KeywordsOfNames(keywords));
}

void ShaderVariant_Internal_CheckVariant(MonoObject*, int32_t, MonoArray*) {}

// Belongs to the script class Shader and not to the collection. It is therefore written into the
// tables by hand, as the list's macros would give it the collection's prefix.
void Shader_WarmupAllShaders()
{
    WarmupAllShaders();
}

namespace
{
// Each entry is both the script method's name and the suffix of a native function, so renaming one
// side means renaming the other.
#define KAVRI_VARIANT_COLLECTION_CALLS(X) \
    X(Internal_Create)                    \
    X(get_shaderCount)                    \
    X(get_variantCount)                   \
    X(get_isWarmedUp)                     \
    X(Clear)                              \
    X(WarmUp)                             \
    X(AddInternal)                        \
    X(RemoveInternal)                     \
    X(ContainsInternal)

#define KAVRI_VARIANT_COLLECTION_NAME(call) "KavriEngine.ShaderVariantCollection::" #call,
#define KAVRI_VARIANT_COLLECTION_FUNCTION(call) reinterpret_cast<const void*>(&ShaderVariantCollection_##call),
// The slash marks ShaderVariant as a type nested in the collection class, as Mono writes nested
// type names.
const char* const kNames[] = {KAVRI_VARIANT_COLLECTION_CALLS(KAVRI_VARIANT_COLLECTION_NAME) "KavriEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
    "KavriEngine.Shader::WarmupAllShaders", nullptr};
// The two entries after the list must stand in the same order as their names above: the variant
// check, then the warm-up of all shaders.
const void* const kFunctions[] = {KAVRI_VARIANT_COLLECTION_CALLS(KAVRI_VARIANT_COLLECTION_FUNCTION) reinterpret_cast<const void*>(&ShaderVariant_Internal_CheckVariant),
    reinterpret_cast<const void*>(&Shader_WarmupAllShaders)};
#undef KAVRI_VARIANT_COLLECTION_NAME
#undef KAVRI_VARIANT_COLLECTION_FUNCTION
#undef KAVRI_VARIANT_COLLECTION_CALLS
// Nine listed calls and two written by hand make 11 functions, against 12 names with the closing
// null. A swapped pair would pass unnoticed, since only the counts are compared.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == sizeof(kFunctions) / sizeof(kFunctions[0]) + 1);
} // namespace

void RegisterShaderVariantCollectionBindings()
{
    RegisterBindingTable(kNames, kFunctions);
}
