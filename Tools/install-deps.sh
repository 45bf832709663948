#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine (i386 product on an
# x86-64 host). Safe to run again: it does nothing but a quick check when all is present.
set -euo pipefail

# Every library comes for both architectures: i386 for the product build (build/), amd64 for the
# host build (build-host/, build-tsan/) that runs natively here. qemu-user runs the i386 programs
# on hosts whose kernel cannot execute them (see CMakeLists.txt); clang serves the fuzzers.
# libunwind-dev is the non-LLVM unwinder the crash handler walks the native stack with.
LIBRARIES=(libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev zlib1g-dev libtinyxml-dev libssl-dev libunwind-dev)
# The window, input and OpenGL through SDL2 with Mesa (llvmpipe) behind it, PNG for the window
# icon, the Video4Linux2 headers for web cameras, and lavapipe for the Vulkan surface path.
LIBRARIES+=(libsdl2-dev libgl1-mesa-dri libgl1 libglx-mesa0 libegl1 libegl-mesa0 libpng-dev linux-libc-dev
  mesa-vulkan-drivers libvulkan-dev)
# liblz4-dev: the LZ4 decompressor of compressed shader programs and archives.
LIBRARIES+=(liblz4-dev)
# The image codecs: libjpeg-turbo (extended output colour spaces) and tinyexr (EXR written to
# memory); libpng and zlib are listed above.
LIBRARIES+=(libjpeg62-turbo-dev libtinyexr-dev)
# libstb-dev: the headers of the image resampler (instantiated in Runtime/Images/ImageResampling.cpp;
# Debian's libstb itself is not linked).
LIBRARIES+=(libstb-dev)
# The GL headers the OpenGL device's entry-point types come from (nothing links GL itself).
LIBRARIES+=(libgl-dev libegl-dev libgles-dev)
# Ogg Vorbis for the audio kit's decoder (libvorbisfile over libogg) and the data writer's
# encoder (libvorbisenc, in libvorbis-dev).
LIBRARIES+=(libvorbis-dev libogg-dev)
# Theora (libtheora-dev, its legacy theora_* decoding and libtheoraenc): movie textures decode
# Ogg Theora video, and the data writer encodes the test movies.
LIBRARIES+=(libtheora-dev)
# Bullet: the solver under the 3D physics kit (Modules/Physics/Kit/Bullet/).
LIBRARIES+=(libbullet-dev)
# Box2D 2.4.1: the 2D physics solver under Modules/Physics2D/Box2D/.
LIBRARIES+=(libbox2d-dev)
# Recast 1.5.1: the navigation mesh builder's later steps under Modules/AI/Build/ (no pkg-config file).
LIBRARIES+=(librecast-dev)
# Clipper 6.4 (libpolyclipping-dev): the integer polygon union of the 2D composite colliders.
LIBRARIES+=(libpolyclipping-dev)
# FreeType 2.12: the font engine under the text rendering module (Modules/TextRendering/).
LIBRARIES+=(libfreetype-dev)
# libiberty's demangler with a callback (libiberty-dev): the crash handler names C++ frames without
# allocating, which __cxa_demangle cannot do.
LIBRARIES+=(libiberty-dev)
PACKAGES=(
  g++-multilib gcc-multilib cmake ninja-build ccache clang libclang-rt-14-dev
  lib32asan8 lib32ubsan1 rapidjson-dev qemu-user locales
  xvfb xauth
)
# Showcases under Xvfb take their key and mouse input from xdotool (real X events into the window).
PACKAGES+=(xdotool)
# Free fonts (architecture-independent): Liberation Sans is embedded in the built-in font by the
# data builder; the text tests render DejaVu Sans and DejaVu Sans Bold as installed.
PACKAGES+=(fonts-liberation2 fonts-dejavu-core)
# Host build tools: the shader expression language's scanner and GLR parser are generated from
# their rule files (Runtime/Shaders/Expressions/).
PACKAGES+=(bison flex)
# The polygon tessellator of sprite outlines, amd64 only: its i386 package conflicts with it, so
# the i386 build unpacks its own copy (Tools/fetch-i386-tess2.sh, run by CMake).
PACKAGES+=(libtess2-tulip-5.4:amd64)
# Vulkan: the validation layers for both builds (the i386 one is used where the loader finds it),
# and host tools that compile and check the SPIR-V fixtures (glslangValidator, spirv-val) and
# report the installed drivers (vulkaninfo, diagnostics only).
PACKAGES+=(vulkan-validationlayers:amd64 vulkan-validationlayers:i386 glslang-tools spirv-tools vulkan-tools)
# valgrind's memcheck and helgrind for the memory and race checks of the i386 tests: memcheck
# needs the C library's symbols of the architecture it runs (the dynamic loader's strlen).
PACKAGES+=(valgrind libc6-dbg:i386 libc6-dbg:amd64)
for lib in "${LIBRARIES[@]}"; do PACKAGES+=("$lib:i386" "$lib:amd64"); done
# The managed runtime, host architecture only: the non-moving Boehm build (the engine keeps raw
# object pointers), its C headers, the C# compiler and the runtime that runs it, the 4.5 class
# library and the runtime's configuration with its native helper. The i386 Boehm library and
# native helper cannot be installed beside these: the build unpacks them into its own folder
# (Tools/fetch-i386-mono.sh, run by CMake).
PACKAGES+=(libmonoboehm-2.0-1 libmono-2.0-dev mono-mcs mono-runtime libmono-corlib4.5-cil mono-runtime-common)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing+=("${PACKAGES[@]}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number text must not follow the process locale: the tests check it under one with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
