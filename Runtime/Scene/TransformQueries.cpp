// Read-only transform tree queries, message delivery to a subtree, and slash-separated name
// paths (lookups below a transform or from the active game objects, and path building).
#include "Runtime/Scene/Transform.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/TransformPaths.h"

#include <cstring>

// Walks the m_Father and m_Children links to answer questions about a transform's place in its
// tree, to deliver messages down a subtree and to resolve or build name paths. The upward walks
// stop at a null m_Father, so they need a parent chain without loops. Path lookup recurses one
// segment at a time: FindTransformByPath picks a starting object from the game object lists,
// MatchRootPathSegment consumes its name, and FindRelativeImpl descends through the children.
// FindPathDepthCounter is shared by the nested lookups and bounds their depth.
int Transform::FindPathDepthCounter = 0;

Transform* Transform::GetRoot()
{
    Transform* transform = this;
    while (transform->m_Father != nullptr)
        transform = transform->m_Father;
    return transform;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

// A transform counts as a child of itself. A null candidate gives false, since the loop ends
// before null is compared.
bool Transform::IsChildOf(const Transform* transform, const Transform* candidate)
{
    for (const Transform* t = transform; t != nullptr; t = t->m_Father)
    {
        if (t == candidate)
            return true;
    }
    return false;
}

// Returns the child count when the child is not listed, so callers must check the index before
// using it.
size_t Transform::FindChildEntry(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i] == child)
            return i;
    }
    return m_Children.size();
}

size_t Transform::GetSiblingIndex() const
{
    return m_Father != nullptr ? m_Father->FindChildEntry(this) : 0;
}

Transform* Transform::GetPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    const size_t index = m_Father->FindChildEntry(this);
    // The upper bound covers a parent that does not list this transform: the index then equals the
    // child count, and index - 1 would wrongly name the last child.
    return index > 0 && index < m_Father->m_Children.size() ? m_Father->m_Children[index - 1] : nullptr;
}

Scene* Transform::GetScene() const
{
    // A transform whose m_RootNode is linked answers from its own m_Scene; any other takes the
    // scene of its topmost ancestor.
    if (m_RootNode.previous != nullptr)
        return m_Scene;
    const Transform* top = this;
    while (top->m_Father != nullptr)
        top = top->m_Father;
    return top->m_Scene;
}

bool Transform::CanBeSceneRoot() const
{
    return m_Father == nullptr && !IsPersistent();
}

// Parents receive the message before their children, depth first, and the same data pointer goes
// to each receiver.
void Transform::SendMessageToSelfAndChildren(const MessageIdentifier& message, MessageData* data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(message, data);
    // Handlers may add or remove children: the count is read again after every child.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendMessageToSelfAndChildren(message, data);
}

void Transform::SendParentChangedMessages()
{
    // Activation is refreshed first, so handlers of the message run after the refresh under the
    // new parent.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->RefreshActivation();
    MessageData data = {nullptr, 0, 0};
    SendMessageToSelfAndChildren(kTransformParentChanged, &data);
}

