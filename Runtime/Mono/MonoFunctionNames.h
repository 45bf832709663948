// Every C function of the managed runtime the engine calls, as one X-macro list grouped by family.
// The function table, the bind-by-name loop, the recording fake runtime and the completeness test
// are all generated from this list, so they cannot drift apart. The list is also read by the
// adapter's export check (Runtime/Mono/Adapter/CheckAdapterExports.cmake): one entry per line.
//
// X(return type, name, (parameters), (argument names))
//
// The type names below match the runtime's own headers where those declare an opaque struct, so a
// file may include both; the adapter checks every signature against the runtime's declarations.
#pragma once

#include <stdarg.h>
#include <stdint.h>

typedef int32_t mono_bool;
typedef uint8_t mono_byte;
typedef uint16_t mono_unichar2;

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoAssemblyName MonoAssemblyName;
typedef struct _MonoImage MonoImage;
typedef struct _MonoClass MonoClass;
typedef struct _MonoType MonoType;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoMethodSignature MonoMethodSignature;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoProperty MonoProperty;
typedef struct MonoVTable MonoVTable;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;
typedef struct _MonoArray MonoArray;
typedef struct _MonoException MonoException;
typedef struct _MonoThread MonoThread;
typedef struct _MonoReflectionAssembly MonoReflectionAssembly;
typedef struct _MonoReflectionMethod MonoReflectionMethod;
typedef struct _MonoReflectionType MonoReflectionType;
typedef struct _MonoDebugSourceLocation MonoDebugSourceLocation;
typedef struct _MonoJitInfo MonoJitInfo;
typedef struct MonoDlFallbackHandler MonoDlFallbackHandler;

// The runtime declares these as enums or structs of its own; the engine only passes them through.
// The adapter, which includes the runtime's headers, maps the names onto the runtime's types.
#ifndef KAVRI_MONO_RUNTIME_TYPES
typedef int KavriMonoImageOpenStatus;
typedef int KavriMonoDebugFormat;
typedef struct KavriMonoCustomAttrInfo KavriMonoCustomAttrInfo;
typedef struct KavriMonoError KavriMonoError;
#endif
typedef struct KavriMonoLegacyProfiler KavriMonoLegacyProfiler;
typedef struct KavriMonoLivenessState KavriMonoLivenessState;
typedef struct KavriMonoMemorySnapshot KavriMonoMemorySnapshot;

typedef void (*MonoFunc)(void* data, void* user_data);
typedef mono_bool (*MonoCoreClrPlatformCB)(const char* image_name);
typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** err, void* user_data);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** err, void* user_data);
typedef void* (*MonoDlFallbackClose)(void* handle, void* user_data);
typedef mono_bool (*MonoStackWalk)(MonoMethod* method, int32_t native_offset, int32_t il_offset, mono_bool managed, void* data);
typedef int (*KavriMonoVprintfFunc)(const char* format, va_list args);
// Given a native library name a script imports, the path to load, or null to let the runtime search.
typedef const char* (*KavriMonoFindPluginFunc)(const char* name);
typedef void (*KavriMonoLegacyProfileFunc)(KavriMonoLegacyProfiler* profiler);
typedef void (*KavriMonoLegacyGCFunc)(KavriMonoLegacyProfiler* profiler, int event, int generation);
typedef void (*KavriMonoLegacyGCResizeFunc)(KavriMonoLegacyProfiler* profiler, int64_t new_size);
// Reports reachable managed objects in batches; the objects stay valid for the call only.
typedef void (*KavriMonoLivenessReportFunc)(MonoObject** objects, int count, void* user_data);
typedef void (*KavriMonoWorldFunc)(void);

