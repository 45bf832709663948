// The built-in error shader on the OpenGL device (llvmpipe, 64x64): the error shader the data
// writer writes for the default resource file is found through the built-in resource table, and a
// shader that fails to load (no subshader left: a use-pass of a missing shader, a program the
// device does not compile) draws with it, in its colour, through the shared error runtime shader.
#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/Assets/BuiltinResourcesTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/DataWriter/ErrorShader.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // The fragment stage names a function that does not exist: the program never links.
    const char kBrokenFragment[] = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = missingFunction(); }\n";
    const char kPlainVertex[] = "in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n";

    class ErrorShaderGL : public LlvmpipeShaderTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeShaderTest::SetUp();
            if (device == nullptr)
                return;
            // The table names the error shader; the object of its id is the written one, already in
            // memory, so the lookup finds it without loading the resource file.
            m_Table = std::make_unique<ScopedBuiltinResourceTable>(true);
            const int32_t id = m_Table->AddEntry(17, "Internal-ErrorShader.shader", &kTypeRecordShader);
            m_Table->SortEntries();
            errorShader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, id, kMemShader, kCreateObjectDefault));
            ASSERT_NE(nullptr, errorShader);
            ShaderFileData data = MakeErrorShaderData();
            ReadWithStreamTransfer(*errorShader, TransferToBytes(data, false, 0));
            errorShader->OnLoaded();
            ASSERT_TRUE(errorShader->IsSupported());
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                for (Shader* shader : shaders)
                    DeleteObject(shader);
                // The shared error runtime shader and its programs go back to the device before it goes.
                ReleaseBuiltinShaders();
                m_Table.reset();
            }
            LlvmpipeShaderTest::TearDown();
        }

        Shader* LoadShader(ShaderFileData& data)
        {
            shaders.push_back(MakeShaderFromData(data));
            return shaders.back();
        }

        // Clears to black, applies the shader's first pass and draws the viewport's square with
        // identity matrices.
        std::vector<int> DrawWithFirstPass(Shader& shader)
        {
            RuntimeShader* runtime = shader.GetRuntimeShader();
            EXPECT_NE(nullptr, runtime);
            if (runtime == nullptr)
                return {};
            ShaderPass* pass = runtime->GetSubShader(runtime->GetSelectedSubShaderIndex()).GetPass(0);
            device->BeginFrame();
            RenderTargetSetup setup = {};
            setup.color[0] = device->GetBackBufferColorSurface().object;
            setup.depth = device->GetBackBufferDepthSurface().object;
            setup.colorCount = 1;
            setup.cubemapFace = -1;
            device->SetRenderTargetsNative(setup);
            device->SetViewport(RectInt{0, 0, 64, 64});
            const float black[4] = {0, 0, 0, 1};
            device->Clear(kGfxClearAll, black, 1.0f, 0);
            ShaderPassContext context;
            pass->Apply(0, nullptr, &context, &shader, 0, nullptr, nullptr, nullptr);
            // The view-projection product is made when the view is set, after the projection.
            device->SetProjectionMatrix(Matrix4x4f::identity);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
            DrawSquare(0.0f, 1.0f);
            uint8_t p[4] = {};
            EXPECT_TRUE(device->ReadPixels(RectInt{32, 32, 1, 1}, p, 4));
            device->EndFrame();
            return {p[0], p[1], p[2], p[3]};
        }

        static std::vector<int> ErrorColorBytes()
        {
            std::vector<int> bytes;
            for (float channel : kErrorShaderColor)
                bytes.push_back(int(channel * 255.0f + 0.5f));
            return bytes;
        }

        Shader* errorShader = nullptr;
        std::vector<Shader*> shaders;

    private:
        std::unique_ptr<ScopedBuiltinResourceTable> m_Table;
    };
}

TEST_F(ErrorShaderGL, TheBuiltinErrorShaderIsTheWrittenOneFoundThroughTheResourceTable)
{
    EXPECT_EQ(errorShader, GetBuiltinErrorShader());
    EXPECT_STREQ("Hidden/Kavri/ErrorShader", errorShader->GetShaderName().c_str());
    EXPECT_EQ(errorShader->GetRuntimeShader(), GetSharedErrorRuntimeShader());
    // Drawn with itself, it fills the square with its colour.
    EXPECT_EQ(ErrorColorBytes(), DrawWithFirstPass(*errorShader));
}

TEST_F(ErrorShaderGL, AShaderThatFailsToLoadDrawsWithTheSharedErrorRuntimeShader)
{
    ASSERT_EQ(errorShader, GetBuiltinErrorShader());
    enum Fault
    {
        kUsesAMissingPass,
        kProgramDoesNotCompile,
    };
    struct Case
    {
        const char* name;
        Fault fault;
    };
    for (const Case& c : {Case{"Kavri/UsesAMissingPass", kUsesAMissingPass}, Case{"Kavri/DoesNotCompile", kProgramDoesNotCompile}})
    {
        SCOPED_TRACE(c.name);
        SerializedShader parsed = MakeSimpleParsedShader(c.name);
        SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        pass = SerializedPass();
        ShaderFileData data;
        if (c.fault == kUsesAMissingPass)
        {
            // The only subshader uses the pass of a shader that does not exist.
            pass.m_Type = kSerializedPassUse;
            pass.m_UseName = "Kavri/Missing/BASE";
            data.m_Name = c.name;
            data.m_ParsedForm = parsed;
        }
        else
        {
            // The device turns the program down while the shader is built: the pass has no
            // vertex program and the only subshader goes.
            pass.m_State = MakeOverlayPassState("");
            data = MakeGLSLShaderData(c.name, parsed, {GLSLPassText{kPlainVertex, kBrokenFragment}});
        }
        LogTestCapture capture;
        Shader* shader = LoadShader(data);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(std::string("Unsupported: '") + c.name + "' - Setting to default shader."));
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_EQ(GetSharedErrorRuntimeShader(), shader->GetRuntimeShader());
        EXPECT_EQ(ErrorColorBytes(), DrawWithFirstPass(*shader));
    }
}