// Tells only the game object of the parent held at the time of the call, not the rest of that
// parent's subtree.
void Transform::SendChildrenChangedToParent()
{
    if (m_Father == nullptr)
        return;
    MessageData data = {nullptr, 0, 0};
    if (GameObject* gameObject = m_Father->GetGameObjectPtr())
        gameObject->SendMessage(kTransformChildrenChanged, &data);
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace
{
    constexpr int kMaxFindPathDepth = 2000;

    // The destructor lowers the counter on each return path; a copy would lower it twice for one
    // increment.
    struct DepthScope
    {
        DepthScope() { ++Transform::FindPathDepthCounter; }
        ~DepthScope() { --Transform::FindPathDepthCounter; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;
    };

    bool NameEquals(const GameObject* gameObject, const char* segment, size_t length)
    {
        const char* name = gameObject->GetName();
        // The segment may run on into "/...", so lengths are compared first: for "Arm/Hand" the
        // length is 3, which rejects "Armor".
        return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
    }

    Transform* FindRelativeImpl(Transform* transform, const char* path, bool activeOnly)
    {
        DepthScope scope;
        // The counter already includes this call: 2000 nested calls pass and the next one returns
        // null.
        if (Transform::FindPathDepthCounter > kMaxFindPathDepth)
            return nullptr;
        // Also reached after a trailing slash: "Arm/" matches Arm, then resolves the empty rest to
        // Arm itself.
        if (path[0] == '\0')
            return transform;
        if (path[0] == '/')
            return FindTransformByPath(path);
        const char* slash = std::strchr(path, '/');
        const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
        if (length == 2 && path[0] == '.' && path[1] == '.')
        {
            Transform* parent = transform->GetParent();
            if (slash == nullptr)
                return parent;
            return parent != nullptr ? Transform::FindRelativeAny(parent, slash + 1) : nullptr;
        }
        const dynamic_array<Transform*>& children = transform->GetChildren();
        for (size_t i = 0; i < children.size(); ++i)
        {
            Transform* child = children[i];
            GameObject* gameObject = child->GetGameObjectPtr();
            if (gameObject == nullptr)
                continue;
            // The filter covers this level only, because deeper segments go through
            // FindRelativeAny, which passes false. With "B/C", B must be active but C need not be.
            if (activeOnly && !gameObject->IsActive())
                continue;
            if (!NameEquals(gameObject, path, length))
                continue;
            if (slash == nullptr)
                return child;
            // Another child of the same name may hold the rest of the path.
            if (Transform* found = Transform::FindRelativeAny(child, slash + 1))
                return found;
        }
        return nullptr;
    }
}

Transform* Transform::FindRelative(Transform* transform, const char* path, bool activeOnly)
{
    return FindRelativeImpl(transform, path, activeOnly);
}

Transform* Transform::FindRelativeAny(Transform* transform, const char* path)
{
    return FindRelativeImpl(transform, path, false);
}

Transform* MatchRootPathSegment(const char* path, GameObject* gameObject, bool absolute)
{
    const char* name = gameObject->GetName();
    const size_t length = std::strlen(name);
    // A full name match proves the path has at least length characters, so path[length] is
    // readable. Name "Arm" against "Armor/x" finds 'o' there and is rejected.
    if (std::strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return nullptr;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
        return nullptr;
    if (path[length] == '\0')
        return gameObject->IsActive() ? transform : nullptr;
    return Transform::FindRelative(transform, path + length + 1, true);
}

Transform* FindTransformByPath(const char* path)
{
    const bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    GameObjectLists* lists = GetGameObjectLists();
    if (path[0] == '\0' || lists == nullptr)
        return nullptr;
    // Tagged objects are tried before untagged ones, which decides between equal names. Each list
    // is a ring closed by its head, so an empty one has head->next == head.
    GameObjectListNode* heads[2] = {&lists->tagged, &lists->untagged};
    for (GameObjectListNode* head : heads)
    {
        for (GameObjectListNode* node = head->next; node != head; node = node->next)
        {
            if (Transform* found = MatchRootPathSegment(path, node->owner, absolute))
                return found;
        }
    }
    return nullptr;
}

void AppendTransformPathComponent(EngineString& path, const char* name)
{
    if (!path.empty())
        path += "/";
    path += name;
}

EngineString BuildTransformPath(const Transform* transform, const Transform* root)
{
    EngineString result(kMemString);
    if (transform == nullptr || transform == root)
        return result;
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(32);
    // Collected from the transform upwards, with root left out. If root is null or no ancestor,
    // the topmost ancestor is included.
    for (const Transform* t = transform; t != nullptr && t != root; t = t->GetParent())
        chain.push_back(t);
    result.reserve(512);
    // Goes backwards and stops before entry 0, the transform itself, which is added below without
    // a slash: chain {B, A} gives "A/" and then "A/B". An ancestor without a game object still
    // adds its slash.
    for (size_t i = chain.size(); i-- > 1;)
    {
        if (GameObject* gameObject = chain[i]->GetGameObjectPtr())
            result += gameObject->GetName();
        result += "/";
    }
    if (GameObject* gameObject = transform->GetGameObjectPtr())
        result += gameObject->GetName();
    return result;
}
