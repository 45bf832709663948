# The runtime test programs: one executable per start-up scenario (<Scenario>Tests.cpp here), each
# starting one real managed runtime from a data folder the data builder writes (harness:
# Runtime/Testing/MonoTestRuntime.h). Each program is one ctest entry, so the runtime starts once
# per program and never twice in a process.
set(kavri_mono_test_environment "")
if(KAVRI_SANITIZE)
  # The runtime turns SIGSEGV into null-reference exceptions and runs frames that the
  # use-after-return check cannot follow.
  list(APPEND kavri_mono_test_environment "ASAN_OPTIONS=handle_segv=0:detect_stack_use_after_return=0")
  # The runtime keeps its start-up allocations for the life of the process.
  list(APPEND kavri_mono_test_environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tools/lsan.supp")
endif()

file(GLOB kavri_mono_scenarios CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*Tests.cpp)
foreach(src ${kavri_mono_scenarios})
  get_filename_component(target ${src} NAME_WE)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/Runtime/Testing/MonoTestMain.cpp
    ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestStartUp.cpp ${CMAKE_SOURCE_DIR}/Runtime/Testing/MonoTestRuntime.cpp ${src})
  kavri_link_engine(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE -fno-rtti)
  target_link_libraries(${target} PRIVATE KavriDataWriter KavriRuntimeDeps GTest::gtest GTest::gmock Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(${target} KavriManagedAssemblies ${KAVRI_MONO_ADAPTER_TARGET})
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS Mono)
  if(kavri_mono_test_environment)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${kavri_mono_test_environment}")
  endif()
endforeach()

# The engine-start scenario resolves a managed import to the test plugin, defined later.
function(kavri_engine_start_test_dependencies)
  if(TARGET EngineStartLegacyTests AND TARGET KavriTestPluginEntry)
    add_dependencies(EngineStartLegacyTests KavriTestPluginEntry)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kavri_engine_start_test_dependencies)
