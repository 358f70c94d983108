#pragma once
// Polygons that keep the vertex order they are given. Box2D's own b2PolygonShape::Set rebuilds the
// convex hull, which may start elsewhere or drop points; the game pairs vertices with texture
// corners by index and mirrors feet vertex by vertex, so its polygons are set through these.

#include <box2d/box2d.h>

/// True when count vertices (metres) can be given to Box2D as they stand: 3 to 8 finite points,
/// convex, in the standard orientation (the edge normal (dy, -dx) points outward), every edge longer
/// than Box2D's weld distance and an area above its tolerance. Collinear points are allowed.
bool IsValidPolygon(const b2Vec2* vertices, int count);

/// Sets the shape's vertices in the given order with their edge normals and area centroid; the
/// radius is left as it is. Refuses vertices that IsValidPolygon refuses, with a log line, and then
/// leaves the shape unchanged and returns false.
bool SetPolygonInOrder(b2PolygonShape* shape, const b2Vec2* vertices, int count);

/// Replaces the vertices of a fixture's polygon in place; body, filter, user data and mass stay.
/// The broad phase sees the new bounds at once and bodies touching it are woken, so the next step
/// collides with the new shape. False when the fixture is not a polygon, the vertices are refused,
/// or the world is inside a step.
bool ReplacePolygonVertices(b2Fixture* fixture, const b2Vec2* vertices, int count);
