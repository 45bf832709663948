// Messages: numbering of the identifiers, conflict reports, handler inheritance and delivery.
#include "Runtime/Objects/MessageHandlers.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Sender tags that are never registered by name.
    TypeRecord s_SpriteTilingTag;
    // The tag records are used for their addresses alone, as distinct parameter types in
    // kProgramMessages; nothing in these tests reads their contents.
    TypeRecord s_ControllerHitTag;
    TypeRecord s_TilemapChangeTag;
    // Shared by two rows, ids 69 and 70, so two different messages may name the same parameter
    // type without a conflict report.
    TypeRecord s_TilemapTileTag;

    // One expected message: the four definition fields build a MessageIdentifier, and expectedID
    // is what the numbering must then give it.
    struct MessageRow
    {
        // Equals the row's own index in kProgramMessages, so a new message in the middle shifts
        // the expected id of every row after it.
        int32_t expectedID;
        const char* name;
        // Bit 8 decides the order as well: it is set in rows 0 to 10 and clear in all later rows,
        // and within each of the two groups the names run in byte order. That is why OnTriggerStay
        // (9) has id 9 while OnTriggerStay2D (1) has id 68, and why the names with a lower-case k
        // come last.
        uint32_t options;
        // Null for a message without a parameter.
        const TypeRecord* parameterType;
        // Set just in rows whose parameterType is kTypeRecordInt; null elsewhere, including the
        // plain int messages OnAnimatorIK and OnLevelWasLoaded.
        const char* scriptParameterClass;
    };

    // The program's messages in message id order.
    const MessageRow kProgramMessages[] = {
        {0, "OnAnimatorIK", 13, &kTypeRecordInt, nullptr},
        {1, "OnAnimatorMove", 13, nullptr, nullptr},
        {2, "OnCollisionEnter", 9, &kTypeRecordCollision, nullptr},
        {3, "OnCollisionEnter2D", 9, &kTypeRecordCollision2D, nullptr},
        {4, "OnCollisionExit", 9, &kTypeRecordCollision, nullptr},
        {5, "OnCollisionExit2D", 9, &kTypeRecordCollision2D, nullptr},
        {6, "OnCollisionStay", 9, &kTypeRecordCollision, nullptr},
        {7, "OnCollisionStay2D", 9, &kTypeRecordCollision2D, nullptr},
        {8, "OnDidVelocityChange", 12, &kTypeRecordVector3f, nullptr},
        {9, "OnTriggerStay", 9, &kTypeRecordCollider, nullptr},
        {10, "OnWillRenderObject", 13, nullptr, nullptr},
        {11, "ForceRecreateCollider", 0, nullptr, nullptr},
        {12, "OnAnimatorMoveBuiltin", 0, &kTypeRecordRootMotionData, nullptr},
        {13, "OnApplicationFocus", 1, &kTypeRecordBool, nullptr},
        {14, "OnApplicationPause", 1, &kTypeRecordBool, nullptr},
        {15, "OnApplicationQuit", 1, nullptr, nullptr},
        {16, "OnBecameInvisible", 1, nullptr, nullptr},
        {17, "OnBecameVisible", 1, nullptr, nullptr},
        {18, "OnBeforeTransformParentChanged", 1, nullptr, nullptr},
        {19, "OnCanvasGroupChanged", 1, nullptr, nullptr},
        {20, "OnCanvasHierarchyChanged", 1, nullptr, nullptr},
        {21, "OnCompositeColliderAdded", 0, &kTypeRecordCompositeCollider2D, nullptr},
        {22, "OnCompositeColliderRemoved", 0, &kTypeRecordCompositeCollider2D, nullptr},
        {23, "OnConnectedToServer", 1, nullptr, nullptr},
        {24, "OnControllerColliderHit", 1, &s_ControllerHitTag, nullptr},
        {25, "OnCullSceneChanged", 0, nullptr, nullptr},
        {26, "OnDidAddComponent", 0, &kTypeRecordComponent, nullptr},
        {27, "OnDidDeleteMotion", 0, nullptr, nullptr},
        {28, "OnDidModifyAnimatorController", 0, nullptr, nullptr},
        {29, "OnDidModifyAvatar", 0, nullptr, nullptr},
        {30, "OnDidModifyMesh", 0, nullptr, nullptr},
        {31, "OnDidModifyMeshBounds", 0, nullptr, nullptr},
        {32, "OnDidModifyMeshDelete", 0, &kTypeRecordMesh, nullptr},
        {33, "OnDidModifyMotion", 0, nullptr, nullptr},
        {34, "OnDidModifyOverrideClip", 0, nullptr, nullptr},
        {35, "OnDidRemoveComponent", 0, &kTypeRecordComponent, nullptr},
        {36, "OnDisconnectedFromMasterServer", 1, &kTypeRecordInt, "NetworkDisconnection"},
        {37, "OnDisconnectedFromServer", 1, &kTypeRecordInt, "NetworkDisconnection"},
        {38, "OnFailedToConnect", 1, &kTypeRecordInt, "NetworkConnectionError"},
        {39, "OnFailedToConnectToMasterServer", 1, &kTypeRecordInt, "NetworkConnectionError"},
        {40, "OnGridDimensionsChanged", 0, nullptr, nullptr},
        {41, "OnJointBreak", 1, &kTypeRecordFloat, nullptr},
        {42, "OnJointBreak2D", 1, &kTypeRecordJoint2D, nullptr},
        {43, "OnLayersChanged", 0, nullptr, nullptr},
        {44, "OnLevelWasLoaded", 1, &kTypeRecordInt, nullptr},
        {45, "OnMasterServerEvent", 1, &kTypeRecordInt, "MasterServerEvent"},
        {46, "OnMeshFilterChanged", 0, nullptr, nullptr},
        {47, "OnParticleCollision", 1, &kTypeRecordGameObject, nullptr},
        {48, "OnParticleSystemStopped", 1, nullptr, nullptr},
        {49, "OnParticleTrigger", 1, nullptr, nullptr},
        {50, "OnPlayerConnected", 1, &kTypeRecordInt, "NetworkPlayer"},
        {51, "OnPlayerDisconnected", 1, &kTypeRecordInt, "NetworkPlayer"},
        {52, "OnPostRender", 5, nullptr, nullptr},
        {53, "OnPreCull", 5, nullptr, nullptr},
        {54, "OnPreRender", 5, nullptr, nullptr},
        {55, "OnRectTransformDimensionsChange", 1, nullptr, nullptr},
        {56, "OnRectTransformRemoved", 1, nullptr, nullptr},
        {57, "OnServerInitialized", 1, &kTypeRecordInt, "NetworkPlayer"},
        {58, "OnSetPolygon2D", 0, &kTypeRecordPolygon2D, nullptr},
        {59, "OnSpriteTilingPropertyChange", 0, &s_SpriteTilingTag, nullptr},
        {60, "OnTerrainChanged", 1, &kTypeRecordInt, "TerrainChangedFlags"},
        {61, "OnTilemapChanged", 0, &s_TilemapChangeTag, nullptr},
        {62, "OnTransformChildrenChanged", 1, nullptr, nullptr},
        {63, "OnTransformParentChanged", 1, nullptr, nullptr},
        {64, "OnTriggerEnter", 1, &kTypeRecordCollider, nullptr},
        {65, "OnTriggerEnter2D", 1, &kTypeRecordCollider2D, nullptr},
        {66, "OnTriggerExit", 1, &kTypeRecordCollider, nullptr},
        {67, "OnTriggerExit2D", 1, &kTypeRecordCollider2D, nullptr},
        {68, "OnTriggerStay2D", 1, &kTypeRecordCollider2D, nullptr},
        {69, "kOnTilemapTileChanged", 0, &s_TilemapTileTag, nullptr},
        {70, "kOnTilemapTilePreChange", 0, &s_TilemapTileTag, nullptr},
    };
    // 71 rows, ids 0 to 70.
    constexpr size_t kProgramMessageCount = sizeof(kProgramMessages) / sizeof(kProgramMessages[0]);

    // An object whose class is whatever record the test gives it.
    class ClassedObject : public Object
    {
    public:
        // The caching call sits in the body because m_Type is set by then and a virtual GetType
        // call reaches this class; neither holds while the Object constructor runs. The tests
        // create these objects after the fixture has assigned the runtime type indices.
        explicit ClassedObject(const TypeRecord* type) : Object(kMemBaseObject), m_Type(type) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return m_Type; }

    private:
        // Borrowed: the record must outlive the object. The tests declare the fixture first, so
        // its records are destroyed after the objects that point to them.
        const TypeRecord* m_Type;
    };

    // A small class tree in a registry of its own with a handler table over two messages.
    struct MessageFixture
    {
        // Members are destroyed in reverse order, so the table goes before the list, identifiers,
        // records and registry it was set up with.
        TypeRegistry registry;
        TypeRecord object, component, transform, rectTransform, meshFilter, behaviour, script, mesh;
        // The one fixture message with a parameter type, which the tests of matching and
        // mismatched handler parameters rely on.
        MessageIdentifier onDidAddComponent{"OnDidAddComponent", 0, &component, nullptr, false};
        // The one fixture message flagged for scripts, so the one the script fallback may take.
        MessageIdentifier onBecameVisible{"OnBecameVisible", MessageIdentifier::kSendToScripts, nullptr, nullptr, false};
        // Neither a parameter nor the script flag: handlers register for it with a null type, and
        // the script fallback must leave it alone.
        MessageIdentifier forceRecreate{"ForceRecreateCollider", 0, nullptr, nullptr, false};
        // A list private to the fixture, separate from the one GetMessageIdentifierList returns,
        // so the ids here do not depend on the program's messages.
        MessageIdentifierList list;
        MessageHandlers table;

        MessageFixture()
        {
            struct Row
            {
                // Not const, unlike base: this is the record handed over for registration, while
                // the base is just referred to.
                TypeRecord* record;
                const TypeRecord* base;
                const char* name;
                int32_t id;
            };
            // Each base stands before the records derived from it, so a Register call names a base
            // that is already registered. The persistent ids are not in tree order; the table is
            // queried by runtimeTypeIndex instead.
            const Row kRows[] = {
                {&object, nullptr, "Object", 0}, {&component, &object, "Component", 2}, {&transform, &component, "Transform", 4},
                {&rectTransform, &transform, "RectTransform", 224}, {&meshFilter, &component, "MeshFilter", 33},
                {&behaviour, &component, "Behaviour", 8}, {&script, &behaviour, "MonoBehaviour", 114}, {&mesh, &object, "Mesh", 43},
            };
            for (const Row& row : kRows)
            {
                // The empty braces clear the descriptor fields that are not set below.
                TypeRegistrationDesc desc = {};
                desc.init.base = row.base;
                desc.init.className = row.name;
                desc.init.persistentTypeID = row.id;
                desc.type = row.record;
                registry.Register(desc);
            }
            // Runs once the whole tree is registered, and before the table is initialised or an
            // object caches its index.
            registry.AssignRuntimeTypeIndices();
            list.push_back(&onDidAddComponent);
            list.push_back(&onBecameVisible);
            list.push_back(&forceRecreate);
            // The table gets the root class, the registry and the list by address. Each test then
            // registers its handlers, calls BuildMessageHandlerTable, and reads a messageID only
            // after that.
            table.Initialize(&object, &registry, &list);
        }
    };

    // Shared by all the handlers below and kept between tests, so a test clears it before its
    // first send.
    std::vector<std::string> s_Deliveries;

    // Each handler writes its own label and the message id, as in "transform:2" for id 2, so the
    // log shows which function ran, for which message and in what order.
    void TransformHandler(Object*, int messageID, MessageData*) { s_Deliveries.push_back("transform:" + std::to_string(messageID)); }
    void MeshFilterHandler(Object*, int messageID, MessageData*) { s_Deliveries.push_back("meshfilter:" + std::to_string(messageID)); }
    void ScriptFallback(Object*, int messageID, MessageData*) { s_Deliveries.push_back("script:" + std::to_string(messageID)); }
    // Accepts just a non-null record with a null type and zero data, so a true result from
    // WillHandleMessage also proves what the check was given.
    bool ScriptCheck(Object*, int, MessageData* data) { return data != nullptr && data->type == nullptr && data->data == 0; }
}

