# Fails the adapter's link when it shadows a runtime export other than the allowed overrides, or
# when the adapter and the runtime together lack a name of the engine's list.
#   cmake -DNM=<nm> -DADAPTER=<lib> -DRUNTIME=<lib> -DNAMES=<MonoFunctionNames.h>
#         -DALLOWED_OVERRIDES=<name;...> -P CheckAdapterExports.cmake
cmake_minimum_required(VERSION 3.25)

function(defined_exports library out)
  execute_process(COMMAND ${NM} -D --defined-only ${library} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "CheckAdapterExports: cannot read the symbols of ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names "")
  foreach(line ${lines})
    # "<address> <kind> <name>": functions and data of the dynamic table.
    if(line MATCHES "^[0-9a-fA-F]+ [TtWDdBbRrViu] ([^ @]+)")
      # The linker's own markers of the section ends belong to every library, as do the start and
      # stop markers of named sections (the coverage counters of the fuzz builds).
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "^(_end|_edata|__bss_start|_init|_fini|__start_[A-Za-z0-9_]+|__stop_[A-Za-z0-9_]+)$")
        list(APPEND names ${name})
      endif()
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

defined_exports(${ADAPTER} adapter)
defined_exports(${RUNTIME} runtime)

# The list's lines end in the macro's backslash, which would escape a CMake list separator: drop
# them before splitting.
file(READ ${NAMES} text)
string(REPLACE "\\" "" text "${text}")
string(REGEX MATCHALL "\n +X\\([^,\n]+, [a-z_0-9]+, " entries "${text}")
set(wanted "")
foreach(entry ${entries})
  string(REGEX REPLACE "^\n +X\\([^,]+, ([a-z_0-9]+), .*$" "\\1" name "${entry}")
  list(APPEND wanted ${name})
endforeach()
list(LENGTH wanted wanted_count)
if(NOT wanted_count EQUAL 217)
  message(FATAL_ERROR "CheckAdapterExports: read ${wanted_count} names from ${NAMES}, expected the 217 of the list")
endif()

set(failures "")
foreach(name ${adapter})
  if(name IN_LIST runtime AND NOT name IN_LIST ALLOWED_OVERRIDES)
    string(APPEND failures "  the adapter shadows the runtime's ${name}\n")
  endif()
  # The interface is C: C++ symbols are not its functions. Some builds emit the C++ library's
  # objects as unique symbols (std::piecewise_construct), and unoptimised builds its template
  # instances (iterator operators, type information), which the library's headers keep visible.
  # Every other export must be in the list.
  if(NOT name IN_LIST wanted AND NOT name MATCHES "^_Z")
    string(APPEND failures "  the adapter exports ${name}, which is not in the engine's list\n")
  endif()
endforeach()
foreach(name ${ALLOWED_OVERRIDES})
  if(NOT name IN_LIST adapter)
    string(APPEND failures "  the adapter does not define its override ${name}\n")
  endif()
endforeach()
foreach(name ${wanted})
  if(NOT name IN_LIST adapter AND NOT name IN_LIST runtime)
    string(APPEND failures "  neither the adapter nor the runtime exports ${name}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "The runtime adapter's exports are wrong (${ADAPTER}):\n${failures}")
endif()
