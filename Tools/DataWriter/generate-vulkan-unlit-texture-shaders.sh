#!/usr/bin/env bash
# Compiles the Vulkan form of the unlit texture shader (Tools/DataWriter/VulkanUnlitTextureShaders/)
# into the committed VulkanUnlitTextureShaders.h; run this again after changing it.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanUnlitTextureShaders Tools/DataWriter/VulkanUnlitTextureShaders.h \
  VulkanUnlitTextureShader plain "unlit texture shader's Vulkan form, without debug information"
