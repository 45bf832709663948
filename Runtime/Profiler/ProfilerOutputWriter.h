// An output of the profiler stream: writes the capture file header, its own control stream
// (thread and marker announcements, capture states) and the recording threads' blocks to a sink.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Profiler/ProfilerBlockWriter.h"

#include <atomic>

class ProfilerManager;
class ProfilerMarkerRegistry;
class ProfilerDispatcher;

class ProfilerOutputWriter : public ProfilerBlockWriter
{
public:
    ProfilerOutputWriter(MemLabel label, ProfilerManager* manager, ProfilerMarkerRegistry* markerRegistry, ProfilerDispatcher* dispatcher);
    // Pending blocks and an unsent control block go back to the dispatcher unwritten.
    ~ProfilerOutputWriter() override;

    ProfilerBlock* AcquireBlock(uint32_t size) override;
    void SubmitBlock(ProfilerBlock* block) override;
    // True only when every byte reached the sink.
    virtual bool WriteData(const void* data, uint32_t count) = 0;

    void SetEnabled(bool on, int32_t frameIndex);
    bool IsEnabled() const { return !IsDisabled(); }
    // True when the block was written at once; false when kept pending or refused.
    bool ProcessBlock(ProfilerBlock* block);
    bool FlushPending();
    void DropPending();
    void WritePreamble();
    void MarkPreambleSent();

    size_t GetPendingCount() const { return m_PendingBlocks.size(); }
    bool IsHeaderWritten() const { return m_HeaderWritten; }

protected:
    bool WriteHeaderIfNeeded();

private:
    void AnnounceThreads();
    void AnnounceMarkers();
    void RegisterMarkerCallback();
    static void OnMarkerCreated(void* userData, ProfilerMarker* marker);

    bool m_HeaderWritten;
    bool m_ThreadsAnnounced;
    bool m_MarkersListed;
    bool m_MarkerCallbackRegistered;
    dynamic_array<ProfilerMarker*> m_NewMarkers;
    std::atomic<int32_t> m_NewMarkersLock;
    dynamic_array<ProfilerBlock*> m_PendingBlocks;
    ProfilerManager* m_Manager;
    ProfilerMarkerRegistry* m_MarkerRegistry;
    ProfilerDispatcher* m_Dispatcher;
    MemLabel m_Label;
};