// Runtime set-up, options and shutdown (32)
#define KAVRI_MONO_FUNCTIONS_RUNTIME(X) \
    X(MonoDomain*, mono_jit_init_version, (const char* root_domain_name, const char* runtime_version), (root_domain_name, runtime_version)) \
    X(void, mono_kavri_jit_cleanup, (MonoDomain* domain), (domain)) \
    X(void, mono_runtime_cleanup, (MonoDomain* domain), (domain)) \
    X(mono_bool, mono_domain_finalize, (MonoDomain* domain, uint32_t timeout), (domain, timeout)) \
    X(void, mono_thread_suspend_all_other_threads, (void), ()) \
    X(void, mono_thread_pool_cleanup, (void), ()) \
    X(void, mono_threads_set_shutting_down, (void), ()) \
    X(void, mono_runtime_set_shutting_down, (void), ()) \
    X(mono_bool, mono_runtime_is_shutting_down, (void), ()) \
    X(void, mono_set_dirs, (const char* assembly_dir, const char* config_dir), (assembly_dir, config_dir)) \
    X(void, mono_config_parse, (const char* filename), (filename)) \
    X(void, mono_set_defaults, (int verbose_level, uint32_t optimizations), (verbose_level, optimizations)) \
    X(uint32_t, mono_parse_default_optimizations, (const char* text), (text)) \
    X(void, mono_jit_parse_options, (int argc, char* argv[]), (argc, argv)) \
    X(void, mono_set_signal_chaining, (mono_bool chain_signals), (chain_signals)) \
    X(int, mono_kavri_runtime_set_main_args, (int argc, char* argv[]), (argc, argv)) \
    X(void, mono_set_assemblies_path_null_separated, (const char* path), (path)) \
    X(void, mono_kavri_set_embeddinghostname, (const char* name), (name)) \
    X(void, mono_kavri_set_data_dir, (const char* dir), (dir)) \
    X(void, mono_kavri_set_vprintf_func, (KavriMonoVprintfFunc func), (func)) \
    X(void, mono_trace_set_level_string, (const char* value), (value)) \
    X(void, mono_trace_set_mask_string, (const char* value), (value)) \
    X(void, mono_runtime_unhandled_exception_policy_set, (int policy), (policy)) \
    X(void, mono_verifier_set_mode, (int mode), (mode)) \
    X(void, mono_security_set_mode, (int mode), (mode)) \
    X(void, mono_security_enable_core_clr, (void), ()) \
    X(void, mono_security_set_core_clr_platform_callback, (MonoCoreClrPlatformCB callback), (callback)) \
    X(void, mono_kavri_socket_security_enabled_set, (mono_bool enabled), (enabled)) \
    X(void, mono_set_find_plugin_callback, (KavriMonoFindPluginFunc func), (func)) \
    X(MonoDlFallbackHandler*, mono_dl_fallback_register, (MonoDlFallbackLoad load_func, MonoDlFallbackSymbol symbol_func, MonoDlFallbackClose close_func, void* user_data), (load_func, symbol_func, close_func, user_data)) \
    X(void, mono_dl_fallback_unregister, (MonoDlFallbackHandler* handler), (handler)) \
    X(int, mono_runtime_exec_main, (MonoMethod* method, MonoArray* args, MonoObject** exc), (method, args, exc))

// Domains (10)
#define KAVRI_MONO_FUNCTIONS_DOMAINS(X) \
    X(MonoDomain*, mono_domain_get, (void), ()) \
    X(MonoDomain*, mono_get_root_domain, (void), ()) \
    X(int32_t, mono_domain_get_id, (MonoDomain* domain), (domain)) \
    X(mono_bool, mono_domain_set, (MonoDomain* domain, mono_bool force), (domain, force)) \
    X(void, mono_kavri_domain_set_config, (MonoDomain* domain, const char* base_dir, const char* config_file_name), (domain, base_dir, config_file_name)) \
    X(MonoDomain*, mono_domain_create_appdomain, (char* friendly_name, char* configuration_file), (friendly_name, configuration_file)) \
    X(void, mono_domain_unload, (MonoDomain* domain), (domain)) \
    X(MonoAssembly*, mono_domain_assembly_open, (MonoDomain* domain, const char* name), (domain, name)) \
    X(void, mono_thread_push_appdomain_ref, (MonoDomain* domain), (domain)) \
    X(void, mono_thread_pop_appdomain_ref, (void), ())

