#!/usr/bin/env bash
# Compiles the Vulkan forms of the built-in shaders (Tools/DataWriter/VulkanShaders/) into the
# committed VulkanBuiltinShaders.h; run this again after changing one of them. The data writer
# encodes the modules with the SMOL-V encoder when it writes a Shader, so building the data needs
# no shader compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanShaders Tools/DataWriter/VulkanBuiltinShaders.h \
  VulkanBuiltinShader plain "built-in shaders' Vulkan forms, without debug information"
