// The lists of every live audio component of each kind; components may be made on the loading
// thread, so the lists have a lock.
#include "Modules/Audio/Public/AudioListMembers.h"

#include "Runtime/Threads/Mutex.h"

namespace
{
template<class T>
struct LiveList
{
    Mutex lock;
    AudioList<T> members;
};

template<class T>
LiveList<T>& Live()
{
    static LiveList<T> list;
    return list;
}

template<class T>
void Join(T* member)
{
    Mutex::AutoLock guard(Live<T>().lock);
    Live<T>().members.PushBack(member->m_LiveNode);
}

template<class T>
void Leave(T* member)
{
    Mutex::AutoLock guard(Live<T>().lock);
    member->m_LiveNode.Unlink();
}

template<class T>
void Visit(void (*visit)(T&, void*), void* context)
{
    // The lock is recursive: a visit may make or destroy components of the same kind.
    Mutex::AutoLock guard(Live<T>().lock);
    AudioList<T>& members = Live<T>().members;
    for (AudioListNode<T>* node = members.First(); node != nullptr;)
    {
        AudioListNode<T>* next = members.After(node);
        visit(*node->owner, context);
        node = next;
    }
}
}

AudioSourceMember::AudioSourceMember() { Join(this); }
AudioSourceMember::~AudioSourceMember() { Leave(this); }
AudioListenerMember::AudioListenerMember() { Join(this); }
AudioListenerMember::~AudioListenerMember() { Leave(this); }
AudioReverbZoneMember::AudioReverbZoneMember() { Join(this); }
AudioReverbZoneMember::~AudioReverbZoneMember() { Leave(this); }
AudioMixerMember::AudioMixerMember() { Join(this); }
AudioMixerMember::~AudioMixerMember() { Leave(this); }

void ForEachLiveAudioSource(void (*visit)(AudioSourceMember&, void*), void* context) { Visit(visit, context); }
void ForEachLiveAudioListener(void (*visit)(AudioListenerMember&, void*), void* context) { Visit(visit, context); }
void ForEachLiveAudioReverbZone(void (*visit)(AudioReverbZoneMember&, void*), void* context) { Visit(visit, context); }
void ForEachLiveAudioMixer(void (*visit)(AudioMixerMember&, void*), void* context) { Visit(visit, context); }
