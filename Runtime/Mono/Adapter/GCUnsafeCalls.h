// The runtime exports that the adapter runs inside a GC-unsafe region: each may wait on one of
// the runtime's own locks (the loader's, a domain's) and does not leave the
// GC-safe state the runtime keeps an embedding thread in, so when another thread (the finaliser
// thread compiling or running a finaliser, a worker loading a class) holds that lock, the runtime
// aborts the caller ("Cannot transition thread ... from STATE_BLOCKING with DO_BLOCKING") instead
// of waiting. Found by following each export of the engine's list that enters no GC-unsafe region
// itself to a GC-safe wait; start-up and shutdown calls, made before other threads exist or after
// they are gone, and the thread attach and detach calls, which change the state themselves, are
// left alone. One line per export, signatures as in MonoFunctionNames.h (the
// adapter's build checks they agree); Adapter.cmake reads the names for its export check.
#pragma once

#define KAVRI_MONO_GC_UNSAFE_CALLS(X) \
    X(MonoClass*, mono_array_class_get, (MonoClass* element_class, uint32_t rank), (element_class, rank)) \
    X(int32_t, mono_array_element_size, (MonoClass* ac), (ac)) \
    X(void, mono_assembly_close, (MonoAssembly* assembly), (assembly)) \
    X(int32_t, mono_class_array_element_size, (MonoClass* klass), (klass)) \
    X(MonoClass*, mono_class_from_name_case, (MonoImage* image, const char* name_space, const char* name), (image, name_space, name)) \
    X(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iter), (klass, iter)) \
    X(int32_t, mono_class_instance_size, (MonoClass* klass), (klass)) \
    X(MonoArray*, mono_custom_attrs_construct, (KavriMonoCustomAttrInfo* cinfo), (cinfo)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_assembly, (MonoAssembly* assembly), (assembly)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass* klass), (klass)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_field, (MonoClass* klass, MonoClassField* field), (klass, field)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod* method), (method)) \
    X(MonoObject*, mono_custom_attrs_get_attr, (KavriMonoCustomAttrInfo* ainfo, MonoClass* attr_klass), (ainfo, attr_klass)) \
    X(mono_bool, mono_custom_attrs_has_attr, (KavriMonoCustomAttrInfo* ainfo, MonoClass* attr_klass), (ainfo, attr_klass)) \
    X(MonoException*, mono_exception_from_name_two_strings, (MonoImage* image, const char* name_space, const char* name, MonoString* a1, MonoString* a2), (image, name_space, name, a1, a2)) \
    X(uint32_t, mono_field_get_offset, (MonoClassField* field), (field)) \
    X(void, mono_field_static_get_value, (MonoVTable* vt, MonoClassField* field, void* value), (vt, field, value)) \
    X(void, mono_image_close, (MonoImage* image), (image)) \
    X(mono_bool, mono_metadata_signature_equal, (MonoMethodSignature* sig1, MonoMethodSignature* sig2), (sig1, sig2)) \
    X(unsigned int, mono_object_get_size, (MonoObject* o), (o)) \
    X(MonoObject*, mono_object_new_alloc_specific, (MonoVTable* vtable), (vtable)) \
    X(MonoObject*, mono_object_new_specific, (MonoVTable* vtable), (vtable)) \
    X(MonoArray*, mono_reflection_get_custom_attrs_by_type, (MonoObject* obj, MonoClass* attr_klass, KavriMonoError* error), (obj, attr_klass, error)) \
    X(MonoObject*, mono_runtime_delegate_invoke, (MonoObject* delegate, void** params, MonoObject** exc), (delegate, params, exc)) \
    X(MonoObject*, mono_runtime_invoke_array, (MonoMethod* method, void* obj, MonoArray* params, MonoObject** exc), (method, obj, params, exc)) \
    X(MonoString*, mono_string_from_utf16, (mono_unichar2* data), (data)) \
    X(char*, mono_type_get_name, (MonoType* type), (type))
