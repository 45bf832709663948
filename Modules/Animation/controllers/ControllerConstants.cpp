// The conversion of the leaf ids of states stored before version 3.
#include "Modules/Animation/controllers/ControllerConstants.h"

// Replaces the clip ids in the blend tree nodes with clip indices, in place. Each node's id is
// searched for in the id arrays of the leaves; a hit at position i becomes m_IndexOffset + i, and
// an id found nowhere stays as it was. The field holds an id before and an index after, so a
// second run would take indices for ids.
void StateConstant::ApplyStoredLeafInfo(const ControllerConstantDetail::StoredLeafInfo& stored)
{
    const ControllerConstantDetail::LeafInfoConstant* leaves = stored.m_Leaves.Get();
    if (leaves == nullptr || stored.m_Count == 0 || m_BlendTreeConstantArray.IsNull())
        return;
    for (uint32_t tree = 0; tree < m_BlendTreeConstantCount; ++tree)
    {
        const BlendTreeConstant* blendTree = m_BlendTreeConstantArray[tree].Get();
        if (blendTree == nullptr || blendTree->m_NodeArray.IsNull())
            continue;
        for (uint32_t n = 0; n < blendTree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = blendTree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // Every comparison is with the stored id, so the last match wins.
            const uint32_t storedID = node->m_ClipID;
            for (uint32_t l = 0; l < stored.m_Count; ++l)
            {
                const ControllerConstantDetail::LeafInfoConstant& leaf = leaves[l];
                for (uint32_t i = 0; i < leaf.m_IDCount && !leaf.m_IDArray.IsNull(); ++i)
                {
                    // With ids {70, 90} and an m_IndexOffset of 4, a node that stores 90 gets 4 +
                    // 1 = 5.
                    if (leaf.m_IDArray[i] == storedID)
                        node->m_ClipID = leaf.m_IndexOffset + i;
                }
            }
        }
    }
}
