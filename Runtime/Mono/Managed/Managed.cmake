# The engine's managed assemblies, compiled from the C# in this folder by Debian's mcs. The IL does
# not depend on the build's architecture: both builds compile the same sources with the same
# switches. Outputs land in <build>/Managed/, the layout the data builder copies from.
#   KavriEngine.CoreModule.dll  the engine's classes
#   KavriEngine.dll             assembly index 0: type forwarders to the core module, generated
#   KavriEngine.<Module>Module.dll  each module's classes, from Modules/<Module>/Managed/*.cs
#                               (JsonUtility, ImageConversion, ...); a module whose classes use
#                               another module's lists that module's name, one per line, in
#                               Managed/References.txt
#   KavriTestFixtures.dll       classes and internal calls the runtime tests use (never shipped)
#   KavriTestEditorFixtures.dll an editor assembly for the same tests (never shipped)
find_program(KAVRI_MCS mcs)
find_program(KAVRI_MONO mono)
if(NOT KAVRI_MCS OR NOT KAVRI_MONO)
  message(FATAL_ERROR "mcs and mono are missing: run Tools/install-deps.sh")
endif()

set(KAVRI_MANAGED_DIR ${CMAKE_BINARY_DIR}/Managed)
set(kavri_managed_src ${CMAKE_SOURCE_DIR}/Runtime/Mono/Managed)
# Debian ships the 4.5 profile's runtime assemblies but not its reference-assembly folder, so mcs
# prints that the SDK path does not resolve (CS8001, which no switch silences) and compiles
# against the runtime's own corlib, the very file the data folder ships.
set(kavri_mcs_flags -target:library -unsafe -sdk:4.5 -debug -nologo)

