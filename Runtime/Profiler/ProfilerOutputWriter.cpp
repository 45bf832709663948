// Outputs of the profiler stream: header, control stream and pending blocks.
#include "Runtime/Profiler/ProfilerOutputWriter.h"

#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerDispatcher.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerStreamFormat.h"
#include "Runtime/Profiler/ProfilerTime.h"
#include "Runtime/Threads/AtomicOps.h"

// Turns profiler blocks and the output's own announcements into one ordered byte sequence for
// WriteData. Recorded blocks come in through ProcessBlock and the output's control blocks through
// SubmitBlock; both try the header, then the pending queue, and write directly just when that
// queue is empty, so a failed write delays later blocks instead of letting them overtake.
// SetEnabled and ProcessBlock send the preamble: header, known threads, then markers. Markers
// created later arrive by callback on the creating thread and wait in m_NewMarkers, guarded by
// this spin lock, where 0 means free, until the next preamble.
static void LockSpin(std::atomic<int32_t>& lock)
{
    for (;;)
    {
        int32_t expected = 0;
        if (lock.compare_exchange_weak(expected, -15, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuPause();
    }
}

ProfilerOutputWriter::ProfilerOutputWriter(MemLabel label, ProfilerManager* manager, ProfilerMarkerRegistry* markerRegistry, ProfilerDispatcher* dispatcher)
    : m_HeaderWritten(false)
    , m_ThreadsAnnounced(false)
    , m_MarkersListed(false)
    , m_MarkerCallbackRegistered(false)
    , m_NewMarkers(label)
    , m_NewMarkersLock(0)
    , m_PendingBlocks(label)
    , m_Manager(manager)
    , m_MarkerRegistry(markerRegistry)
    , m_Dispatcher(dispatcher)
    , m_Label(label)
{
    // One thread at a time drives an output, under the dispatcher's outputs mutex.
    SetDisabled(true);
    SetNeedsLock(false);
}

ProfilerOutputWriter::~ProfilerOutputWriter()
{
    // Unregistering comes first, so that no callback can reach this object while it is torn down.
    if (m_MarkerCallbackRegistered && m_MarkerRegistry != nullptr)
        m_MarkerRegistry->RemoveMarkerCreatedCallback(OnMarkerCreated, this);
    DropPending();
    if (m_Block != nullptr)
    {
        m_Dispatcher->ReleaseBlock(m_Block);
        m_Block = nullptr;
    }
}

ProfilerBlock* ProfilerOutputWriter::AcquireBlock(uint32_t size)
{
    return m_Dispatcher->AcquireBlock(size);
}

bool ProfilerOutputWriter::WriteHeaderIfNeeded()
{
    if (m_HeaderWritten)
        return true;
    ProfilerFileHeader header;
    ProfilerTimeRatio ratio;
    header.magic = kProfilerFileMagic;
    header.firstByte = 1;
    header.secondByte = 0;
    header.reserved = 0;
    header.version = kProfilerFileVersion;
    header.timeRatioNumerator = ratio.numerator;
    header.timeRatioDenominator = ratio.denominator;
    header.mainThreadId = m_Manager != nullptr ? m_Manager->GetMainThreadIdForStream() : 0;
    // The flag is set just on success, so blocks wait in the queue until a later call gets the
    // header out.
    if (WriteData(&header, sizeof(header)))
        m_HeaderWritten = true;
    return m_HeaderWritten;
}

void ProfilerOutputWriter::SubmitBlock(ProfilerBlock* block)
{
    WriteHeaderIfNeeded();
    FlushPending();
    // The block's reference passes to this method: it is released after a direct write or handed
    // on to the queue.
    if (m_PendingBlocks.empty() && m_HeaderWritten && WriteData(block->data, block->used))
        m_Dispatcher->ReleaseBlock(block);
    else
        m_PendingBlocks.push_back(block);
}

bool ProfilerOutputWriter::FlushPending()
{
    if (!WriteHeaderIfNeeded())
        return false;
    size_t written = 0;
    while (written < m_PendingBlocks.size())
    {
        ProfilerBlock* block = m_PendingBlocks[written];
        // Stopping at the first failure keeps the order: with three pending and the third failing,
        // two are released and erased, one stays and the result is false.
        if (!WriteData(block->data, block->used))
            break;
        m_Dispatcher->ReleaseBlock(block);
        ++written;
    }
    if (written != 0)
        m_PendingBlocks.erase(m_PendingBlocks.begin(), m_PendingBlocks.begin() + written);
    return m_PendingBlocks.empty();
}

void ProfilerOutputWriter::DropPending()
{
    for (ProfilerBlock* block : m_PendingBlocks)
        m_Dispatcher->ReleaseBlock(block);
    m_PendingBlocks.clear();
}

void ProfilerOutputWriter::AnnounceThreads()
{
    if (m_ThreadsAnnounced || m_Manager == nullptr)
        return;
    m_ThreadsAnnounced = true;
    dynamic_array<ProfilerThreadInfo> infos(m_Label);
    m_Manager->GetThreadInfos(infos);
    for (const ProfilerThreadInfo& info : infos)
        WriteThreadInfo(info.threadId, info.flags, info.groupName.c_str(), uint32_t(info.groupName.size()),
            info.threadName.c_str(), uint32_t(info.threadName.size()));
}

void ProfilerOutputWriter::RegisterMarkerCallback()
{
    if (m_MarkerCallbackRegistered || m_MarkerRegistry == nullptr)
        return;
    m_MarkerRegistry->AddMarkerCreatedCallback(OnMarkerCreated, this);
    m_MarkerCallbackRegistered = true;
}

void ProfilerOutputWriter::OnMarkerCreated(void* userData, ProfilerMarker* marker)
{
    ProfilerOutputWriter* output = static_cast<ProfilerOutputWriter*>(userData);
    LockSpin(output->m_NewMarkersLock);
    output->m_NewMarkers.push_back(marker);
    output->m_NewMarkersLock.store(0, std::memory_order_release);
}

void ProfilerOutputWriter::AnnounceMarkers()
{
    if (m_MarkerRegistry == nullptr)
        return;
    dynamic_array<ProfilerMarker*> markers(m_Label);
    if (!m_MarkersListed)
    {
        // Registered before collecting, so a marker created between the two steps is caught by the
        // callback or by the list.
        RegisterMarkerCallback();
        m_MarkerRegistry->CollectMarkers(0, markers);
        m_MarkersListed = true;
    }
    else
    {
        LockSpin(m_NewMarkersLock);
        // Swapping takes the whole batch at once, so nothing is written to the sink while creating
        // threads spin on the lock.
        markers.swap(m_NewMarkers);
        m_NewMarkersLock.store(0, std::memory_order_release);
    }
    for (ProfilerMarker* marker : markers)
        WriteMarkerInfo(*marker);
}

void ProfilerOutputWriter::WritePreamble()
{
    WriteHeaderIfNeeded();
    AnnounceThreads();
    AnnounceMarkers();
}

void ProfilerOutputWriter::MarkPreambleSent()
{
    m_HeaderWritten = true;
    m_ThreadsAnnounced = true;
    m_MarkersListed = true;
    // Needed here because AnnounceMarkers registers the callback just while m_MarkersListed is
    // false; without it later markers would go unannounced.
    RegisterMarkerCallback();
}

void ProfilerOutputWriter::SetEnabled(bool on, int32_t frameIndex)
{
    if (IsEnabled() == on)
        return;
    if (!on)
    {
        // Disabled first, so ProcessBlock refuses new blocks; the queue then gets one last try,
        // and what is left is dropped before the closing state is written.
        SetDisabled(true);
        FlushPending();
        DropPending();
    }
    WritePreamble();
    WriteCaptureState(on ? 1 : 0, GetProfilerTime(), frameIndex);
    CloseBlockIfHasMessage();
    // Enabled last, so that the capture state is submitted ahead of the blocks ProcessBlock then
    // accepts.
    if (on)
        SetDisabled(false);
}

bool ProfilerOutputWriter::ProcessBlock(ProfilerBlock* block)
{
    FlushPending();
    if (IsDisabled())
        return false;
    WritePreamble();
    CloseBlockIfHasMessage();
    if (block == nullptr)
        return true;
    if (m_PendingBlocks.empty() && m_HeaderWritten && WriteData(block->data, block->used))
        return true;
    // The caller keeps its own reference, so the queue takes another, which FlushPending or
    // DropPending gives back.
    block->AddReference();
    m_PendingBlocks.push_back(block);
    return false;
}