// Assemblies and images (19)
#define KAVRI_MONO_FUNCTIONS_ASSEMBLIES(X) \
    X(void, mono_assembly_foreach, (MonoFunc func, void* user_data), (func, user_data)) \
    X(MonoImage*, mono_assembly_get_image, (MonoAssembly* assembly), (assembly)) \
    X(MonoAssembly*, mono_assembly_load_from, (MonoImage* image, const char* fname, KavriMonoImageOpenStatus* status), (image, fname, status)) \
    X(MonoAssembly*, mono_assembly_load_from_full, (MonoImage* image, const char* fname, KavriMonoImageOpenStatus* status, mono_bool refonly), (image, fname, status, refonly)) \
    X(MonoAssembly*, mono_assembly_open, (const char* filename, KavriMonoImageOpenStatus* status), (filename, status)) \
    X(void, mono_assembly_close, (MonoAssembly* assembly), (assembly)) \
    X(MonoAssembly*, mono_assembly_loaded, (MonoAssemblyName* aname), (aname)) \
    X(mono_bool, mono_assembly_fill_assembly_name, (MonoImage* image, MonoAssemblyName* aname), (image, aname)) \
    X(char*, mono_stringify_assembly_name, (MonoAssemblyName* aname), (aname)) \
    X(mono_bool, mono_assembly_name_parse, (const char* name, MonoAssemblyName* aname), (name, aname)) \
    X(MonoReflectionAssembly*, mono_assembly_get_object, (MonoDomain* domain, MonoAssembly* assembly), (domain, assembly)) \
    X(MonoImage*, mono_image_open_from_data_full, (char* data, uint32_t data_len, mono_bool need_copy, KavriMonoImageOpenStatus* status, mono_bool refonly), (data, data_len, need_copy, status, refonly)) \
    X(MonoImage*, mono_image_open_from_data_with_name, (char* data, uint32_t data_len, mono_bool need_copy, KavriMonoImageOpenStatus* status, mono_bool refonly, const char* name), (data, data_len, need_copy, status, refonly, name)) \
    X(void, mono_image_close, (MonoImage* image), (image)) \
    X(const char*, mono_image_get_name, (MonoImage* image), (image)) \
    X(const char*, mono_image_get_filename, (MonoImage* image), (image)) \
    X(MonoAssembly*, mono_image_get_assembly, (MonoImage* image), (image)) \
    X(int, mono_image_get_table_rows, (MonoImage* image, int table_id), (image, table_id)) \
    X(MonoImage*, mono_get_corlib, (void), ())

// Classes (39)
#define KAVRI_MONO_FUNCTIONS_CLASSES(X) \
    X(MonoClass*, mono_class_from_name, (MonoImage* image, const char* name_space, const char* name), (image, name_space, name)) \
    X(MonoClass*, mono_class_from_name_case, (MonoImage* image, const char* name_space, const char* name), (image, name_space, name)) \
    X(MonoClass*, mono_kavri_class_get, (MonoImage* image, uint32_t type_token), (image, type_token)) \
    X(MonoClass*, mono_class_from_mono_type, (MonoType* type), (type)) \
    X(const char*, mono_class_get_name, (MonoClass* klass), (klass)) \
    X(const char*, mono_class_get_namespace, (MonoClass* klass), (klass)) \
    X(MonoClass*, mono_class_get_parent, (MonoClass* klass), (klass)) \
    X(MonoClass*, mono_class_get_nesting_type, (MonoClass* klass), (klass)) \
    X(MonoImage*, mono_class_get_image, (MonoClass* klass), (klass)) \
    X(MonoType*, mono_class_get_type, (MonoClass* klass), (klass)) \
    X(MonoType*, mono_class_get_byref_type, (MonoClass* klass), (klass)) \
    X(uint32_t, mono_class_get_type_token, (MonoClass* klass), (klass)) \
    X(uint32_t, mono_class_get_flags, (MonoClass* klass), (klass)) \
    X(int, mono_class_get_rank, (MonoClass* klass), (klass)) \
    X(MonoClass*, mono_class_get_element_class, (MonoClass* klass), (klass)) \
    X(MonoClassField*, mono_class_get_fields, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iter), (klass, iter)) \
    X(MonoProperty*, mono_class_get_property_from_name, (MonoClass* klass, const char* name), (klass, name)) \
    X(MonoMethod*, mono_class_get_method_from_name, (MonoClass* klass, const char* name, int param_count), (klass, name, param_count)) \
    X(MonoClassField*, mono_class_get_field_from_name, (MonoClass* klass, const char* name), (klass, name)) \
    X(mono_bool, mono_class_is_subclass_of, (MonoClass* klass, MonoClass* klassc, mono_bool check_interfaces), (klass, klassc, check_interfaces)) \
    X(mono_bool, mono_class_is_valuetype, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_class_is_blittable, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_class_is_enum, (MonoClass* klass), (klass)) \
    X(MonoType*, mono_class_enum_basetype, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_class_is_generic, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_class_is_inflated, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_kavri_class_is_interface, (MonoClass* klass), (klass)) \
    X(mono_bool, mono_kavri_class_is_abstract, (MonoClass* klass), (klass)) \
    X(int32_t, mono_class_instance_size, (MonoClass* klass), (klass)) \
    X(int32_t, mono_class_array_element_size, (MonoClass* klass), (klass)) \
    X(MonoVTable*, mono_class_vtable, (MonoDomain* domain, MonoClass* klass), (domain, klass)) \
    X(int, mono_class_get_userdata_offset, (void), ()) \
    X(void*, mono_class_get_userdata, (MonoClass* klass), (klass)) \
    X(void, mono_class_set_userdata, (MonoClass* klass, void* userdata), (klass, userdata)) \
    X(MonoClass*, mono_array_class_get, (MonoClass* element_class, uint32_t rank), (element_class, rank))

