# The runtime library the player loads (the adapter over Debian's Boehm runtime), the build-time
# check of its exports, and the recording fake runtime with its variants.
#
# Set here for the rest of the build:
#   KAVRI_MONO_ADAPTER_TARGET   the adapter's target
#   KAVRI_MONO_RUNTIME_DIR      the folder holding "Mono/x86/libmono.so" and
#                               "MonoBleedingEdge/x86/libmonobdwgc-2.0.so" (the adapter, twice)
#   KAVRI_MONO_BOEHM_LIBRARY    this build's Boehm runtime (i386: the unpacked copy)
#   KAVRI_MONO_NATIVE_HELPER    i386 only: the unpacked libmono-native.so (empty on the host build)
#   KAVRI_MONO_LIB_DIR          the runtime's library folder (its corlib under mono/4.5/)
#   KAVRI_MONO_CONFIG_DIR       the runtime's configuration folder ("mono/config" below it)
#   KAVRI_MONO_FAKE_TARGET      the fake runtime exporting every name; kavri_add_mono_fake() adds variants

find_path(KAVRI_MONO_INCLUDE_DIR mono/jit/jit.h PATH_SUFFIXES mono-2.0 PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT KAVRI_MONO_INCLUDE_DIR)
  message(FATAL_ERROR "The runtime's headers (libmono-2.0-dev) are missing: run Tools/install-deps.sh")
endif()

if(KAVRI_PRODUCT_BUILD)
  # The i386 libraries cannot be installed beside the host's: unpacked into the build tree.
  set(KAVRI_MONO_I386_DIR ${CMAKE_BINARY_DIR}/MonoI386)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/Tools/fetch-i386-mono.sh ${KAVRI_MONO_I386_DIR}
    RESULT_VARIABLE fetch_rc)
  if(NOT fetch_rc EQUAL 0)
    message(FATAL_ERROR "Could not unpack the i386 runtime libraries (Tools/fetch-i386-mono.sh)")
  endif()
  set(KAVRI_MONO_BOEHM_LIBRARY ${KAVRI_MONO_I386_DIR}/usr/lib/libmonoboehm-2.0.so.1)
  set(KAVRI_MONO_NATIVE_HELPER ${KAVRI_MONO_I386_DIR}/usr/lib/libmono-native.so)
  set(KAVRI_MONO_LIB_DIR ${KAVRI_MONO_I386_DIR}/usr/lib)
  set(KAVRI_MONO_CONFIG_DIR ${KAVRI_MONO_I386_DIR}/etc)
else()
  set(KAVRI_MONO_BOEHM_LIBRARY /usr/lib/libmonoboehm-2.0.so.1)
  if(NOT EXISTS ${KAVRI_MONO_BOEHM_LIBRARY})
    message(FATAL_ERROR "The Boehm runtime (libmonoboehm-2.0-1) is missing: run Tools/install-deps.sh")
  endif()
  set(KAVRI_MONO_NATIVE_HELPER "")
  set(KAVRI_MONO_LIB_DIR /usr/lib)
  set(KAVRI_MONO_CONFIG_DIR /etc)
endif()

