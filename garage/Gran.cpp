/*
 * Sets inverse kinematics goals at full weight in each animation pass: hands and feet get a
 * position and a rotation, the head a point to look at. A figure that is Dead, or lacks its
 * animator, a handle or the seat, gets no new goals.
 */
#include "garage/Gran.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Gran);

void Gran::Start() {
    if (!animator) animator = GetComponent<Animator>();
}

void Gran::OnAnimatorIK(int) {
    if (Dead) return;
    if (!animator) animator = GetComponent<Animator>();
    Animator* a = animator.get();
    if (!a || !HandleLeft || !HandleRight || !Seat) return;
    // The seat supplies only the foot positions, so both feet borrow the left handle's rotation.
    const Quaternion left = HandleLeft->rotation();
    auto goal = [a](AvatarIKGoal g, Vector3 p, Quaternion q) {
        a->SetIKPositionWeight(g, 1);
        a->SetIKRotationWeight(g, 1);
        a->SetIKPosition(g, p);
        a->SetIKRotation(g, q);
    };
    goal(AvatarIKGoal::RightHand, HandleRight->position(), HandleRight->rotation());
    goal(AvatarIKGoal::LeftHand, HandleLeft->position(), left);
    goal(AvatarIKGoal::LeftFoot, Seat->TransformPoint(Vector3(-0.25f, -0.3f, 0.7f)), left);
    goal(AvatarIKGoal::RightFoot, Seat->TransformPoint(Vector3(0.25f, -0.3f, 0.7f)), left);
    a->SetLookAtWeight(1);
    a->SetLookAtPosition(Seat->TransformPoint(LookPos));
}
