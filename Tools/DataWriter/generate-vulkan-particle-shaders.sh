#!/usr/bin/env bash
# Compiles the Vulkan form of the particle shader (Tools/DataWriter/VulkanParticleShaders/) into the
# committed VulkanParticleShaders.h; run this again after changing it.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Tools/generate-vulkan-test-shaders.sh Tools/DataWriter/VulkanParticleShaders Tools/DataWriter/VulkanParticleShaders.h \
  VulkanParticleShader plain "particle shader's Vulkan form, without debug information"