set(KAVRI_MONO_RUNTIME_DIR ${CMAKE_BINARY_DIR}/MonoRuntime)
set(KAVRI_MONO_ADAPTER_TARGET KavriMonoAdapter)
add_library(KavriMonoAdapter SHARED ${CMAKE_CURRENT_LIST_DIR}/MonoAdapter.cpp)
target_include_directories(KavriMonoAdapter PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(KavriMonoAdapter SYSTEM PRIVATE ${KAVRI_MONO_INCLUDE_DIR})
target_compile_options(KavriMonoAdapter PRIVATE -fno-exceptions -fno-rtti)
# The full path makes the dependency the library's own name (DT_NEEDED libmonoboehm-2.0.so.1);
# the run path $ORIGIN finds the i386 copy beside the adapter.
target_link_libraries(KavriMonoAdapter PRIVATE ${KAVRI_MONO_BOEHM_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(KavriMonoAdapter PRIVATE -Wl,--enable-new-dtags)
if(NOT KAVRI_SANITIZE AND NOT KAVRI_TSAN)
  # Every symbol the adapter uses comes from the runtime or the C libraries (the sanitizers' come
  # from the executable, so the check is off there).
  target_link_options(KavriMonoAdapter PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(KavriMonoAdapter PROPERTIES
  OUTPUT_NAME mono
  LIBRARY_OUTPUT_DIRECTORY ${KAVRI_MONO_RUNTIME_DIR}/Mono/x86
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  NO_SONAME ON
  BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set(adapter_copies ${KAVRI_MONO_RUNTIME_DIR}/MonoBleedingEdge/x86)
set(adapter_post_build
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_MONO_RUNTIME_DIR}/MonoBleedingEdge/x86
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:KavriMonoAdapter> ${KAVRI_MONO_RUNTIME_DIR}/MonoBleedingEdge/x86/libmonobdwgc-2.0.so)
if(KAVRI_PRODUCT_BUILD)
  list(APPEND adapter_post_build
    COMMAND ${CMAKE_COMMAND} -E copy ${KAVRI_MONO_BOEHM_LIBRARY} ${KAVRI_MONO_RUNTIME_DIR}/Mono/x86/libmonoboehm-2.0.so.1
    COMMAND ${CMAKE_COMMAND} -E copy ${KAVRI_MONO_BOEHM_LIBRARY} ${KAVRI_MONO_RUNTIME_DIR}/MonoBleedingEdge/x86/libmonoboehm-2.0.so.1)
endif()
# The adapter may shadow only the runtime exports it overrides (mono_gc_collect,
# mono_thread_current and the calls of GCUnsafeCalls.h) and, with the runtime, must export every
# name of the engine's list: checked on every link.
find_program(KAVRI_NM NAMES nm REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/GCUnsafeCalls.h)
# The list's lines end in the macro's backslash, which would escape a CMake list separator.
file(READ ${CMAKE_CURRENT_LIST_DIR}/GCUnsafeCalls.h kavri_gc_unsafe_text)
string(REPLACE "\\" "" kavri_gc_unsafe_text "${kavri_gc_unsafe_text}")
string(REGEX MATCHALL "\n +X\\([^,\n]+, [a-z_0-9]+, " kavri_gc_unsafe_entries "${kavri_gc_unsafe_text}")
set(kavri_adapter_overrides mono_gc_collect mono_thread_current)
foreach(entry ${kavri_gc_unsafe_entries})
  string(REGEX REPLACE "^\n +X\\([^,]+, ([a-z_0-9]+), .*$" "\\1" name "${entry}")
  list(APPEND kavri_adapter_overrides ${name})
endforeach()
list(JOIN kavri_adapter_overrides "$<SEMICOLON>" kavri_adapter_overrides_argument)
add_custom_command(TARGET KavriMonoAdapter POST_BUILD ${adapter_post_build}
  COMMAND ${CMAKE_COMMAND} -DNM=${KAVRI_NM} -DADAPTER=$<TARGET_FILE:KavriMonoAdapter>
    -DRUNTIME=${KAVRI_MONO_BOEHM_LIBRARY} -DNAMES=${CMAKE_SOURCE_DIR}/Runtime/Mono/MonoFunctionNames.h
    -DALLOWED_OVERRIDES=${kavri_adapter_overrides_argument}
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckAdapterExports.cmake
  COMMENT "Checking the runtime adapter's exports" VERBATIM)

# kavri_add_mono_fake(<target> [OMIT name...]): a fake runtime; the omitted names are kept out of
# its dynamic symbol table, as a runtime build lacking them would be.
function(kavri_add_mono_fake target)
  cmake_parse_arguments(FAKE "" "" "OMIT" ${ARGN})
  add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/Runtime/Mono/Adapter/MonoFakeRuntime.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${target} PRIVATE Threads::Threads)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/MonoFake
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(FAKE_OMIT)
    set(script ${CMAKE_BINARY_DIR}/MonoFake/${target}.map)
    list(JOIN FAKE_OMIT ";\n    " hidden)
    file(GENERATE OUTPUT ${script} CONTENT "{\n  global: *;\n  local:\n    ${hidden};\n};\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

set(KAVRI_MONO_FAKE_TARGET KavriMonoFake)
kavri_add_mono_fake(KavriMonoFake)
# A runtime build lacking two functions: the bind reports both and refuses the library.
kavri_add_mono_fake(KavriMonoFakeNoFreeNoDomain OMIT mono_kavri_g_free mono_domain_get)

# Paths of the runtime libraries for tests, in a generated header (as KavriBuildPaths.h).
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/KavriMonoPaths.h CONTENT "// Generated by CMake: the runtime libraries of this build for tests.
#pragma once
#define KAVRI_MONO_ADAPTER_PATH \"${KAVRI_MONO_RUNTIME_DIR}/Mono/x86/libmono.so\"
#define KAVRI_MONO_ADAPTER_LATEST_PATH \"${KAVRI_MONO_RUNTIME_DIR}/MonoBleedingEdge/x86/libmonobdwgc-2.0.so\"
#define KAVRI_MONO_LIB_DIR \"${KAVRI_MONO_LIB_DIR}\"
#define KAVRI_MONO_CONFIG_DIR \"${KAVRI_MONO_CONFIG_DIR}\"
#define KAVRI_MONO_FAKE_PATH \"$<TARGET_FILE:KavriMonoFake>\"
#define KAVRI_MONO_FAKE_NO_FREE_NO_DOMAIN_PATH \"$<TARGET_FILE:KavriMonoFakeNoFreeNoDomain>\"
")

# The adapter's tests against the real runtime are a runtime test scenario
# (Runtime/Mono/RuntimeTests/AdapterRuntimeTests.cpp); they load the test plugin, defined later.
function(kavri_adapter_test_dependencies)
  if(TARGET AdapterRuntimeTests AND TARGET KavriTestPluginEntry)
    add_dependencies(AdapterRuntimeTests KavriTestPluginEntry)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kavri_adapter_test_dependencies)

# The table tests bind the fake runtimes.
if(TARGET MonoTests)
  add_dependencies(MonoTests KavriMonoFake KavriMonoFakeNoFreeNoDomain)
endif()

# The export check must refuse a library that shadows the runtime: the fake runtime defines every
# name, so the check run over it has to name the shadowed exports.
add_test(NAME MonoAdapterExportCheckRefusesShadowing
  COMMAND ${CMAKE_COMMAND} -DNM=${KAVRI_NM} -DADAPTER=$<TARGET_FILE:KavriMonoFake>
    -DRUNTIME=${KAVRI_MONO_BOEHM_LIBRARY} -DNAMES=${CMAKE_SOURCE_DIR}/Runtime/Mono/MonoFunctionNames.h
    -DALLOWED_OVERRIDES=${kavri_adapter_overrides_argument}
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckAdapterExports.cmake)
set_tests_properties(MonoAdapterExportCheckRefusesShadowing PROPERTIES LABELS Mono
  PASS_REGULAR_EXPRESSION "the adapter shadows the runtime's mono_domain_get")
