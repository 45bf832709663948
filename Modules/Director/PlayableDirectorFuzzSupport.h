// The director's stored form as fuzz input, shared by the fuzz entry, its seed test and the
// conversion tests. Byte 0 chooses the form: 0 streamed, 1 through the class's own type tree,
// 2 and 3 the layouts of versions 1 and 2 (read through those versions' trees); the rest is the
// object's bytes. The read director is then checked and its tables queried; nothing may crash or
// read past the input.
#pragma once

#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <vector>

namespace PlayableDirectorFuzz
{
    struct OldSceneReferences
    {
        PPtr<Object> asset;
        dynamic_array<PPtr<Object>> sceneReferences{kMemTempAlloc};
        static const char* GetTypeString() { return "DirectorSceneReferences"; }
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(asset, "asset");
            transfer.Transfer(sceneReferences, "sceneReferences");
        }
    };

    // Versions 1 and 2: no bindings table, the scene references per asset; version 1 names the
    // wrap mode m_ExtrapolationMode.
    struct DirectorOld
    {
        int version = 2;
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        PPtr<Object> asset;
        int32_t initialState = 1;
        int32_t wrapMode = 2;
        int32_t updateMode = 1;
        double initialTime = 0.25;
        dynamic_array<OldSceneReferences> sceneReferences{kMemTempAlloc};
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.Transfer(asset, "m_PlayableAsset");
            transfer.Transfer(initialState, "m_InitialState");
            transfer.Transfer(wrapMode, version == 1 ? "m_ExtrapolationMode" : "m_WrapMode");
            transfer.Transfer(updateMode, "m_DirectorUpdateMode");
            transfer.Transfer(initialTime, "m_InitialTime");
            transfer.Transfer(sceneReferences, "m_SceneReferences");
        }
    };

    inline void Exercise(PlayableDirector& director)
    {
        director.CheckConsistency();
        const ExposedReferenceTable& references = director.GetExposedReferences();
        for (size_t i = 0; i < references.GetCount(); ++i)
        {
            bool found = false;
            director.GetReferenceValue(references.GetReference(i).nameID, found);
        }
        for (const DirectorGenericBinding& binding : director.GetSceneBindings())
            (void)binding.value.GetInstanceID();
        director.GetTime();
        director.GetDuration();
        director.GetPlayState();
    }

    inline void ReadInput(const uint8_t* data, size_t size)
    {
        if (size < 1 || data[0] > 3)
            return;
        EnsureEngineClassesNumbered();
        Object* object = ProduceObject(&kTypeRecordPlayableDirector, &kTypeRecordPlayableDirector, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return;
        PlayableDirector& director = *static_cast<PlayableDirector*>(object);
        const std::vector<uint8_t> bytes(data + 1, data + size);
        if (data[0] == 0)
            ReadWithStreamTransfer(director, bytes);
        else
        {
            TypeTree tree(kMemTypeTree);
            if (data[0] == 1)
            {
                TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
                build.AddNode("Base", "PlayableDirector", nullptr, 0);
                director.VirtualTransfer(build);
                build.EndNode();
            }
            else
            {
                DirectorOld old;
                old.version = data[0] == 2 ? 1 : 2;
                WriteStoredLayout(old, "PlayableDirector", tree);
            }
            ReadWithTypeTree(director, tree, bytes);
        }
        Exercise(director);
        DeleteObject(object);
    }
}
