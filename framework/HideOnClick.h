#pragma once
// Hides a target object when the button on the same object is pressed: the close button of a
// panel that no game code closes.
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

class HideOnClick : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;

    void Awake() override;
    void Fields(engine::FieldIO& io) override;
};
