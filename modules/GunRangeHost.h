#pragma once
// Host of the gun module for resources/Scenes/GunRange.json (`blockbout --scene GunRange`): on
// the framework object next to `Menus`, `Guns` and `Gyro`, it runs the framework's input step and
// the gun's step every frame, starts a round (reset, the first gun, one reload so the weapon
// rises, firing allowed) and floats points over each target hit.
#include "engine/core/Component.h"

class Guns;

class GunRangeHost : public engine::Behaviour {
public:
    GunRangeHost();

    // Points shown for a target hit.
    int PointsPerHit = 10;

    void Start() override;
    void Update() override;
    void Fields(engine::FieldIO& io) override;

    int hits() const { return hits_; }
    int reports() const { return reports_; }

private:
    void SizeInterface();

    Guns* guns_ = nullptr;
    int hits_ = 0;
    int reports_ = 0;
};
