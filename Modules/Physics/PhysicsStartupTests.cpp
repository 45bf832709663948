// The kit's start-up and shutdown against a recording kit (call order, versions, failures), and
// the error callback's filtering and cut.
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Replaces the kit's create functions with recorders that append a line to one shared list of
// calls, then compares that list with the order start-up and shutdown should follow. The fixture
// empties the list and installs the recorders before each test; the tests run
// InitializePhysicsClass and CleanupPhysicsClass themselves. The fakes can be told to fail, and
// they keep the error callback they were given, so a test can report kit errors through it
// directly.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class RecordingFoundation final : public PxFoundation
{
public:
    explicit RecordingFoundation(PxAllocatorCallback& allocator) : m_Allocator(allocator) {}
    // Only records the call. The object is reused by later start-ups, so it must survive its
    // release.
    void release() override { Calls().push_back("foundation.release"); }
    void setErrorLevel(PxU32 mask) override
    {
        Calls().push_back("setErrorLevel " + std::to_string(mask));
        m_Level = mask;
    }
    PxU32 getErrorLevel() const override { return m_Level; }
    PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }

private:
    PxAllocatorCallback& m_Allocator;
    PxU32 m_Level = 0;
};

// Start-up needs a physics object but none of its products, so the create methods return null and
// the counts are zero.
class RecordingPhysics final : public PxPhysics
{
public:
    RecordingPhysics(PxFoundation& foundation) : m_Foundation(foundation) {}
    void release() override { Calls().push_back("physics.release"); }
    PxFoundation& getFoundation() override { return m_Foundation; }
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxScene* createScene(const PxSceneDesc& desc) override
    {
        // The flags go into the recorded text, so a changed scene flag fails the order test as
        // well.
        Calls().push_back("createScene flags " + std::to_string(desc.flags));
        return nullptr;
    }
    PxU32 getNbScenes() const override { return 0; }
    PxRigidStatic* createRigidStatic(const PxTransform&) override { return nullptr; }
    PxRigidDynamic* createRigidDynamic(const PxTransform&) override { return nullptr; }
    PxShape* createShape(const PxGeometry&, PxMaterial* const*, PxU32, bool, PxShapeFlags) override { return nullptr; }
    PxU32 getNbShapes() const override { return 0; }
    PxMaterial* createMaterial(PxReal, PxReal, PxReal) override { return nullptr; }
    PxU32 getNbMaterials() const override { return 0; }
    PxU32 getMaterials(PxMaterial**, PxU32, PxU32) const override { return 0; }
    PxConvexMesh* createConvexMesh(PxInputStream&) override { return nullptr; }
    PxTriangleMesh* createTriangleMesh(PxInputStream&) override { return nullptr; }
    PxU32 getNbConvexMeshes() const override { return 0; }
    PxU32 getNbTriangleMeshes() const override { return 0; }
    PxHeightField* createHeightField(const PxHeightFieldDesc&) override { return nullptr; }
    PxU32 getNbHeightFields() const override { return 0; }
    PxPhysicsInsertionCallback& getPhysicsInsertionCallback() override { return m_Insertion; }

private:
    // Exists because getPhysicsInsertionCallback returns a reference and so cannot answer with
    // null.
    struct NoInsertion final : PxPhysicsInsertionCallback
    {
        PxBase* buildObjectFromData(PxU32, void*) override { return nullptr; }
    };
    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    NoInsertion m_Insertion;
};

// Its static functions have the signatures of the kit's entry points, and its static fields carry
// state between them and the tests. SetUp resets only the two failure switches; the pointers keep
// their values from one test to the next.
struct RecordingKit
{
    static inline bool failFoundation = false;
    static inline bool failPhysics = false;
    static inline RecordingFoundation* foundation = nullptr;
    static inline RecordingPhysics* physics = nullptr;
    static inline PxErrorCallback* errors = nullptr;

