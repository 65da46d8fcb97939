#pragma once
// On a seated driver figure: hands on the steering handles, feet on the seat and the head turned
// toward a point ahead of the seat, set during every animation update of the figure.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Animator.h"

class Gran : public engine::Behaviour, public engine::AnimatorIKHandler {
public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Transform> HandleLeft;
    engine::Ref<engine::Transform> HandleRight;
    engine::Ref<engine::Transform> Seat;
    engine::Vector3 LookPos{0, 0.5f, 2};  // in the seat's space
    bool Dead = false;

    void Start() override;
    void OnAnimatorIK(int layerIndex) override;
};
