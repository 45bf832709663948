// The resource event listeners: per-kind lists in registration order, unregistration by swap
// with the last entry.
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Turns each callback into a line of text in a log shared by several listeners, so one comparison
// checks which listeners were called, with which handle and in what order. It overrides every
// callback, so an event delivered to the wrong list would show up as an unexpected line.
class RecordingListener : public VKResourceListener
{
public:
    RecordingListener(const char* name, std::vector<std::string>* log) : m_Name(name), m_Log(log) {}
    ~RecordingListener() = default;
    void OnDescriptorSetLayoutDestroyed(uint64_t layout) override { Note("layout", layout); }
    void OnBufferDestroyed(uint64_t buffer) override { Note("buffer", buffer); }
    void OnShaderBufferDestroyed(uint64_t buffer) override { Note("shader buffer", buffer); }
    void OnImageDestroyed(uint64_t image) override { Note("image", image); }
    void OnImageViewDestroyed(uint64_t view) override { Note("image view", view); }
    void OnRecycleCompleted() override { Note("recycle", 0); }
    void OnBufferViewDestroyed(uint64_t view) override { Note("buffer view", view); }

private:
    // The handle is printed in decimal, after the listener's name and the event's name.
    void Note(const char* event, uint64_t handle) { m_Log->push_back(m_Name + " " + event + " " + std::to_string(handle)); }
    std::string m_Name;
    std::vector<std::string>* m_Log;
};
}

TEST(VulkanResourceListeners, EachKindReachesItsListenersInOrder)
{
    VKResourceListeners listeners;
    std::vector<std::string> log;
    RecordingListener a("a", &log), b("b", &log);
    // Both listeners share only the buffer event; the other kinds have one listener or none.
    listeners.Register(&a, kVKEventBufferDestroyed | kVKEventShaderBufferDestroyed | kVKEventBufferViewDestroyed);
    listeners.Register(&b, kVKEventBufferDestroyed | kVKEventRecycleCompleted | kVKEventImageViewDestroyed);
    // A storage buffer with three texel views, as its destructor announces it.
    for (uint64_t view = 1; view <= 3; ++view)
        listeners.NotifyBufferViewDestroyed(view);
    // 0x99 is logged as 153. Both listeners hear it, a first because it registered first.
    listeners.NotifyBufferDestroyed(0x99);
    listeners.NotifyShaderBufferDestroyed(0x99);
    listeners.NotifyRecycleCompleted();
    // Neither listener asked for image or layout events, so this call and the next add nothing to
    // the log.
    listeners.NotifyImageDestroyed(5);
    listeners.NotifyDescriptorSetLayoutDestroyed(6);
    listeners.NotifyImageViewDestroyed(7);
    EXPECT_EQ((std::vector<std::string>{"a buffer view 1", "a buffer view 2", "a buffer view 3", "a buffer 153", "b buffer 153",
                  "a shader buffer 153", "b recycle 0", "b image view 7"}),
        log);
    listeners.Unregister(&a);
    listeners.Unregister(&b);
    log.clear();
    // Both listeners had asked for this event, so an empty log shows that unregistering removed
    // them.
    listeners.NotifyBufferDestroyed(1);
    EXPECT_TRUE(log.empty());
}

TEST(VulkanResourceListeners, UnregisteringMovesTheLastIntoTheGap)
{
    VKResourceListeners listeners;
    std::vector<std::string> log;
    RecordingListener a("a", &log), b("b", &log), c("c", &log), stranger("s", &log);
    // All three go into list 3, because the image flag 0x08 is bit 3.
    for (RecordingListener* listener : {&a, &b, &c})
        listeners.Register(listener, kVKEventImageDestroyed);
    listeners.Unregister(&a);
    // An assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(2u, listeners.GetList(3).size());
    EXPECT_EQ(&c, listeners.GetList(3)[0]);
    EXPECT_EQ(&b, listeners.GetList(3)[1]);
    // A listener that never registered leaves the lists alone.
    listeners.Unregister(&stranger);
    EXPECT_EQ(2u, listeners.GetList(3).size());
    listeners.NotifyImageDestroyed(4);
    // Calls follow the list as it stands after the swap, so c is now heard before b.
    EXPECT_EQ((std::vector<std::string>{"c image 4", "b image 4"}), log);
    // The list is c, b here, so this removes the last entry, where there is no gap to fill.
    listeners.Unregister(&b);
    listeners.Unregister(&c);
    EXPECT_TRUE(listeners.GetList(3).empty());
}