// Built-in classes (13)
#define KAVRI_MONO_FUNCTIONS_BUILTIN_CLASSES(X) \
    X(MonoClass*, mono_get_object_class, (void), ()) \
    X(MonoClass*, mono_get_exception_class, (void), ()) \
    X(MonoClass*, mono_get_array_class, (void), ()) \
    X(MonoClass*, mono_get_string_class, (void), ()) \
    X(MonoClass*, mono_get_boolean_class, (void), ()) \
    X(MonoClass*, mono_get_byte_class, (void), ()) \
    X(MonoClass*, mono_get_char_class, (void), ()) \
    X(MonoClass*, mono_get_int16_class, (void), ()) \
    X(MonoClass*, mono_get_int32_class, (void), ()) \
    X(MonoClass*, mono_get_int64_class, (void), ()) \
    X(MonoClass*, mono_get_single_class, (void), ()) \
    X(MonoClass*, mono_get_double_class, (void), ()) \
    X(MonoClass*, mono_get_enum_class, (void), ())

// Methods, signatures and properties (16)
#define KAVRI_MONO_FUNCTIONS_METHODS(X) \
    X(const char*, mono_method_get_name, (MonoMethod* method), (method)) \
    X(char*, mono_method_full_name, (MonoMethod* method, mono_bool signature), (method, signature)) \
    X(MonoClass*, mono_method_get_class, (MonoMethod* method), (method)) \
    X(MonoMethodSignature*, mono_method_signature, (MonoMethod* method), (method)) \
    X(MonoReflectionMethod*, mono_method_get_object, (MonoDomain* domain, MonoMethod* method, MonoClass* refclass), (domain, method, refclass)) \
    X(MonoMethod*, mono_method_get_last_managed, (void), ()) \
    X(mono_bool, kavri_mono_method_is_generic, (MonoMethod* method), (method)) \
    X(mono_bool, kavri_mono_method_is_inflated, (MonoMethod* method), (method)) \
    X(MonoMethod*, kavri_mono_reflection_method_get_method, (MonoReflectionMethod* method), (method)) \
    X(MonoMethod*, mono_object_get_virtual_method, (MonoObject* obj, MonoMethod* method), (obj, method)) \
    X(uint32_t, mono_signature_get_param_count, (MonoMethodSignature* sig), (sig)) \
    X(MonoType*, mono_signature_get_params, (MonoMethodSignature* sig, void** iter), (sig, iter)) \
    X(MonoType*, mono_signature_get_return_type, (MonoMethodSignature* sig), (sig)) \
    X(mono_bool, mono_signature_is_instance, (MonoMethodSignature* sig), (sig)) \
    X(mono_bool, mono_metadata_signature_equal, (MonoMethodSignature* sig1, MonoMethodSignature* sig2), (sig1, sig2)) \
    X(MonoMethod*, mono_property_get_get_method, (MonoProperty* prop), (prop))