file(GLOB kavri_core_module_sources CONFIGURE_DEPENDS ${kavri_managed_src}/CoreModule/*.cs)
add_custom_command(OUTPUT ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_MANAGED_DIR}
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -out:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${kavri_core_module_sources}
  DEPENDS ${kavri_core_module_sources}
  COMMENT "Compiling KavriEngine.CoreModule.dll" VERBATIM)

# The forwarder list is written by a small generator that reflects over the built core module.
set(kavri_forwarder_tool ${CMAKE_BINARY_DIR}/ManagedTools/GenerateForwarders.exe)
add_custom_command(OUTPUT ${kavri_forwarder_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ManagedTools
  COMMAND ${KAVRI_MCS} -sdk:4.5 -nologo -out:${kavri_forwarder_tool} ${kavri_managed_src}/Facade/GenerateForwarders.cs
  DEPENDS ${kavri_managed_src}/Facade/GenerateForwarders.cs
  COMMENT "Compiling the forwarder generator" VERBATIM)
set(kavri_forwarders ${CMAKE_BINARY_DIR}/ManagedTools/KavriEngineForwarders.cs)
add_custom_command(OUTPUT ${kavri_forwarders}
  COMMAND ${KAVRI_MONO} ${kavri_forwarder_tool} ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${kavri_forwarders}
  DEPENDS ${kavri_forwarder_tool} ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
  COMMENT "Listing the core module's public types for KavriEngine.dll" VERBATIM)
file(GLOB kavri_facade_sources CONFIGURE_DEPENDS ${kavri_managed_src}/Facade/AssemblyInfo.cs)
# The forwarders name obsolete types too (CS0618).
add_custom_command(OUTPUT ${KAVRI_MANAGED_DIR}/KavriEngine.dll
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -nowarn:618 -r:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
    -out:${KAVRI_MANAGED_DIR}/KavriEngine.dll ${kavri_forwarders} ${kavri_facade_sources}
  DEPENDS ${kavri_forwarders} ${kavri_facade_sources} ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
  COMMENT "Compiling KavriEngine.dll" VERBATIM)

# A module's scripting classes (Modules/<Module>/Managed) compiled into KavriEngine.<Module>Module.dll,
# against the core module and the module assemblies its References.txt names.
function(kavri_add_module_assembly module)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/${module}/Managed/*.cs)
  set(output ${KAVRI_MANAGED_DIR}/KavriEngine.${module}Module.dll)
  set(references -r:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll)
  set(referenced ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll)
  set(reference_list ${CMAKE_SOURCE_DIR}/Modules/${module}/Managed/References.txt)
  if(EXISTS ${reference_list})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${reference_list})
    file(STRINGS ${reference_list} other_modules REGEX "^[A-Za-z0-9]+$")
    foreach(other ${other_modules})
      list(APPEND references -r:${KAVRI_MANAGED_DIR}/KavriEngine.${other}Module.dll)
      list(APPEND referenced ${KAVRI_MANAGED_DIR}/KavriEngine.${other}Module.dll)
    endforeach()
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} ${references} -out:${output} ${sources}
    DEPENDS ${sources} ${referenced}
    COMMENT "Compiling KavriEngine.${module}Module.dll" VERBATIM)
endfunction()
# Every module with a Managed folder of C# sources has its assembly; the list (sorted by module
# name) is what the data builder ships and names at the engine's module assembly indices.
file(GLOB kavri_module_managed_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/*/Managed/*.cs)
set(KAVRI_MODULE_ASSEMBLY_NAMES "")
set(KAVRI_MODULE_ASSEMBLIES "")
foreach(source ${kavri_module_managed_sources})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/Modules ${source})
  string(REGEX REPLACE "/.*" "" module ${rel})
  list(APPEND kavri_managed_modules ${module})
endforeach()
if(kavri_managed_modules)
  list(REMOVE_DUPLICATES kavri_managed_modules)
  list(SORT kavri_managed_modules)
endif()
foreach(module ${kavri_managed_modules})
  kavri_add_module_assembly(${module})
  list(APPEND KAVRI_MODULE_ASSEMBLY_NAMES KavriEngine.${module}Module.dll)
  list(APPEND KAVRI_MODULE_ASSEMBLIES ${KAVRI_MANAGED_DIR}/KavriEngine.${module}Module.dll)
endforeach()

# A test assembly compiled against the engine's assemblies, the module assemblies among them
# (never shipped).
function(kavri_add_fixture_assembly output glob_pattern)
  file(GLOB sources CONFIGURE_DEPENDS ${glob_pattern})
  set(module_references "")
  foreach(assembly ${KAVRI_MODULE_ASSEMBLIES})
    list(APPEND module_references -r:${assembly})
  endforeach()
  add_custom_command(OUTPUT ${KAVRI_MANAGED_DIR}/${output}
    COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -r:${KAVRI_MANAGED_DIR}/KavriEngine.dll -r:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
      ${module_references} -out:${KAVRI_MANAGED_DIR}/${output} ${sources}
    DEPENDS ${sources} ${KAVRI_MANAGED_DIR}/KavriEngine.dll ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${KAVRI_MODULE_ASSEMBLIES}
    COMMENT "Compiling ${output}" VERBATIM)
endfunction()
kavri_add_fixture_assembly(KavriTestFixtures.dll ${kavri_managed_src}/TestFixtures/*.cs)
kavri_add_fixture_assembly(KavriTestEditorFixtures.dll ${kavri_managed_src}/TestFixtures/Editor/*.cs)
# The second layout of a fixture class, under the same name in an assembly of its own: data
# written with the first layout is read into it.
kavri_add_fixture_assembly(KavriTestSchemaFixtures.dll ${kavri_managed_src}/TestFixtures/Schema/*.cs)

# A module's runtime-test fixtures (Modules/<Module>/TestFixtures/*.cs) compiled into
# KavriTest<Module>Fixtures.dll against the module's assembly and the test fixtures (never shipped).
file(GLOB kavri_module_fixture_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/*/TestFixtures/*.cs)
set(kavri_module_fixture_assemblies "")
foreach(source ${kavri_module_fixture_sources})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/Modules ${source})
  string(REGEX REPLACE "/.*" "" module ${rel})
  list(APPEND kavri_fixture_modules ${module})
endforeach()
if(kavri_fixture_modules)
  list(REMOVE_DUPLICATES kavri_fixture_modules)
endif()
foreach(module ${kavri_fixture_modules})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/${module}/TestFixtures/*.cs)
  set(output ${KAVRI_MANAGED_DIR}/KavriTest${module}Fixtures.dll)
  set(inputs ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${KAVRI_MANAGED_DIR}/KavriEngine.${module}Module.dll
    ${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll)
  # Fixtures see the module's classes as its own code does: with the modules it references.
  set(fixture_references "")
  if(EXISTS ${CMAKE_SOURCE_DIR}/Modules/${module}/Managed/References.txt)
    file(STRINGS ${CMAKE_SOURCE_DIR}/Modules/${module}/Managed/References.txt other_modules REGEX "^[A-Za-z0-9]+$")
    foreach(other ${other_modules})
      list(APPEND fixture_references -r:${KAVRI_MANAGED_DIR}/KavriEngine.${other}Module.dll)
      list(APPEND inputs ${KAVRI_MANAGED_DIR}/KavriEngine.${other}Module.dll)
    endforeach()
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -r:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll
      -r:${KAVRI_MANAGED_DIR}/KavriEngine.${module}Module.dll ${fixture_references} -r:${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll -out:${output} ${sources}
    DEPENDS ${sources} ${inputs}
    COMMENT "Compiling KavriTest${module}Fixtures.dll" VERBATIM)
  list(APPEND kavri_module_fixture_assemblies ${output})
endforeach()

# A test variant of the core module without Application.CallLogCallback, under its own assembly
# name so that it loads beside the real one (never shipped).
set(KAVRI_MANAGED_VARIANTS_DIR ${CMAKE_BINARY_DIR}/ManagedVariants)
add_custom_command(OUTPUT ${KAVRI_MANAGED_VARIANTS_DIR}/KavriEngine.CoreModuleWithoutLogCallback.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_MANAGED_VARIANTS_DIR}
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -define:KAVRI_CORE_MODULE_WITHOUT_LOG_CALLBACK
    -out:${KAVRI_MANAGED_VARIANTS_DIR}/KavriEngine.CoreModuleWithoutLogCallback.dll ${kavri_core_module_sources}
  DEPENDS ${kavri_core_module_sources}
  COMMENT "Compiling the core module variant without the log callback" VERBATIM)

# A stand-in for the input system's managed half, under the assembly name the native input
# module looks for, for its runtime tests (never shipped).
file(GLOB kavri_input_module_fixture_sources CONFIGURE_DEPENDS ${kavri_managed_src}/TestFixtures/InputModule/*.cs)
add_custom_command(OUTPUT ${KAVRI_MANAGED_VARIANTS_DIR}/InputModule/KavriEngine.InputModule.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_MANAGED_VARIANTS_DIR}/InputModule
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} -r:${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll
    -out:${KAVRI_MANAGED_VARIANTS_DIR}/InputModule/KavriEngine.InputModule.dll ${kavri_input_module_fixture_sources}
  DEPENDS ${kavri_input_module_fixture_sources} ${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll
  COMMENT "Compiling the input module's test stand-in" VERBATIM)

add_custom_target(KavriManagedAssemblies ALL DEPENDS
  ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${KAVRI_MANAGED_DIR}/KavriEngine.dll ${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll
  ${KAVRI_MODULE_ASSEMBLIES}
  ${KAVRI_MANAGED_DIR}/KavriTestEditorFixtures.dll ${KAVRI_MANAGED_DIR}/KavriTestSchemaFixtures.dll
  ${KAVRI_MANAGED_VARIANTS_DIR}/KavriEngine.CoreModuleWithoutLogCallback.dll ${kavri_module_fixture_assemblies}
  ${KAVRI_MANAGED_VARIANTS_DIR}/InputModule/KavriEngine.InputModule.dll)

# What the data builder copies into a data folder's managed and runtime folders (see
# Tools/DataBuilder/ManagedRuntimeLayout.h). Needs the adapter's variables (Adapter.cmake).
find_file(KAVRI_MANAGED_CLASS_LIBRARY mscorlib.dll PATHS /usr/lib/mono/4.5 NO_DEFAULT_PATH)
if(NOT KAVRI_MANAGED_CLASS_LIBRARY)
  message(FATAL_ERROR "The runtime's 4.5 class library is missing: run Tools/install-deps.sh")
endif()
if(KAVRI_MONO_NATIVE_HELPER)
  set(kavri_native_helper ${KAVRI_MONO_NATIVE_HELPER})
else()
  # The host build uses the system's runtime and its own native helper.
  find_file(KAVRI_HOST_MONO_NATIVE_HELPER libmono-native.so PATHS /usr/lib NO_DEFAULT_PATH)
  set(kavri_native_helper ${KAVRI_HOST_MONO_NATIVE_HELPER})
endif()
if(KAVRI_PRODUCT_BUILD)
  # The i386 collector library is not installed: it travels beside the adapter.
  set(kavri_collector_library ${KAVRI_MONO_BOEHM_LIBRARY})
else()
  set(kavri_collector_library "")
endif()
# A list cannot cross into a string: the module assembly names are split at '|'.
string(REPLACE ";" "|" kavri_module_assembly_words "${KAVRI_MODULE_ASSEMBLY_NAMES}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/KavriManagedRuntimeFiles.h CONTENT "// Generated by CMake: the scripting runtime's files of this build, for the data builder.
#pragma once
#define KAVRI_MANAGED_CLASS_LIBRARY \"${KAVRI_MANAGED_CLASS_LIBRARY}\"
#define KAVRI_MANAGED_ENGINE_FOLDER \"${KAVRI_MANAGED_DIR}\"
#define KAVRI_MANAGED_TEST_FIXTURES \"${KAVRI_MANAGED_DIR}/KavriTestFixtures.dll\"
#define KAVRI_MANAGED_TEST_EDITOR_FIXTURES \"${KAVRI_MANAGED_DIR}/KavriTestEditorFixtures.dll\"
#define KAVRI_MANAGED_JSON_SERIALIZE_MODULE \"${KAVRI_MANAGED_DIR}/KavriEngine.JSONSerializeModule.dll\"
#define KAVRI_MANAGED_AUDIO_MODULE \"${KAVRI_MANAGED_DIR}/KavriEngine.AudioModule.dll\"
#define KAVRI_MANAGED_IMAGE_CONVERSION_MODULE \"${KAVRI_MANAGED_DIR}/KavriEngine.ImageConversionModule.dll\"
#define KAVRI_MANAGED_UI_MODULE \"${KAVRI_MANAGED_DIR}/KavriEngine.UIModule.dll\"
#define KAVRI_MANAGED_TEXT_RENDERING_MODULE \"${KAVRI_MANAGED_DIR}/KavriEngine.TextRenderingModule.dll\"
#define KAVRI_MANAGED_MODULE_ASSEMBLIES \"${kavri_module_assembly_words}\"
#define KAVRI_MANAGED_TEST_SCHEMA_FIXTURES \"${KAVRI_MANAGED_DIR}/KavriTestSchemaFixtures.dll\"
#define KAVRI_MANAGED_CORE_MODULE_WITHOUT_LOG_CALLBACK \"${KAVRI_MANAGED_VARIANTS_DIR}/KavriEngine.CoreModuleWithoutLogCallback.dll\"
#define KAVRI_MANAGED_INPUT_MODULE_STAND_IN \"${KAVRI_MANAGED_VARIANTS_DIR}/InputModule/KavriEngine.InputModule.dll\"
#define KAVRI_MONO_ADAPTER_LIBRARY \"$<TARGET_FILE:${KAVRI_MONO_ADAPTER_TARGET}>\"
#define KAVRI_MONO_COLLECTOR_LIBRARY \"${kavri_collector_library}\"
#define KAVRI_MONO_NATIVE_HELPER \"${kavri_native_helper}\"
#define KAVRI_MONO_CONFIG_FOLDER \"${KAVRI_MONO_CONFIG_DIR}/mono\"
")
target_include_directories(KavriDataWriter PRIVATE ${CMAKE_BINARY_DIR}/generated)
# The builder copies the assemblies and the adapter (DataBuilderTests: top CMakeLists.txt).
add_dependencies(KavriDataBuilder KavriManagedAssemblies ${KAVRI_MONO_ADAPTER_TARGET})

include(${CMAKE_SOURCE_DIR}/Runtime/Mono/RuntimeTests/RuntimeTests.cmake)
