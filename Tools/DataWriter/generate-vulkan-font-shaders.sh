#!/usr/bin/env bash
# Compiles the Vulkan forms of the font shader (Tools/DataWriter/VulkanFontShaders/) into the
# committed VulkanFontShaders.h; run this again after changing one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanFontShaders Tools/DataWriter/VulkanFontShaders.h \
  VulkanFontShader plain "font shader's Vulkan forms, without debug information"
