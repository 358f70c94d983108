#pragma once
// What the owner of a joint implements to learn that Box2D destroyed the joint together with one of
// its bodies (b2World::DestroyBody), so that it never keeps a pointer to a joint that is gone.

#include <box2d/box2d.h>

#include <cstdint>

/// A joint's user data is 0 or the listener that owns the joint; Box2D's goodbye to a joint that a
/// body takes with it is handed to that listener. It must not create or destroy anything.
class IJointDestroyedListener
{
public:
    virtual void OnJointDestroyed(b2Joint* joint) = 0;

protected:
    ~IJointDestroyedListener() = default;
};

/// Names the listener told when Box2D destroys the joint with a body (null: nobody).
inline void SetJointDestroyedListener(b2Joint* joint, IJointDestroyedListener* listener)
{
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(listener);
}
