// The layer's contacts in the library's contact registry: capsules against polygons, edges, chains
// and capsules as rounded segments, and chains that collide circles and polygons from both sides.
#pragma once

#include <box2d/box2d.h>

// Once per process, before the first contact is made; later calls do nothing.
void InstallBox2DContacts();

// The manifold a contact of the two shapes (children childA, childB) would have at the given
// transforms, with the library's collision functions and the layer's own as the registry pairs
// them. swapped tells that shapeB is the manifold's side A. False for a pair without a contact
// kind (edges and chains with each other).
bool Box2DCollideShapes(b2Manifold& manifold, const b2Shape& shapeA, int32 childA, const b2Transform& xfA, const b2Shape& shapeB, int32 childB,
    const b2Transform& xfB, bool& swapped);

// The rounded-segment manifold of a segment (s1, s2, segmentRadius, in its own frame xfSegment)
// against a convex core (vertices and outward normals; two vertices and two opposite normals for an
// edge or another capsule), radius coreRadius, frame xfCore. coreIsA says which side of the
// manifold the core is. Points are made while the rounded shapes are no farther apart than 0.
void CollideRoundedSegment(b2Manifold* manifold, const b2Vec2* coreVertices, const b2Vec2* coreNormals, int32 coreCount, float coreRadius,
    const b2Transform& xfCore, const b2Vec2& s1, const b2Vec2& s2, float segmentRadius, const b2Transform& xfSegment, bool coreIsA);
