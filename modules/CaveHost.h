#pragma once
// Host of the cave generator for resources/Scenes/Cave.json (`blockbout --scene Cave`): on the
// camera object next to a `Test`, it generates a cave with a generated 2 x 2 atlas, puts the
// camera in the tunnel and drops a ball on the floor. Drag with the mouse to look, W A S D to
// move, R for a new cave (new Seed), + and - for more or less Openness.
//
// Other stand-alone modules get host scenes of the same shape: a component in modules/ that
// calls the module's entry points, and a scene file under resources/Scenes that carries both.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace engine {
class GameObject;
}

class CaveHost : public engine::Behaviour {
public:
    float Openness = 1.0f;
    float Seed = 0.0f;
    engine::Color DungeonColor{1, 1, 1, 1};
    float BallRadius = 0.3f;
    float MoveSpeed = 4.0f;
    // Degrees of turn per pixel dragged.
    float LookSpeed = 0.25f;

    void Start() override;
    void Update() override;
    void Fields(engine::FieldIO& io) override;

    // Replaces the cave (and the ball) with a new one from the current Openness and Seed.
    void Regenerate();
    // A rolling ball of that radius, let go at `position`.
    static engine::GameObject* DropBall(engine::Vector3 position, float radius);
    // Four rock colours of like brightness in the cells of a 2 x 2 atlas.
    static std::shared_ptr<engine::Texture2D> MakeAtlas(int cellSize = 64);

    engine::GameObject* cave() const { return cave_.get(); }
    engine::GameObject* ball() const { return ball_.get(); }

private:
    std::shared_ptr<engine::Texture2D> atlas_;
    engine::Ref<engine::GameObject> cave_;
    engine::Ref<engine::GameObject> ball_;
    float yaw_ = 0, pitch_ = 0;
    engine::Vector3 lastMouse_;
    bool dragging_ = false;
};