    static PxFoundation* CreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
    {
        Calls().push_back("createFoundation " + std::to_string(version));
        // Stored before the failure switch is tested, so the callback is known even when creation
        // fails.
        errors = &errorCallback;
        if (failFoundation)
            return nullptr;
        // Made once and shared by every later start-up in the process, so it keeps the allocator
        // reference of the first call.
        static RecordingFoundation* made = nullptr;
        if (made == nullptr)
            made = new RecordingFoundation(allocator);
        foundation = made;
        return made;
    }
    static PxPhysics* CreatePhysics(PxU32 version, PxFoundation& f, const PxTolerancesScale& scale, bool track, PxProfileZoneManager* zones)
    {
        // The scale is cut to whole numbers for the text, giving for example "1/1000/10". The
        // suffixes appear only when tracking is on or a profile zone manager is passed, so their
        // absence is checked too.
        Calls().push_back("createBasePhysics " + std::to_string(version) + " " + std::to_string(int(scale.length)) + "/" + std::to_string(int(scale.mass)) +
                          "/" + std::to_string(int(scale.speed)) + (track ? " tracked" : "") + (zones != nullptr ? " zones" : ""));
        if (failPhysics)
            return nullptr;
        static RecordingPhysics* made = nullptr;
        if (made == nullptr)
            made = new RecordingPhysics(f);
        physics = made;
        return made;
    }
    static void RegisterHeightFields(PxPhysics&) { Calls().push_back("registerHeightFields"); }
    static bool InitExtensions(PxPhysics&)
    {
        Calls().push_back("initExtensions");
        // Reports failure on purpose: the order test expects one logged message and start-up to go
        // on to cooking.
        return false;
    }
    static void CloseExtensions() { Calls().push_back("closeExtensions"); }
    static PxCooking* CreateCooking(PxU32 version, PxFoundation&, const PxCookingParams&)
    {
        Calls().push_back("createCooking " + std::to_string(version));
        return nullptr;
    }
};

// The initialiser is positional, so the entries must follow the member order of
// PxKitCreateFunctions.
const PxKitCreateFunctions kRecordingKit = {RecordingKit::CreateFoundation, RecordingKit::CreatePhysics, RecordingKit::RegisterHeightFields,
    RecordingKit::InitExtensions, RecordingKit::CloseExtensions, RecordingKit::CreateCooking};

class PhysicsStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        RecordingKit::failFoundation = false;
        RecordingKit::failPhysics = false;
        SetPxKitCreateFunctionsForTests(&kRecordingKit);
    }
    void TearDown() override
    {
        // Runs while the recorders are still installed. Some tests have cleaned up already by
        // then, so cleanup has to tolerate a second call.
        CleanupPhysicsClass();
        SetPxKitCreateFunctionsForTests(nullptr);
    }
};

TEST_F(PhysicsStartup, StepsRunInOrderWithTheKitVersion)
{
    PhysicsLogCapture log;
    InitializePhysicsClass();
    const std::string version = std::to_string(kPxKitVersion);
    // The error level 0xFFFFFF7D is every bit except 0x02 and 0x80, the kit's codes for debug and
    // performance warnings. The last entry shows that a null cooking object does not stop the
    // scene from being requested.
    const std::vector<std::string> expected = {
        "createFoundation " + version,
        "setErrorLevel " + std::to_string(0xFFFFFF7Du),
        "createBasePhysics " + version + " 1/1000/10",
        "registerHeightFields",
        "initExtensions",
        "createCooking " + version,
        "createScene flags " + std::to_string(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM),
    };
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(log.Count(kInitExtensionsFailedMessage), 1);
    EXPECT_EQ(GetPxPhysics(), RecordingKit::physics);
    EXPECT_NE(GetPhysicsRaycastModule(), nullptr);
    // Emptied so that the comparison below sees the shutdown calls alone.
    Calls().clear();
    CleanupPhysicsClass();
    EXPECT_EQ(GetPxPhysics(), nullptr);
    EXPECT_EQ(GetPhysicsRaycastModule(), nullptr);
    // Shutdown runs in reverse: extensions, physics, then the foundation they were built on. No
    // scene or cooking release is listed, as the recorders returned null for both.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"closeExtensions", "physics.release", "foundation.release"}));
}

