# The text module's font engine: Debian's FreeType 2.12 (libfreetype-dev), found through pkg-config
# ("freetype2"; the i386 toolchain points pkg-config at the i386 directory). Its headers reach the
# module's sources, its library every program that links the engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRI_FREETYPE REQUIRED freetype2)
file(GLOB kavri_text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/TextRendering/*.cpp)
set_property(SOURCE ${kavri_text_sources} APPEND PROPERTY INCLUDE_DIRECTORIES ${KAVRI_FREETYPE_INCLUDE_DIRS})
# The installed-font walk lists and stats files: without 64-bit offsets the i386 build's calls fail
# with EOVERFLOW on large inode numbers and the index stays silently empty.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/Modules/TextRendering/InstalledFonts.cpp APPEND PROPERTY COMPILE_DEFINITIONS _FILE_OFFSET_BITS=64)
target_link_libraries(KavriRuntimeDeps INTERFACE ${KAVRI_FREETYPE_LINK_LIBRARIES})
# The text benchmarks call FreeType directly for their baseline.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/bench/TextBenchmarks.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${KAVRI_FREETYPE_INCLUDE_DIRS})