TEST(MessageIdentifiers, ProgramMessagesGetTheirDocumentedIds)
{
    std::vector<MessageIdentifier> identifiers;
    identifiers.reserve(kProgramMessageCount);
    MessageIdentifierList list;
    // Registered in reverse: the ids come from the sort, not from registration order.
    for (size_t i = kProgramMessageCount; i-- > 0;)
    {
        // The condition i-- > 0 tests before it decrements, so the body sees 70 down to 0 and the
        // unsigned index never wraps inside it.
        const MessageRow& row = kProgramMessages[i];
        identifiers.emplace_back(row.name, row.options, row.parameterType, row.scriptParameterClass, false);
    }
    // Pointers are taken only after the vector has stopped growing, since a reallocation would
    // leave the list with dangling ones.
    for (MessageIdentifier& identifier : identifiers)
        list.push_back(&identifier);
    LogTestCapture capture;
    // The result matches the number of rows with bit 8 in their options, ids 0 to 10.
    EXPECT_EQ(11, FinalizeMessageIdentifiers(list));
    EXPECT_TRUE(capture.listened.empty());
    for (size_t i = 0; i < kProgramMessageCount; ++i)
    {
        const MessageRow& row = kProgramMessages[i];
        // Undoes the reversed registration: row 0 was added last and sits at index 70, row 70 at
        // index 0.
        const MessageIdentifier& identifier = identifiers[kProgramMessageCount - 1 - i];
        EXPECT_EQ(row.expectedID, identifier.messageID) << row.name;
        // The list itself must be reordered, so that an id is also the index of its identifier.
        EXPECT_EQ(&identifier, list[row.expectedID]) << row.name;
    }
}

