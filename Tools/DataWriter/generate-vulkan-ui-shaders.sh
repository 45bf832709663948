#!/usr/bin/env bash
# Compiles the Vulkan forms of the user-interface shaders (Tools/DataWriter/VulkanUIShaders/) into
# the committed VulkanUIShaders.h; run this again after changing one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanUIShaders Tools/DataWriter/VulkanUIShaders.h \
  VulkanUIShader plain "user-interface shaders' Vulkan forms, without debug information"
