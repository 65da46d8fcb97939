#pragma once
// Host of the slot machine for resources/Scenes/SlotMachine.json (`blockbout --scene
// SlotMachine`): on the main camera, it pulls the lever on Q, stops a reel on E, orbits the
// machine while the mouse is dragged, and shows each result the machine sends.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}
class SlotMachineProgram;

class SlotMachineHost : public engine::Behaviour {
public:
    SlotMachineHost();

    engine::Ref<SlotMachineProgram> Machine;
    engine::Vector3 OrbitTarget;
    float OrbitDistance = 7;
    // Degrees of orbit per pixel dragged.
    float OrbitSpeed = 0.3f;

    void Start() override;
    void Update() override;
    void Fields(engine::FieldIO& io) override;

    const std::string& lastResult() const { return lastResult_; }
    int results() const { return results_; }
    float yaw() const { return yaw_; }

private:
    void PlaceCamera();

    engine::Ref<engine::Text> resultText_;
    std::string lastResult_;
    int results_ = 0;
    float yaw_ = 0, pitch_ = 8;
    engine::Vector3 lastMouse_;
    bool dragging_ = false;
};
