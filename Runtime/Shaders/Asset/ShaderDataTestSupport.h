// Test support: Shader objects read from shader data our own writer wrote (Tools/DataWriter), on
// whatever device is current (MakeShaderFromData, RuntimeShaderTestSupport.h), a script mapper of
// the test's own holding such shaders in place of the installed one, and a fixture over a real
// device's fixture with the device installed as the current one, the engine's classes numbered and
// the render surfaces' owner map made, for tests that make engine objects on it.
#pragma once

#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// A script mapper of the test's own, installed in place of the current one until Restore, which
// deletes the shaders added (last first) and the mapper and puts the installed one back.
struct TestScriptMapper
{
    void Install()
    {
        saved = GetManagerByIndexOrNull(kManagerScriptMapper);
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        SetManagerByIndex(kManagerScriptMapper, mapper);
    }
    Shader* Add(ShaderFileData data)
    {
        Shader* shader = MakeShaderFromData(std::move(data));
        mapper->AddShader(*shader);
        shaders.push_back(shader);
        return shader;
    }
    void Restore()
    {
        for (size_t i = shaders.size(); i-- > 0;)
            DeleteObject(shaders[i]);
        shaders.clear();
        SetManagerByIndex(kManagerScriptMapper, saved);
        DeleteObject(mapper);
        mapper = nullptr;
    }

    ScriptMapper* mapper = nullptr;
    GameManager* saved = nullptr;
    std::vector<Shader*> shaders;
};

template <class DeviceTest>
class EngineObjectsTestOn : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (this->device == nullptr || ::testing::Test::IsSkipped())
            return;
        this->InstallAsCurrentDevice();
        EnsureEngineClassesNumbered();
        CreateRenderSurfaceOwnerMap();
    }
};
