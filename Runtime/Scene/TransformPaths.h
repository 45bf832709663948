// Transform lookups by slash-separated name paths from the active game objects, and the
// building of such paths.
#pragma once

class EngineString;
class GameObject;
class Transform;

// A leading "/" starts at roots only; null for an empty path or no match.
Transform* FindTransformByPath(const char* path);
Transform* MatchRootPathSegment(const char* path, GameObject* gameObject, bool absolute);
// Names from below the root (or the topmost ancestor) down to the transform, joined by "/".
EngineString BuildTransformPath(const Transform* transform, const Transform* root);
void AppendTransformPathComponent(EngineString& path, const char* name);
