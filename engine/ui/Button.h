#pragma once
// A push button: onClick runs when a pointer that pressed it is released over it, once per
// press, while it is active and interactable.
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<> onClick;

    void OnPointerClick(PointerEventData& e) override;
    void Fields(FieldIO& io) override { Selectable::Fields(io); }
};

}  // namespace engine
