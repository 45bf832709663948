# The demo game's scripts, compiled by mcs against the engine's assemblies (one IL for both builds)
# into the game assembly "Assembly-CSharp.dll", which the data builder copies into the data
# folder's "Managed". The end-to-end tests compile the same scripts with their own test scripts
# into a game assembly of the same name in a folder of its own (never shipped).
#   <build>/GameScripts/Assembly-CSharp.dll           the demo game's
#   <build>/GameScriptsForTests/Assembly-CSharp.dll   the demo's and the tests' scripts
#   <build>/ShowcaseScripts/<Name>/Assembly-CSharp.dll  each showcase's (below)
set(KAVRI_GAME_SCRIPTS_DIR ${CMAKE_BINARY_DIR}/GameScripts)
set(KAVRI_TEST_GAME_SCRIPTS_DIR ${CMAKE_BINARY_DIR}/GameScriptsForTests)
file(GLOB kavri_demo_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Demo/Scripts/*.cs)
file(GLOB kavri_demo_test_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tools/DataBuilder/TestScripts/*.cs)
set(kavri_game_references -r:${KAVRI_MANAGED_DIR}/KavriEngine.dll -r:${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll)
# Game scripts see every module's classes, as the engine assembly's users do.
foreach(module_assembly ${KAVRI_MODULE_ASSEMBLIES})
  list(APPEND kavri_game_references -r:${module_assembly})
endforeach()
set(kavri_game_reference_files ${KAVRI_MANAGED_DIR}/KavriEngine.dll ${KAVRI_MANAGED_DIR}/KavriEngine.CoreModule.dll ${KAVRI_MODULE_ASSEMBLIES})
add_custom_command(OUTPUT ${KAVRI_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_GAME_SCRIPTS_DIR}
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} ${kavri_game_references} -out:${KAVRI_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll ${kavri_demo_scripts}
  DEPENDS ${kavri_demo_scripts} ${kavri_game_reference_files}
  COMMENT "Compiling the demo game's Assembly-CSharp.dll" VERBATIM)
add_custom_command(OUTPUT ${KAVRI_TEST_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_TEST_GAME_SCRIPTS_DIR}
  COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} ${kavri_game_references} -out:${KAVRI_TEST_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll
    ${kavri_demo_scripts} ${kavri_demo_test_scripts}
  DEPENDS ${kavri_demo_scripts} ${kavri_demo_test_scripts} ${kavri_game_reference_files}
  COMMENT "Compiling the demo tests' Assembly-CSharp.dll" VERBATIM)
# Each showcase (Demo/Showcases/<Name>/) is a small game of its own: its C# scripts compile into its
# own game assembly, which the data builder finds for a description in that folder.
#   <build>/ShowcaseScripts/<Name>/Assembly-CSharp.dll
set(KAVRI_SHOWCASE_SCRIPTS_DIR ${CMAKE_BINARY_DIR}/ShowcaseScripts)
file(GLOB kavri_showcase_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Demo/Showcases/*/*.cs)
set(kavri_showcase_names "")
foreach(script ${kavri_showcase_scripts})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/Demo/Showcases ${script})
  string(REGEX REPLACE "/.*" "" showcase ${rel})
  list(APPEND kavri_showcase_names ${showcase})
endforeach()
set(kavri_showcase_assemblies "")
if(kavri_showcase_names)
  list(REMOVE_DUPLICATES kavri_showcase_names)
endif()
foreach(showcase ${kavri_showcase_names})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Demo/Showcases/${showcase}/*.cs)
  set(output ${KAVRI_SHOWCASE_SCRIPTS_DIR}/${showcase}/Assembly-CSharp.dll)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_SHOWCASE_SCRIPTS_DIR}/${showcase}
    COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} ${kavri_game_references} -out:${output} ${sources}
    DEPENDS ${sources} ${kavri_game_reference_files}
    COMMENT "Compiling the ${showcase} showcase's Assembly-CSharp.dll" VERBATIM)
  list(APPEND kavri_showcase_assemblies ${output})
endforeach()
# A showcase may ship assemblies of its own besides its game assembly (say a stand-in for an
# engine module's managed half): each folder Demo/Showcases/<Name>/Assemblies/<Assembly>/ compiles
# into <build>/ShowcaseScripts/<Name>/<Assembly>.dll, which its description lists by that name.
file(GLOB kavri_showcase_assembly_folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Demo/Showcases/*/Assemblies/*)
foreach(folder ${kavri_showcase_assembly_folders})
  if(NOT IS_DIRECTORY ${folder})
    continue()
  endif()
  get_filename_component(assembly ${folder} NAME)
  get_filename_component(assemblies_folder ${folder} DIRECTORY)
  get_filename_component(showcase_folder ${assemblies_folder} DIRECTORY)
  get_filename_component(showcase ${showcase_folder} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cs)
  set(output ${KAVRI_SHOWCASE_SCRIPTS_DIR}/${showcase}/${assembly}.dll)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRI_SHOWCASE_SCRIPTS_DIR}/${showcase}
    COMMAND ${KAVRI_MCS} ${kavri_mcs_flags} ${kavri_game_references} -out:${output} ${sources}
    DEPENDS ${sources} ${kavri_game_reference_files}
    COMMENT "Compiling the ${showcase} showcase's ${assembly}.dll" VERBATIM)
  list(APPEND kavri_showcase_assemblies ${output})
endforeach()
add_custom_target(KavriGameScripts ALL DEPENDS ${KAVRI_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll ${KAVRI_TEST_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll
  ${kavri_showcase_assemblies})
add_dependencies(KavriGameScripts KavriManagedAssemblies)
add_dependencies(KavriDataBuilder KavriGameScripts)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/KavriGameScripts.h CONTENT "// Generated by CMake: the compiled game assemblies of this build, for the data builder and its tests.
#pragma once
#define KAVRI_GAME_SCRIPTS_FOLDER \"${KAVRI_GAME_SCRIPTS_DIR}\"
#define KAVRI_TEST_GAME_ASSEMBLY \"${KAVRI_TEST_GAME_SCRIPTS_DIR}/Assembly-CSharp.dll\"
#define KAVRI_SHOWCASE_SCRIPTS_FOLDER \"${KAVRI_SHOWCASE_SCRIPTS_DIR}\"
")
