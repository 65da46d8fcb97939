/*
 * At Awake it subscribes to the sibling Button's click; without a button nothing is hooked, and an
 * empty target makes a press do nothing.
 */
#include "framework/HideOnClick.h"

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"

using namespace engine;

BLOCKBOUT_COMPONENT(HideOnClick);

void HideOnClick::Awake() {
    if (auto* button = GetComponent<Button>())
        button->onClick.AddListener([self = Ref<HideOnClick>(this)] {
            if (self && self->target) self->target->SetActive(false);
        });
}

void HideOnClick::Fields(FieldIO& io) { io("target", target); }
