#!/bin/sh
# Rewrites the golden images (Runtime/GfxDevice/GoldenImages) from our renderer: runs the golden
# tests of the host build with KAVRI_UPDATE_GOLDEN_IMAGES set. Review every changed image by eye
# (git diff --stat, an image viewer) before committing; CI never runs this.
set -e
cd "$(dirname "$0")/.."
build=${1:-build-host}
cmake --build "$build" -j3 --target GfxDeviceTests GraphicsTests MeshesTests RenderLoopsTests DataWriterTests ScriptablePipelineGLRuntimeTests
mkdir -p Runtime/GfxDevice/GoldenImages
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/GfxDeviceTests" --gtest_filter='*Golden*'
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/GraphicsTests" --gtest_filter='*Golden*'
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/MeshesTests" --gtest_filter='*Golden*'
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/RenderLoopsTests" --gtest_filter='*Golden*'
# The hidden shaders' images: the nine-slice, the GUI texture's inset and the halo.
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/DataWriterTests" --gtest_filter='HiddenShadersGL.*'
KAVRI_UPDATE_GOLDEN_IMAGES=1 "$build/ScriptablePipelineGLRuntimeTests" --gtest_filter='*Golden*'
# The demo's lit scene in a player window, one image per device (needs KavriPlayer and xvfb-run).
cmake --build "$build" -j3 --target DataBuilderTests
KAVRI_UPDATE_GOLDEN_IMAGES=1 xvfb-run -a -s "-screen 0 640x480x24 -noreset" env SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 \
  "$build/DataBuilderTests" --gtest_filter='DemoPlayerWindow.TheLitScene*'
git status --short Runtime/GfxDevice/GoldenImages
