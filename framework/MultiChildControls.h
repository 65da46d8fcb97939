#pragma once
// A button, an input field and a toggle whose colour-tint transition tints their own graphic
// and the graphic and text of every direct child together, so that a frame, an icon and a label
// change colour as one. Grandchildren keep their colours.
#include <vector>

#include "engine/core/Fields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

template <class Control>
class MultiChildTint : public Control {
public:
    using SelectionState = engine::Selectable::SelectionState;

    // Collected on first use and never refreshed: children added later are not tinted.
    std::vector<engine::Ref<engine::Graphic>> m_graphics;
    std::vector<engine::Ref<engine::Text>> m_texts;

    // The control's own graphic (when it has one), then the first graphic of each direct child.
    const std::vector<engine::Ref<engine::Graphic>>& Graphics();
    // The text of each direct child that has one.
    const std::vector<engine::Ref<engine::Text>>& Texts();
    // Every collected part fades to the colour (alpha included, on unscaled time).
    void ColorTween(engine::Color targetColor, bool instant);
    // Colour tint only: sprite-swap and animation transitions do nothing on these controls.
    void DoStateTransition(SelectionState state, bool instant) override;
    void Fields(engine::FieldIO& io) override { Control::Fields(io); }

private:
    bool graphicsCollected_ = false;
    bool textsCollected_ = false;
};

extern template class MultiChildTint<engine::Button>;
extern template class MultiChildTint<engine::InputField>;
extern template class MultiChildTint<engine::Toggle>;

class MultiChildButton : public MultiChildTint<engine::Button> {};
class MultiChildInputField : public MultiChildTint<engine::InputField> {};
class MultiChildToggle : public MultiChildTint<engine::Toggle> {};
