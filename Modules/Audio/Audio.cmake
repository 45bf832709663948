# The audio module's own build pieces: the audio kit as a static library below the engine (its
# sources see only their own folder, so an include of the engine cannot compile there), the Ogg
# Vorbis libraries it decodes with, and the Vorbis encoder the data writer makes test clips with.
find_library(KAVRI_VORBISFILE_LIBRARY NAMES vorbisfile REQUIRED)
find_library(KAVRI_VORBIS_LIBRARY NAMES vorbis REQUIRED)
find_library(KAVRI_VORBISENC_LIBRARY NAMES vorbisenc REQUIRED)
find_library(KAVRI_OGG_LIBRARY NAMES ogg REQUIRED)
find_path(KAVRI_VORBIS_INCLUDE_DIR vorbis/vorbisfile.h REQUIRED)
# Movies: Theora's theora_* decoding (libtheora) for the movie textures, libtheoraenc for the
# data writer's test movies (with the th_* calls of libtheoradec that it builds on).
find_library(KAVRI_THEORA_LIBRARY NAMES theora REQUIRED)
find_library(KAVRI_THEORAENC_LIBRARY NAMES theoraenc REQUIRED)
find_library(KAVRI_THEORADEC_LIBRARY NAMES theoradec REQUIRED)

file(GLOB kavri_audio_kit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Modules/Audio/Kit/*.cpp)
list(FILTER kavri_audio_kit_sources EXCLUDE REGEX "(Tests|Fuzz)\\.cpp$")
add_library(KavriAudioKit STATIC ${kavri_audio_kit_sources})
target_compile_options(KavriAudioKit PRIVATE -fno-exceptions -fno-rtti)
target_include_directories(KavriAudioKit SYSTEM PRIVATE ${KAVRI_VORBIS_INCLUDE_DIR})
target_link_libraries(KavriAudioKit PUBLIC ${KAVRI_VORBISFILE_LIBRARY} ${KAVRI_VORBIS_LIBRARY} ${KAVRI_OGG_LIBRARY} SDL2::SDL2 Threads::Threads)
target_link_libraries(KavriRuntimeDeps INTERFACE KavriAudioKit)
target_link_libraries(KavriRuntimeDeps INTERFACE ${KAVRI_THEORA_LIBRARY} ${KAVRI_VORBIS_LIBRARY} ${KAVRI_OGG_LIBRARY})
if(TARGET KavriDataWriter)
  target_link_libraries(KavriDataWriter PUBLIC ${KAVRI_THEORAENC_LIBRARY} ${KAVRI_THEORADEC_LIBRARY} ${KAVRI_VORBISENC_LIBRARY} ${KAVRI_VORBIS_LIBRARY} ${KAVRI_OGG_LIBRARY})
endif()

# KavriAudioCheck: measures the raw mixes of SDL's disk driver for the showcases' checks.
add_executable(KavriAudioCheck ${CMAKE_SOURCE_DIR}/Tools/AudioCheck/AudioCheckMain.cpp)
target_include_directories(KavriAudioCheck PRIVATE ${CMAKE_SOURCE_DIR})