TEST(MessageIdentifiers, ConflictingDefinitionsAreReportedOneByOne)
{
    struct Case
    {
        const char* label;
        uint32_t options;
        const TypeRecord* parameterType;
        const char* scriptParameterClass;
        // The exact reports in order; empty when the two definitions agree.
        std::vector<std::string> expected;
    };
    const std::string kParameter = "There are conflicting definitions of the message: OnJointBreak. The parameter of one message has to be the same across all definitions of that message.\n";
    const std::string kOptions = "There are conflicting options of the message: OnJointBreak\n";
    // Each case is compared with the fixed first definition: options 1, a float parameter, no
    // script class. Type and script class are checked separately but report the same text, so "all
    // three" (8 against 1, bool against float, "NetworkPlayer" against null) expects the parameter
    // report twice and then the options report once.
    const Case kCases[] = {
        {"same", 1, &kTypeRecordFloat, nullptr, {}},
        {"parameter type", 1, &kTypeRecordInt, nullptr, {kParameter}},
        {"script class", 1, &kTypeRecordFloat, "NetworkPlayer", {kParameter}},
        {"options", 0, &kTypeRecordFloat, nullptr, {kOptions}},
        {"all three", 8, &kTypeRecordBool, "NetworkPlayer", {kParameter, kParameter, kOptions}},
    };
    for (const Case& entry : kCases)
    {
        SCOPED_TRACE(entry.label);
        MessageIdentifier first("OnJointBreak", 1, &kTypeRecordFloat, nullptr, false);
        MessageIdentifier second("OnJointBreak", entry.options, entry.parameterType, entry.scriptParameterClass, false);
        MessageIdentifierList list;
        list.push_back(&first);
        list.push_back(&second);
        // A new capture for each case, made before the numbering, keeps the reports of one case
        // out of the next.
        LogTestCapture capture;
        FinalizeMessageIdentifiers(list);
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(call.text);
        EXPECT_EQ(entry.expected, texts);
        // Holds for the "same" case too: identifiers with equal names are not merged, and each
        // keeps an id of its own.
        EXPECT_NE(first.messageID, second.messageID);
    }
}

