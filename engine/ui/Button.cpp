/*
 * Runs onClick for a click the event system delivers, unless inactive or not interactable.
 */
#include "engine/ui/Button.h"

#include "engine/core/Scene.h"

namespace engine {

BLOCKBOUT_COMPONENT(Selectable);
BLOCKBOUT_COMPONENT(Button);

void Button::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace engine
