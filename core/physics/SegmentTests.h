#pragma once
// Segment tests against fixtures with the game's collision filters (bullets, sight rays, ground probes).
// Points are in metres; lambda is the fraction of the segment from p1 to p2.

#include <box2d/box2d.h>

/// Tests the segment p1 -> p2 against one fixture at its body's transform. Returns 1 for a hit at a
/// fraction no greater than maxLambda (lambda and normal written), 0 for a miss, and -1 when p1 lies
/// inside the fixture (lambda 0, normal (0, 0)). Non-finite points or a maxLambda that is negative or
/// not finite are a miss.
int TestSegment(const b2Fixture* fixture, const b2Vec2& p1, const b2Vec2& p2, float maxLambda, float* lambda,
                b2Vec2* normal);

/// The group filter of the segment tests: skipped when, with includeGroup set, the fixture's group
/// differs from group (clear: equals it).
bool SkipByGroup(const b2Fixture* fixture, int16 group, bool includeGroup);

/// The filter of RayCastShapesFirst: SkipByGroup, or the fixture's category bits and mask share no bit.
bool SkipByGroupAndMask(const b2Fixture* fixture, int16 group, bool includeGroup, uint16 mask);

/// The first fixture of the array, in order, that the segment hits or starts in; null if none.
b2Fixture* RayCastShapesFirst(b2Fixture* const* shapes, int count, const b2Vec2& p1, const b2Vec2& p2, int16 group,
                              bool includeGroup, uint16 mask, float* lambda, b2Vec2* normal);

/// The closest fixture along the segment, skipping group -2 and fixtures with none of the category
/// bits 0xBFF9. Each test is limited by the best lambda so far, starting at *lambda (above 1 extends
/// the segment beyond p2). *lambda and *normal are written only when a fixture was hit; null if none.
b2Fixture* RayCastShapesClosest(b2Fixture* const* shapes, int count, float* lambda, b2Vec2* normal, const b2Vec2& p1,
                                const b2Vec2& p2);

/// The nearest fixture along the segment (limit 1.0), skipping group 255 and category 0. A fixture
/// that contains p1 is returned at once with lambda 0 and normal (0, 0). Null if none.
b2Fixture* RayCastShapesNearest(b2Fixture* const* shapes, int count, float* lambda, const b2Vec2& p1, const b2Vec2& p2,
                                b2Vec2* normal);

/// Every fixture of each body of the array, with the group filter of RayCastShapesFirst and no mask;
/// the first one hit or started in, or null.
b2Fixture* RayCastBodies(b2Body* const* bodies, int count, const b2Vec2& p1, const b2Vec2& p2, int16 group,
                         bool includeGroup, float* lambda, b2Vec2* normal);
