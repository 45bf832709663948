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
git status --short Runtime/GfxDevice/GoldenImages