// Fields (8)
#define KAVRI_MONO_FUNCTIONS_FIELDS(X) \
    X(const char*, mono_field_get_name, (MonoClassField* field), (field)) \
    X(MonoClass*, mono_field_get_parent, (MonoClassField* field), (field)) \
    X(MonoType*, mono_field_get_type, (MonoClassField* field), (field)) \
    X(uint32_t, mono_field_get_offset, (MonoClassField* field), (field)) \
    X(uint32_t, mono_field_get_flags, (MonoClassField* field), (field)) \
    X(void, mono_field_get_value, (MonoObject* obj, MonoClassField* field, void* value), (obj, field, value)) \
    X(void, mono_field_set_value, (MonoObject* obj, MonoClassField* field, void* value), (obj, field, value)) \
    X(void, mono_field_static_get_value, (MonoVTable* vt, MonoClassField* field, void* value), (vt, field, value))

// Types (4)
#define KAVRI_MONO_FUNCTIONS_TYPES(X) \
    X(int, mono_type_get_type, (MonoType* type), (type)) \
    X(char*, mono_type_get_name, (MonoType* type), (type)) \
    X(MonoClass*, mono_type_get_class, (MonoType* type), (type)) \
    X(MonoReflectionType*, mono_type_get_object, (MonoDomain* domain, MonoType* type), (domain, type))

// Objects and invocation (12)
#define KAVRI_MONO_FUNCTIONS_OBJECTS(X) \
    X(MonoObject*, mono_object_new, (MonoDomain* domain, MonoClass* klass), (domain, klass)) \
    X(MonoObject*, mono_object_new_specific, (MonoVTable* vtable), (vtable)) \
    X(MonoObject*, mono_object_new_alloc_specific, (MonoVTable* vtable), (vtable)) \
    X(MonoClass*, mono_object_get_class, (MonoObject* obj), (obj)) \
    X(unsigned int, mono_object_get_size, (MonoObject* o), (o)) \
    X(MonoObject*, mono_object_isinst, (MonoObject* obj, MonoClass* klass), (obj, klass)) \
    X(void*, mono_object_unbox, (MonoObject* obj), (obj)) \
    X(MonoObject*, mono_value_box, (MonoDomain* domain, MonoClass* klass, void* val), (domain, klass, val)) \
    X(void, mono_runtime_object_init, (MonoObject* this_obj), (this_obj)) \
    X(MonoObject*, mono_runtime_invoke, (MonoMethod* method, void* obj, void** params, MonoObject** exc), (method, obj, params, exc)) \
    X(MonoObject*, mono_runtime_invoke_array, (MonoMethod* method, void* obj, MonoArray* params, MonoObject** exc), (method, obj, params, exc)) \
    X(MonoObject*, mono_runtime_delegate_invoke, (MonoObject* delegate, void** params, MonoObject** exc), (delegate, params, exc))

// Strings, arrays and runtime memory (11)
#define KAVRI_MONO_FUNCTIONS_STRINGS_ARRAYS(X) \
    X(char*, mono_string_to_utf8, (MonoString* string_obj), (string_obj)) \
    X(MonoString*, mono_string_new_wrapper, (const char* text), (text)) \
    X(MonoString*, mono_string_new_len, (MonoDomain* domain, const char* text, unsigned int length), (domain, text, length)) \
    X(MonoString*, mono_string_from_utf16, (mono_unichar2* data), (data)) \
    X(MonoString*, mono_kavri_string_empty_wrapper, (void), ()) \
    X(MonoArray*, mono_array_new, (MonoDomain* domain, MonoClass* eclass, uintptr_t n), (domain, eclass, n)) \
    X(MonoArray*, mono_kavri_array_new_2d, (MonoDomain* domain, MonoClass* eclass, uintptr_t size0, uintptr_t size1), (domain, eclass, size0, size1)) \
    X(MonoArray*, mono_kavri_array_new_3d, (MonoDomain* domain, MonoClass* eclass, uintptr_t size0, uintptr_t size1, uintptr_t size2), (domain, eclass, size0, size1, size2)) \
    X(char*, mono_array_addr_with_size, (MonoArray* array, int size, uintptr_t idx), (array, size, idx)) \
    X(int32_t, mono_array_element_size, (MonoClass* ac), (ac)) \
    X(void, mono_kavri_g_free, (void* ptr), (ptr))