TEST(MessageHandlers, DerivedClassInheritsBaseHandler)
{
    MessageFixture fixture;
    // The last argument is the handler's parameter type; it matches the message's, so the build
    // accepts the handler.
    fixture.table.RegisterMessageHandler(&fixture.transform, fixture.onDidAddComponent, TransformHandler, &fixture.component);
    fixture.table.BuildMessageHandlerTable();
    ClassedObject transform(&fixture.transform);
    ClassedObject rectTransform(&fixture.rectTransform);
    ClassedObject meshFilter(&fixture.meshFilter);
    s_Deliveries.clear();
    MessageData data = {&fixture.component, 0, 0};
    SendMessageToReceiver(fixture.table, &transform, fixture.onDidAddComponent, &data);
    SendMessageToReceiver(fixture.table, &rectTransform, fixture.onDidAddComponent, &data);
    // MeshFilter derives from Component beside Transform, not below it, so this send must add
    // nothing to the log.
    SendMessageToReceiver(fixture.table, &meshFilter, fixture.onDidAddComponent, &data);
    std::string id = std::to_string(fixture.onDidAddComponent.messageID);
    EXPECT_EQ((std::vector<std::string>{"transform:" + id, "transform:" + id}), s_Deliveries);
}

TEST(MessageHandlers, NearestAncestorHandlerWins)
{
    MessageFixture fixture;
    // MeshFilterHandler stands on Component here merely to give a label that differs from
    // TransformHandler's.
    fixture.table.RegisterMessageHandler(&fixture.component, fixture.forceRecreate, MeshFilterHandler, nullptr);
    fixture.table.RegisterMessageHandler(&fixture.transform, fixture.forceRecreate, TransformHandler, nullptr);
    fixture.table.BuildMessageHandlerTable();
    ClassedObject rectTransform(&fixture.rectTransform);
    ClassedObject behaviour(&fixture.behaviour);
    s_Deliveries.clear();
    // RectTransform has both handlers above it: Transform one step up, Component two. The nearer
    // one must win, and must run alone.
    SendMessageToReceiver(fixture.table, &rectTransform, fixture.forceRecreate, nullptr);
    // Behaviour has just Component's handler above it, which shows that the Transform registration
    // did not replace it.
    SendMessageToReceiver(fixture.table, &behaviour, fixture.forceRecreate, nullptr);
    std::string id = std::to_string(fixture.forceRecreate.messageID);
    EXPECT_EQ((std::vector<std::string>{"transform:" + id, "meshfilter:" + id}), s_Deliveries);
}

