#!/usr/bin/env bash
# Compiles the Vulkan forms of the sprite shaders (Tools/DataWriter/VulkanSpriteShaders/) into the
# committed VulkanSpriteShaders.h; run this again after changing one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanSpriteShaders Tools/DataWriter/VulkanSpriteShaders.h \
  VulkanSpriteShader plain "sprite shaders' Vulkan forms, without debug information"