// Exceptions (5)
#define KAVRI_MONO_FUNCTIONS_EXCEPTIONS(X) \
    X(MonoException*, mono_exception_from_name_msg, (MonoImage* image, const char* name_space, const char* name, const char* msg), (image, name_space, name, msg)) \
    X(MonoException*, mono_exception_from_name_two_strings, (MonoImage* image, const char* name_space, const char* name, MonoString* a1, MonoString* a2), (image, name_space, name, a1, a2)) \
    X(MonoException*, mono_get_exception_argument_null, (const char* arg), (arg)) \
    X(void, mono_raise_exception, (MonoException* ex), (ex)) \
    X(MonoException*, mono_kavri_loader_get_last_error_and_error_prepare_exception, (void), ())

// Threads (5)
#define KAVRI_MONO_FUNCTIONS_THREADS(X) \
    X(MonoThread*, mono_thread_attach, (MonoDomain* domain), (domain)) \
    X(void, mono_thread_detach, (MonoThread* thread), (thread)) \
    X(void, mono_thread_exit, (void), ()) \
    X(MonoThread*, mono_thread_current, (void), ()) \
    X(void, mono_thread_set_main, (MonoThread* thread), (thread))

// Garbage collector and handles (10)
#define KAVRI_MONO_FUNCTIONS_GC(X) \
    X(uint32_t, mono_gchandle_new, (MonoObject* obj, mono_bool pinned), (obj, pinned)) \
    X(uint32_t, mono_gchandle_new_weakref, (MonoObject* obj, mono_bool track_resurrection), (obj, track_resurrection)) \
    X(MonoObject*, mono_gchandle_get_target, (uint32_t gchandle), (gchandle)) \
    X(mono_bool, mono_gchandle_is_in_domain, (uint32_t gchandle, MonoDomain* domain), (gchandle, domain)) \
    X(void, mono_gchandle_free, (uint32_t gchandle), (gchandle)) \
    X(void, mono_gc_collect, (int generation), (generation)) \
    X(int, mono_gc_max_generation, (void), ()) \
    X(int64_t, mono_gc_get_used_size, (void), ()) \
    X(int64_t, mono_gc_get_heap_size, (void), ()) \
    X(void, mono_gc_wbarrier_generic_store, (void* ptr, MonoObject* value), (ptr, value))

// Custom attributes (9)
#define KAVRI_MONO_FUNCTIONS_CUSTOM_ATTRIBUTES(X) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass* klass), (klass)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod* method), (method)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_field, (MonoClass* klass, MonoClassField* field), (klass, field)) \
    X(KavriMonoCustomAttrInfo*, mono_custom_attrs_from_assembly, (MonoAssembly* assembly), (assembly)) \
    X(mono_bool, mono_custom_attrs_has_attr, (KavriMonoCustomAttrInfo* ainfo, MonoClass* attr_klass), (ainfo, attr_klass)) \
    X(MonoObject*, mono_custom_attrs_get_attr, (KavriMonoCustomAttrInfo* ainfo, MonoClass* attr_klass), (ainfo, attr_klass)) \
    X(MonoArray*, mono_custom_attrs_construct, (KavriMonoCustomAttrInfo* cinfo), (cinfo)) \
    X(void, mono_custom_attrs_free, (KavriMonoCustomAttrInfo* ainfo), (ainfo)) \
    X(MonoArray*, mono_reflection_get_custom_attrs_by_type, (MonoObject* obj, MonoClass* attr_klass, KavriMonoError* error), (obj, attr_klass, error))

