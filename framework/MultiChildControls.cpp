/*
 * Spreads a control's state colour over its own graphic and its direct children. A state change
 * picks the colour in DoStateTransition, which hands it to ColorTween; that fades the parts
 * gathered by Graphics and Texts on their first call.
 */
#include "framework/MultiChildControls.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

using namespace engine;

BLOCKBOUT_COMPONENT(MultiChildButton);
BLOCKBOUT_COMPONENT(MultiChildInputField);
BLOCKBOUT_COMPONENT(MultiChildToggle);

template <class Control>
const std::vector<Ref<Graphic>>& MultiChildTint<Control>::Graphics() {
    // A flag marks the search as done, so an empty result is not searched for again. Without a
    // game object the flag stays unset and a later call can still collect.
    if (!graphicsCollected_ && this->gameObject()) {
        graphicsCollected_ = true;
        if (auto* own = this->template GetComponent<Graphic>()) m_graphics.emplace_back(own);
        for (Transform* child : this->transform()->children())
            if (auto* g = child->gameObject()->template GetComponent<Graphic>()) m_graphics.emplace_back(g);
    }
    return m_graphics;
}

template <class Control>
const std::vector<Ref<engine::Text>>& MultiChildTint<Control>::Texts() {
    if (!textsCollected_ && this->gameObject()) {
        textsCollected_ = true;
        for (Transform* child : this->transform()->children())
            if (auto* t = child->gameObject()->template GetComponent<engine::Text>()) m_texts.emplace_back(t);
    }
    return m_texts;
}

template <class Control>
void MultiChildTint<Control>::ColorTween(Color targetColor, bool instant) {
    // The target graphic acts as a switch: without one, the children are not tinted either.
    if (!this->targetGraphic) return;
    const float duration = instant ? 0 : this->colors.fadeDuration;
    for (auto& g : Graphics())
        if (Graphic* part = g.get()) part->CrossFadeColor(targetColor, duration, true, true);
    // A child's text is also its graphic: it gets the same fade again.
    for (auto& t : Texts())
        if (engine::Text* part = t.get()) part->CrossFadeColor(targetColor, duration, true, true);
}

template <class Control>
void MultiChildTint<Control>::DoStateTransition(SelectionState state, bool instant) {
    Color tint;
    switch (state) {
        case SelectionState::Highlighted: tint = this->colors.highlightedColor; break;
        case SelectionState::Pressed: tint = this->colors.pressedColor; break;
        case SelectionState::Disabled: tint = this->colors.disabledColor; break;
        default: tint = this->colors.normalColor; break;
    }
    // An inactive control starts no fade.
    if (!this->gameObject() || !this->gameObject()->activeInHierarchy()) return;
    if (this->transition != Selectable::Transition::ColorTint) return;
    ColorTween(tint * this->colors.colorMultiplier, instant);
}

// The template bodies live in this file and the header declares these instances extern, so another
// control type needs its own line in both places.
template class MultiChildTint<Button>;
template class MultiChildTint<InputField>;
template class MultiChildTint<Toggle>;