TEST(MessageHandlers, HandlerWithOtherParameterTypeIsReportedAndGetsNothing)
{
    MessageFixture fixture;
    // The handler declares Mesh where the message carries Component, and the registration call
    // itself is not where the report is expected.
    fixture.table.RegisterMessageHandler(&fixture.meshFilter, fixture.onDidAddComponent, MeshFilterHandler, &fixture.mesh);
    LogTestCapture capture;
    fixture.table.BuildMessageHandlerTable();
    // ASSERT rather than EXPECT, because the next check reads element 0.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("The message: OnDidAddComponent in the class with type index: " + std::to_string(fixture.meshFilter.runtimeTypeIndex)
            + " uses a parameter type that is different from the message's parameter type: Mesh != Component.\n",
        capture.listened[0].text);
    ClassedObject meshFilter(&fixture.meshFilter);
    s_Deliveries.clear();
    // Null data is enough here, since no handler may run.
    SendMessageToReceiver(fixture.table, &meshFilter, fixture.onDidAddComponent, nullptr);
    EXPECT_TRUE(s_Deliveries.empty());
    // The rejected handler must leave no trace in the table, so the class also does not claim to
    // handle the message.
    EXPECT_FALSE(fixture.table.HasMessageBit(fixture.meshFilter.runtimeTypeIndex, fixture.onDidAddComponent.messageID));
}