// Debugger, stack walking and JIT information (10)
#define KAVRI_MONO_FUNCTIONS_DEBUGGER(X) \
    X(void, mono_debug_init, (KavriMonoDebugFormat format), (format)) \
    X(mono_bool, mono_is_debugger_attached, (void), ()) \
    X(void, mono_debug_open_image_from_memory, (MonoImage* image, const mono_byte* raw_contents, int size), (image, raw_contents, size)) \
    X(MonoDebugSourceLocation*, mono_debug_lookup_source_location, (MonoMethod* method, uint32_t address, MonoDomain* domain), (method, address, domain)) \
    X(void, mono_debug_free_source_location, (MonoDebugSourceLocation* location), (location)) \
    X(void, mono_stack_walk, (MonoStackWalk func, void* user_data), (func, user_data)) \
    X(char*, mono_pmip, (void* ip), (ip)) \
    X(MonoJitInfo*, mono_jit_info_table_find, (MonoDomain* domain, void* addr), (domain, addr)) \
    X(void*, mono_jit_info_get_code_start, (MonoJitInfo* ji), (ji)) \
    X(int, mono_jit_info_get_code_size, (MonoJitInfo* ji), (ji))

// Internal calls (1)
#define KAVRI_MONO_FUNCTIONS_INTERNAL_CALLS(X) \
    X(void, mono_add_internal_call, (const char* name, const void* method), (name, method))

// Profiler and memory analysis (13)
#define KAVRI_MONO_FUNCTIONS_PROFILER(X) \
    X(void, mono_profiler_install, (KavriMonoLegacyProfiler* profiler, KavriMonoLegacyProfileFunc shutdown_callback), (profiler, shutdown_callback)) \
    X(void, mono_profiler_install_gc, (KavriMonoLegacyGCFunc callback, KavriMonoLegacyGCResizeFunc heap_resize_callback), (callback, heap_resize_callback)) \
    X(void, mono_profiler_set_events, (int events), (events)) \
    X(void, mono_kavri_liveness_stop_gc_world, (KavriMonoLivenessState* state), (state)) \
    X(void, mono_kavri_liveness_start_gc_world, (KavriMonoLivenessState* state), (state)) \
    X(void, mono_kavri_liveness_finalize, (KavriMonoLivenessState* state), (state)) \
    X(void, mono_kavri_liveness_free_struct, (KavriMonoLivenessState* state), (state)) \
    X(KavriMonoLivenessState*, mono_kavri_liveness_calculation_begin, (MonoClass* filter, int max_count, KavriMonoLivenessReportFunc report, void* user_data, KavriMonoWorldFunc stop_world, KavriMonoWorldFunc start_world), (filter, max_count, report, user_data, stop_world, start_world)) \
    X(void, mono_kavri_liveness_calculation_end, (KavriMonoLivenessState* state), (state)) \
    X(void, mono_kavri_liveness_calculation_from_root, (MonoObject* root, KavriMonoLivenessState* state), (root, state)) \
    X(void, mono_kavri_liveness_calculation_from_statics, (KavriMonoLivenessState* state), (state)) \
    X(KavriMonoMemorySnapshot*, mono_kavri_capture_memory_snapshot, (void), ()) \
    X(void, mono_kavri_free_captured_memory_snapshot, (KavriMonoMemorySnapshot* snapshot), (snapshot))

#define KAVRI_MONO_FUNCTIONS(X) \
    KAVRI_MONO_FUNCTIONS_RUNTIME(X) \
    KAVRI_MONO_FUNCTIONS_DOMAINS(X) \
    KAVRI_MONO_FUNCTIONS_ASSEMBLIES(X) \
    KAVRI_MONO_FUNCTIONS_CLASSES(X) \
    KAVRI_MONO_FUNCTIONS_BUILTIN_CLASSES(X) \
    KAVRI_MONO_FUNCTIONS_METHODS(X) \
    KAVRI_MONO_FUNCTIONS_FIELDS(X) \
    KAVRI_MONO_FUNCTIONS_TYPES(X) \
    KAVRI_MONO_FUNCTIONS_OBJECTS(X) \
    KAVRI_MONO_FUNCTIONS_STRINGS_ARRAYS(X) \
    KAVRI_MONO_FUNCTIONS_EXCEPTIONS(X) \
    KAVRI_MONO_FUNCTIONS_THREADS(X) \
    KAVRI_MONO_FUNCTIONS_GC(X) \
    KAVRI_MONO_FUNCTIONS_CUSTOM_ATTRIBUTES(X) \
    KAVRI_MONO_FUNCTIONS_DEBUGGER(X) \
    KAVRI_MONO_FUNCTIONS_INTERNAL_CALLS(X) \
    KAVRI_MONO_FUNCTIONS_PROFILER(X)
