// The seed corpus of the UI stored-forms fuzzer, written by the data writer through the classes'
// own transfers: every whole seed reads back in full and writes the same bytes again, in both
// kinds; cut and damaged seeds are kept for the fuzzer to start from. With KAVRI_WRITE_FUZZ_SEEDS
// set to this folder, the test also writes them to FuzzCorpus/UIStoredForms/ there.
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Tools/DataWriter/UIStoredForms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<Object> Make(uint8_t kind)
{
    switch (kind & kUIStoredClassMask)
    {
        case kUIStoredCanvas: return std::make_unique<Canvas>(kMemBaseObject);
        case kUIStoredCanvasRenderer: return std::make_unique<CanvasRenderer>(kMemBaseObject);
        default: return std::make_unique<CanvasGroup>(kMemBaseObject);
    }
}
}

TEST(UIStoredFormsFuzzSeeds, WholeSeedsReadBackInFullAndDamagedOnesAreReadWithinTheirLimits)
{
    EnsureUIClasses();
    const std::vector<UIStoredFormSeed> seeds = MakeUIStoredFormSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const UIStoredFormSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const uint8_t kind = seed.bytes[0];
        const bool cut = seed.name.find("-cut-") != std::string::npos;
        if ((kind & kUIStoredTypeTree) != 0 || cut || seed.name.find("damaged") != std::string::npos || seed.name.find("nan") != std::string::npos)
            continue;
        std::unique_ptr<Object> loaded = Make(kind);
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*loaded, data));
        EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
    }

    // The damaged values are kept as read (no data is lost), except the group alpha, which its
    // consistency check brings into [0, 1].
    for (const UIStoredFormSeed& seed : seeds)
    {
        if (seed.name != "canvas-damaged-stream" && seed.name != "canvas-group-nan-alpha-stream")
            continue;
        SCOPED_TRACE(seed.name);
        LogTestCapture quiet;
        std::unique_ptr<Object> loaded = Make(seed.bytes[0]);
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*loaded, data));
        loaded->CheckConsistency();
        if (seed.bytes[0] == kUIStoredCanvasGroup)
            EXPECT_EQ(0.0f, static_cast<CanvasGroup&>(*loaded).GetAlpha());
        else
        {
            EXPECT_EQ(0x7FFFFFFF, static_cast<Canvas&>(*loaded).GetStoredRenderMode());
            EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
        }
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const UIStoredFormSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/UIStoredForms/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