TEST(MessageHandlers, MessageWithoutHandlerOrFallbackDoesNothing)
{
    MessageFixture fixture;
    // Building with no registrations at all must work.
    fixture.table.BuildMessageHandlerTable();
    ClassedObject meshFilter(&fixture.meshFilter);
    s_Deliveries.clear();
    // The message is flagged for scripts, but the receiver is not a script and no fallback is
    // registered.
    SendMessageToReceiver(fixture.table, &meshFilter, fixture.onBecameVisible, nullptr);
    EXPECT_TRUE(s_Deliveries.empty());
    EXPECT_FALSE(WillHandleMessage(fixture.table, &meshFilter, fixture.onBecameVisible));
}

TEST(MessageHandlers, ScriptFallbackTakesOnlyMessagesForScripts)
{
    MessageFixture fixture;
    // The fallback covers a class rather than one message: the first function receives deliveries,
    // the second answers WillHandleMessage.
    fixture.table.RegisterScriptMessageFallback(&fixture.script, ScriptFallback, ScriptCheck);
    fixture.table.BuildMessageHandlerTable();
    ClassedObject script(&fixture.script);
    s_Deliveries.clear();
    SendMessageToReceiver(fixture.table, &script, fixture.onBecameVisible, nullptr);
    SendMessageToReceiver(fixture.table, &script, fixture.forceRecreate, nullptr);
    EXPECT_EQ((std::vector<std::string>{"script:" + std::to_string(fixture.onBecameVisible.messageID)}), s_Deliveries);
    // The check sees an all-zero message record.
    EXPECT_TRUE(WillHandleMessage(fixture.table, &script, fixture.onBecameVisible));
    // ScriptCheck would accept the same record again, so the false comes from the missing script
    // flag.
    EXPECT_FALSE(WillHandleMessage(fixture.table, &script, fixture.forceRecreate));
}

TEST(MessageHandlers, ClearEmptiesTheTable)
{
    MessageFixture fixture;
    fixture.table.RegisterMessageHandler(&fixture.transform, fixture.forceRecreate, TransformHandler, nullptr);
    fixture.table.BuildMessageHandlerTable();
    // Checked first so that the false after clearing is known to come from the clearing.
    EXPECT_TRUE(fixture.table.HasMessageBit(fixture.transform.runtimeTypeIndex, fixture.forceRecreate.messageID));
    fixture.table.ClearMessageHandlers();
    // A query on the cleared table must answer false, even for an index that was filled before.
    EXPECT_FALSE(fixture.table.HasMessageBit(fixture.transform.runtimeTypeIndex, fixture.forceRecreate.messageID));
    EXPECT_EQ(nullptr, fixture.table.GetClassEntry(fixture.transform.runtimeTypeIndex));
}

// Leaves out the last constructor argument, which the other identifiers here pass as false while
// being added to their lists by hand.
static MessageIdentifier s_RegisteredAtStartUp("OnStartUpTestMessage", MessageIdentifier::kSendToScripts);

TEST(MessageIdentifiers, StaticIdentifiersEnterTheListWhenRuntimeInitialisersRun)
{
    // Nothing in this test runs the initialisers, so it depends on the test program having done so
    // at start-up.
    MessageIdentifierList* list = GetMessageIdentifierList();
    ASSERT_NE(nullptr, list);
    bool found = false;
    // Compares addresses, not names, so another identifier with the same text would not count.
    for (MessageIdentifier* identifier : *list)
        found = found || identifier == &s_RegisteredAtStartUp;
    EXPECT_TRUE(found);
    EXPECT_NE(nullptr, GetMessageHandlers());
}
