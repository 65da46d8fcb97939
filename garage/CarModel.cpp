/*
 * Sets the starting state of two records: a block type may at first point its up and its forward
 * along all six axis directions, and a car gets one zeroed collision entry per slot of
 * Game::CData.
 */
#include "garage/CarModel.h"

#include "garage/Game.h"

using namespace engine;

namespace {
std::vector<Vec3> SixAxes() {
    return {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
}
}  // namespace

CarModel::CraftType::CraftType() : AllowedUps(SixAxes()), AllowedForwards(SixAxes()) {}

CarModel::ACreation::ACreation() {
    const size_t slots = Game::CData.size();
    CollidedForce.assign(slots, 0.0f);
    CollidedTimer.assign(slots, 0.0f);
    CollidedNormal.assign(slots, Vector3());
    CollidedPos.assign(slots, Vector3());
    VelocityOfThisBeforeCollision.assign(slots, Vector3());
    VelocityOfOtherBeforeCollision.assign(slots, Vector3());
    CollidedObj.assign(slots, Ref<GameObject>());
}
