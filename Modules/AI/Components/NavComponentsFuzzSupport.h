// The navigation components' stored forms as fuzz input, shared by the fuzz entry and its seed
// test. Byte 0 chooses the form: 0 NavMeshAgent, 1 OffMeshLink, 2 NavMeshObstacle (streamed),
// 4 to 6 the same read through the class's own type tree, 8 an OffMeshLink of version 2, 9 and 10
// a NavMeshObstacle of versions 1 and 2 (read through those versions' trees); the rest is the
// object's bytes. The read component is then bounded and its shapes computed; nothing may crash
// or read past the input.
#pragma once

#include "Modules/AI/Carving/CarveTypes.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <vector>

namespace NavComponentsFuzz
{
    // The older stored layouts, as their versions wrote them.
    struct LinkVersion2
    {
        // The struct's defaults only fill the fields while the tree is built. The object's values
        // come from the fuzz input instead, so the order and widths of the transfers below matter
        // more than these numbers.
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        uint32_t navMeshLayer = 5;
        int32_t agentTypeID = 0;
        PPtr<Object> start, end;
        float cost = 2.5f;
        bool bidirectional = false, activated = true, autoUpdate = true;
        template<class T>
        void Transfer(T& transfer)
        {
            // The version goes in before the fields so that the tree written from this layout is
            // marked as version 2. The order of the transfers is the byte order, so moving one
            // changes which input bytes reach which field.
            transfer.SetVersion(2);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            // The enabled flag takes one byte, so the padding is part of the layout, and without
            // it the four-byte layer would be described at the wrong offset.
            transfer.Align();
            transfer.Transfer(navMeshLayer, "m_NavMeshLayer");
            transfer.Transfer(agentTypeID, "m_AgentTypeID");
            transfer.Transfer(start, "m_Start");
            transfer.Transfer(end, "m_End");
            transfer.Transfer(cost, "m_CostOverride");
            transfer.Transfer(bidirectional, "m_BiDirectional");
            transfer.Transfer(activated, "m_Activated");
            transfer.Transfer(autoUpdate, "m_AutoUpdatePositions");
        }
    };

    // One struct stands for both older obstacle layouts. Set the version before Transfer runs,
    // because it chooses the branch as well as the number stored.
    struct ObstacleOld
    {
        // Never transferred as a field. Any value other than 2 takes the radius and height branch,
        // yet is still the number passed to SetVersion.
        int version = 1;
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        int32_t shape = 1;
        Vector3f extents = Vector3f(0.5f, 0.5f, 0.5f);
        float moveThreshold = 0.1f;
        bool carve = true, carveOnlyStationary = true;
        Vector3f center = Vector3f(0, 0, 0);
        float timeToStationary = 0.5f;
        float radius = 0.3f, height = 2.0f;
        Vector3f size = Vector3f(1, 2, 3);
        // Read only outside version 2. When false, the radius and height drop out of the layout
        // entirely rather than being written as zero. ReadInput leaves it true.
        bool withRadiusAndHeight = true;
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            if (version == 2)
            {
                transfer.Transfer(shape, "m_Shape");
                transfer.Transfer(extents, "m_Extents");
                transfer.Transfer(moveThreshold, "m_MoveThreshold");
                transfer.Transfer(carve, "m_Carve");
                transfer.Transfer(carveOnlyStationary, "m_CarveOnlyStationary");
                // Two one-byte flags come before the centre here, while the other branch pads
                // after a single one.
                transfer.Align();
                transfer.Transfer(center, "m_Center");
                transfer.Transfer(timeToStationary, "m_TimeToStationary");
                transfer.Transfer(size, "m_Size");
            }
            else
            {
                if (withRadiusAndHeight)
                {
                    transfer.Transfer(radius, "m_Radius");
                    transfer.Transfer(height, "m_Height");
                }
                transfer.Transfer(moveThreshold, "m_MoveThreshold");
                transfer.Transfer(carve, "m_Carve");
                transfer.Align();
            }
        }
    };

    // Maps a form number to its class. For 4 to 6 the low two bits give the same class as 0 to 2:
    // 5 & 3 is 1, an OffMeshLink, and 6 & 3 is 2, a NavMeshObstacle.
    inline const TypeRecord* ClassOf(uint8_t selector)
    {
        // Must come before the table: 8 & 3 is 0 and would choose the agent, and 9 & 3 is 1 and
        // would choose the link.
        if (selector >= 8)
            return selector == 8 ? &kTypeRecordOffMeshLink : &kTypeRecordNavMeshObstacle;
        const TypeRecord* const kClasses[3] = {&kTypeRecordNavMeshAgent, &kTypeRecordOffMeshLink, &kTypeRecordNavMeshObstacle};
        // The remainder keeps the index inside the three entries even for 3 or 7, which ReadInput
        // turns away beforehand.
        return kClasses[(selector & 3) % 3];
    }

    // The last branch casts without a test, so a new class needs its own branch before it. Results
    // are thrown away, as the calls themselves are what is being tried.
    inline void Exercise(Object& object)
    {
        if (object.Is<NavMeshAgent>())
        {
            NavMeshAgent& agent = static_cast<NavMeshAgent&>(object);
            agent.CheckConsistency();
            // A copy, so bounding runs a second time on values CheckConsistency has already
            // bounded, without touching the object.
            NavMeshAgentValues values = agent.GetValues();
            NavMeshAgent::ApplyBounds(values);
        }
        else if (object.Is<NavMeshObstacle>())
        {
            NavMeshObstacle& obstacle = static_cast<NavMeshObstacle&>(object);
            obstacle.CheckConsistency();
            CarveShape shape;
            obstacle.FillCarveShape(shape);
            obstacle.HasMovedMoreThan(obstacle.GetMoveThreshold());
        }
        else
        {
            OffMeshLink& link = static_cast<OffMeshLink&>(object);
            link.EndpointsMoved();
            link.GetStartTransform();
            link.GetEndTransform();
        }
    }

    inline void ReadInput(const uint8_t* data, size_t size)
    {
        if (size < 1)
            return;
        EnsureEngineClassesNumbered();
        // Only the low four bits count, so 0x14 chooses form 4 just as 0x04 does.
        const uint8_t selector = data[0] & 15;
        if (selector == 3 || selector == 7 || selector > 10)
            return;
        const TypeRecord* type = ClassOf(selector);
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return;
        // An exactly sized copy without the selector byte. A one-byte input gives an empty vector,
        // and the read still runs on it.
        const std::vector<uint8_t> bytes(data + 1, data + size);
        if (selector >= 4)
        {
            TypeTree tree(kMemTypeTree);
            if (selector == 8)
            {
                LinkVersion2 old;
                // The old layout is written under the current class's name, so the tree describes
                // the same class with older fields.
                WriteStoredLayout(old, type->className, tree);
            }
            else if (selector >= 9)
            {
                ObstacleOld old;
                old.version = selector == 9 ? 1 : 2;
                WriteStoredLayout(old, type->className, tree);
            }
            else
            {
                // The object describes its own current layout. The fields must be transferred
                // between AddNode and EndNode to become children of the root node.
                TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
                build.AddNode("Base", type->className, nullptr, 0);
                object->VirtualTransfer(build);
                build.EndNode();
            }
            ReadWithTypeTree(*object, tree, bytes);
        }
        else
            ReadWithStreamTransfer(*object, bytes);
        // Runs whatever the outcome of the read, so partly read objects are exercised too.
        Exercise(*object);
        DeleteObject(object);
    }
}
