# Helpers that turn the source tree into targets without listing files by hand: an area folder
# gains code, tests or benchmarks by adding files.

# All engine sources below DIR (tests, test main and fuzz entry points excluded).
function(kavri_collect_sources OUT DIR)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "Tests\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Fuzz\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/Runtime/Testing/")
  # The runtime adapter and the fake runtime are libraries of their own (Runtime/Mono/Adapter/Adapter.cmake).
  list(FILTER sources EXCLUDE REGEX "/Runtime/Mono/Adapter/")
  set(${OUT} ${sources} PARENT_SCOPE)
endfunction()

# The engine for a tool, test, benchmark or fuzz program: its objects, or the one shared library
# where KAVRI_SHARED_ENGINE builds it (CMakeLists.txt).
function(kavri_link_engine target)
  if(KAVRI_SANITIZE)
    # See KavriDriverRetention (CMakeLists.txt).
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:KavriDriverRetention>)
  endif()
  if(KAVRI_SHARED_ENGINE)
    # The program's own operator new and delete, as the player has them: a sanitizer runtime the
    # program loads ahead of the engine library would otherwise answer every C++ allocation.
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:KavriOperatorNew>)
    # Reached through the global offset table, the library's constants stay where the library
    # has them (read-only) instead of being copied into the program's writable data.
    target_compile_options(${target} PRIVATE -fPIC)
    target_link_libraries(${target} PRIVATE KavriEngineShared)
  else()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:KavriRuntime>)
    # Each such program carries the whole engine's debug sections: see KAVRI_PROGRAM_DEBUG_INFO.
    if(NOT KAVRI_PROGRAM_DEBUG_INFO)
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
  endif()
endfunction()

# One test executable per area folder that holds *Tests.cpp files (named <Area>Tests), each
# test run by ctest as its own process with a timeout so that a hang fails fast.
function(kavri_add_area_tests DIR)
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${DIR}/*Tests.cpp)
  # The adapter's tests start the real runtime, one executable of their own.
  list(FILTER test_sources EXCLUDE REGEX "/Runtime/Mono/Adapter/")
  # Each runtime scenario is a program of its own (Runtime/Mono/RuntimeTests/RuntimeTests.cmake).
  list(FILTER test_sources EXCLUDE REGEX "/Runtime/Mono/RuntimeTests/")
  set(areas "")
  foreach(src ${test_sources})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/${DIR} ${src})
    string(REGEX REPLACE "/.*" "" area ${rel})
    list(APPEND areas ${area})
    list(APPEND sources_${area} ${src})
  endforeach()
  list(REMOVE_DUPLICATES areas)
  foreach(area ${areas})
    set(target ${area}Tests)
    add_executable(${target} ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestMain.cpp
      ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestStartUp.cpp ${sources_${area}})
    kavri_link_engine(${target})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    # Like the engine, without compiler RTTI: tests may derive from engine classes whose type
    # information is never emitted. Line tables are all the tests' own code needs of debug
    # information (failures print their place; backtraces keep file and line): full information
    # would make the test objects three times the size, and the builds' disk use with them.
    target_compile_options(${target} PRIVATE -fno-rtti -g1)
    # KavriBuildPaths.h: this build's paths and facts (see CMakeLists.txt).
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
    # zlib serves the tests as an oracle for checksums.
    target_link_libraries(${target} PRIVATE KavriDataWriter KavriRuntimeDeps ZLIB::ZLIB GTest::gtest GTest::gmock Threads::Threads ${CMAKE_DL_LIBS})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 LABELS ${area})
  endforeach()
endfunction()

# Google Benchmark programs under DIR: built by the normal build, never run as tests.
function(kavri_add_benchmarks DIR)
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${DIR}/*.cpp)
  if(bench_sources)
    add_executable(KavriBench ${bench_sources})
    kavri_link_engine(KavriBench)
    target_include_directories(KavriBench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    # Benchmarks derive from engine classes, which carry no compiler type information.
    target_compile_options(KavriBench PRIVATE -fno-rtti)
    # The frame benchmarks draw their scenes through the tests' device and scene fixtures.
    target_link_libraries(KavriBench PRIVATE KavriDataWriter KavriRuntimeDeps benchmark::benchmark GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
  endif()
endfunction()

# Fuzz targets: every <Name>Fuzz.cpp below DIR defines LLVMFuzzerTestOneInput. Each always becomes
# <Name>FuzzReplay, a test that runs the committed corpus in FuzzCorpus/<Name>/ beside it; with
# KAVRI_FUZZ (clang) it also becomes the libFuzzer program <Name>Fuzz.
function(kavri_add_fuzzers DIR)
  file(GLOB_RECURSE fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${DIR}/*Fuzz.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "Fuzz$" "" name ${name})
    get_filename_component(folder ${src} DIRECTORY)
    set(replay ${name}FuzzReplay)
    add_executable(${replay} ${src} ${CMAKE_SOURCE_DIR}/Runtime/Testing/FuzzReplayMain.cpp
      ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestStartUp.cpp)
    kavri_link_engine(${replay})
    target_include_directories(${replay} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_compile_options(${replay} PRIVATE -fno-rtti)
    target_link_libraries(${replay} PRIVATE KavriDataWriter KavriRuntimeDeps Threads::Threads ${CMAKE_DL_LIBS})
    add_test(NAME ${replay} COMMAND ${replay} ${folder}/FuzzCorpus/${name})
    set_tests_properties(${replay} PROPERTIES TIMEOUT 300)
    set(programs ${replay})
    if(KAVRI_FUZZ)
      add_executable(${name}Fuzz ${src} ${CMAKE_SOURCE_DIR}/Runtime/Testing/FuzzInit.cpp
        ${CMAKE_SOURCE_DIR}/Runtime/Testing/TestStartUp.cpp)
      kavri_link_engine(${name}Fuzz)
      target_include_directories(${name}Fuzz PRIVATE ${CMAKE_SOURCE_DIR})
      target_compile_options(${name}Fuzz PRIVATE -fno-rtti)
      target_link_options(${name}Fuzz PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${name}Fuzz PRIVATE KavriDataWriter KavriRuntimeDeps Threads::Threads ${CMAKE_DL_LIBS})
      list(APPEND programs ${name}Fuzz)
    endif()
    # Fuzz targets of script data start the managed runtime as the runtime test programs do.
    if(src MATCHES "/Runtime/Mono/" OR src MATCHES "/Modules/JSONSerialize/JsonScript" OR src MATCHES "/Runtime/Playables/ScriptFieldBinding"
       OR src MATCHES "/Modules/IMGUI/GUISkinFuzz")
      foreach(program ${programs})
        target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Testing/MonoTestRuntime.cpp)
        target_include_directories(${program} PRIVATE ${CMAKE_BINARY_DIR}/generated)
        add_dependencies(${program} KavriManagedAssemblies ${KAVRI_MONO_ADAPTER_TARGET})
      endforeach()
      set_tests_properties(${replay} PROPERTIES LABELS Mono)
      if(kavri_mono_test_environment)
        set_tests_properties(${replay} PROPERTIES ENVIRONMENT "${kavri_mono_test_environment}")
      endif()
    endif()
  endforeach()
endfunction()