// Each case lists the exact calls expected. When the foundation fails there is nothing to release;
// when physics fails, the foundation made just before must be released again.
TEST_F(PhysicsStartup, FailedCreationSkipsTheLaterStepsAndLeavesEveryPointerNull)
{
    struct Case
    {
        bool failFoundation;
        bool failPhysics;
        std::vector<std::string> calls;
    };
    const std::string version = std::to_string(kPxKitVersion);
    const Case cases[] = {
        {true, false, {"createFoundation " + version}},
        {false, true, {"createFoundation " + version, "setErrorLevel " + std::to_string(0xFFFFFF7Du), "createBasePhysics " + version + " 1/1000/10", "foundation.release"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        RecordingKit::failFoundation = c.failFoundation;
        RecordingKit::failPhysics = c.failPhysics;
        PhysicsLogCapture log;
        InitializePhysicsClass();
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(log.Count(kCouldNotLoadPhysicsMessage), 1);
        EXPECT_EQ(GetPxPhysics(), nullptr);
        EXPECT_EQ(GetPxCooking(), nullptr);
        EXPECT_EQ(GetDefaultPxScene(), nullptr);
        // Nothing of the module fails later without the kit.
        PhysicsManager manager(kMemBaseObject);
        // A step of 0.02 passes the check for positive time, so it is the test for a missing kit
        // that makes Simulate return.
        manager.Simulate(0.02f);
        manager.SetGravity(Vector3f(0, 1, 0));
        // Returns the module to its unstarted state before the next case.
        CleanupPhysicsClass();
    }
}

TEST_F(PhysicsStartup, RecreateSceneIfEmptyIsRegisteredOnce)
{
    FixedCallbackList<>& list = GetEngineEventCallbacks().didUnloadSceneObjects;
    InitializePhysicsClass();
    // Taken after the first start-up and compared after the second, so other callbacks in the list
    // do not affect the result.
    const uint32_t registered = list.GetCount();
    EXPECT_TRUE(list.IsRegistered(PhysicsManager::RecreateSceneIfEmpty));
    CleanupPhysicsClass();
    InitializePhysicsClass();
    EXPECT_EQ(list.GetCount(), registered);
}

TEST_F(PhysicsStartup, KitMessagesAreFilteredPrefixedAndCut)
{
    InitializePhysicsClass();
    PxErrorCallback* errors = RecordingKit::errors;
    ASSERT_NE(errors, nullptr);
    PhysicsManager manager(kMemBaseObject);
    // The manager is in its slot while messages are reported, and its SetReportPhysXErrors setting
    // silences them at the end of the test.
    SetManagerByIndex(kManagerPhysicsManager, &manager);
    {
        PhysicsLogCapture log;
        errors->reportError(PxErrorCode::eDEBUG_WARNING, "warning", "kit.cpp", 3);
        errors->reportError(PxErrorCode::ePERF_WARNING, "slow", "kit.cpp", 3);
        EXPECT_TRUE(log.lines.empty());
        errors->reportError(PxErrorCode::eDEBUG_INFO, "info", "kit.cpp", 3);
        // One info message produces two lines: the prefixed text in log mode, followed by a line
        // in error mode.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], "[Physics.PhysX] info");
        EXPECT_EQ(log.modes[0] & kLogModeLog, unsigned(kLogModeLog));
        EXPECT_EQ(log.modes[1] & kLogModeError, unsigned(kLogModeError));
        // Clears the lines but not the modes, so from here on the two vectors no longer match by
        // index.
        log.lines.clear();
        // 20000 characters go in and a line of 10239 comes out, counted after the capture has
        // removed a trailing newline.
        errors->reportError(PxErrorCode::eINVALID_PARAMETER, std::string(20000, 'x').c_str(), "kit.cpp", 3);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].size(), 10239u);
        log.lines.clear();
        manager.SetReportPhysXErrors(false);
        errors->reportError(PxErrorCode::eINVALID_OPERATION, "quiet", "kit.cpp", 3);
        EXPECT_TRUE(log.lines.empty());
    }
    // The manager is a local of this test, so the slot must be emptied before it goes out of scope
    // and TearDown runs.
    SetManagerByIndex(kManagerPhysicsManager, nullptr);
}
}
