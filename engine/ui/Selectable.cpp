/*
 * Picks one visual state for a control from its interactable, pointer and selection flags, and
 * draws it as a tint or a sprite. The event handlers only set or clear a flag and then
 * re-evaluate; a transition runs only when the resulting state differs from the last one applied.
 * Enabled controls sit in a shared list, so that a pass over it can pick up changes no handler
 * reports, such as a canvas group being switched off.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// The list is allocated once and not freed, so it still exists for controls that are disabled
// during static destruction at exit.
std::vector<Selectable*>& Registry() {
    static std::vector<Selectable*>* r = new std::vector<Selectable*>();
    return *r;
}
}  // namespace

// ---- fields of the nested value types

void FieldTraits<ColorBlock>::Write(nlohmann::json& j, const ColorBlock& v) {
    j = nlohmann::json::object();
    FieldIO io(FieldIO::Mode::Write, j);
    // The field calls take references they can write to, so a const value is copied before it is
    // written out.
    ColorBlock c = v;
    io("normalColor", c.normalColor);
    io("highlightedColor", c.highlightedColor);
    io("pressedColor", c.pressedColor);
    io("selectedColor", c.selectedColor);
    io("disabledColor", c.disabledColor);
    io("colorMultiplier", c.colorMultiplier);
    io("fadeDuration", c.fadeDuration);
}

bool FieldTraits<ColorBlock>::Read(const nlohmann::json& j, ColorBlock& v) {
    // Anything but an object is refused before v is touched, so the caller keeps its previous
    // colours.
    if (!j.is_object()) return false;
    nlohmann::json copy = j;
    FieldIO io(FieldIO::Mode::Read, copy, nullptr, "colors");
    io("normalColor", v.normalColor);
    io("highlightedColor", v.highlightedColor);
    io("pressedColor", v.pressedColor);
    io("selectedColor", v.selectedColor);
    io("disabledColor", v.disabledColor);
    io("colorMultiplier", v.colorMultiplier);
    io("fadeDuration", v.fadeDuration);
    return true;
}

void FieldTraits<SpriteState>::Write(nlohmann::json& j, const SpriteState& v) {
    j = nlohmann::json::object();
    FieldIO io(FieldIO::Mode::Write, j);
    SpriteState s = v;
    io("highlightedSprite", s.highlightedSprite);
    io("pressedSprite", s.pressedSprite);
    io("selectedSprite", s.selectedSprite);
    io("disabledSprite", s.disabledSprite);
}

bool FieldTraits<SpriteState>::Read(const nlohmann::json& j, SpriteState& v) {
    if (!j.is_object()) return false;
    nlohmann::json copy = j;
    FieldIO io(FieldIO::Mode::Read, copy, nullptr, "spriteState");
    io("highlightedSprite", v.highlightedSprite);
    io("pressedSprite", v.pressedSprite);
    io("selectedSprite", v.selectedSprite);
    io("disabledSprite", v.disabledSprite);
    return true;
}

// ---- Selectable

void Selectable::Awake() {
    RequireRectTransform(gameObject());
    // Only an empty target is filled in, so a graphic chosen in the scene or by code is kept.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    auto& r = Registry();
    // Listing a control twice would evaluate it twice in each UpdateAllStates pass.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
    // Without this reset, a control whose state equals lastState_ (Normal after OnDisable) would
    // return early and not be drawn on enabling.
    stateApplied_ = false;
    EvaluateAndTransitionToSelectionState(true);
}

void Selectable::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    // The flags are dropped because a control disabled under the pointer would otherwise come back
    // Highlighted or Pressed.
    isPointerInside_ = isPointerDown_ = hasSelection_ = false;
    // Called directly, since the evaluating method returns at once for an inactive control. It
    // takes effect only while the object itself is still active in the hierarchy.
    DoStateTransition(SelectionState::Normal, true);
    lastState_ = SelectionState::Normal;
}

std::vector<Selectable*> Selectable::allSelectables() { return Registry(); }

void Selectable::UpdateAllStates() {
    auto list = Registry();
    // Walks a copy, because a transition may enable or disable controls and so change the list.
    // Each pointer is looked up in the live list before use, as an earlier step may have removed
    // it.
    for (Selectable* s : list)
        if (std::find(Registry().begin(), Registry().end(), s) != Registry().end())
            s->EvaluateAndTransitionToSelectionState(false);
}

void Selectable::SetInteractable(bool value) {
    if (interactable_ == value) return;
    // The flag changes before the selection is cleared, so an evaluation triggered by OnDeselect
    // already yields Disabled and does not pass through Normal first.
    interactable_ = value;
    if (!value && gameObject() && EventSystem::currentSelectedGameObject() == gameObject())
        EventSystem::SetSelectedGameObject(nullptr);
    EvaluateAndTransitionToSelectionState(false);
}

bool Selectable::IsInteractable() const {
    return interactable_ && gameObject() && CanvasGroup::AllowsInteraction(gameObject());
}

// Null when the target is empty or another kind of graphic; DoSpriteSwap then does nothing.
Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic.get()); }

Selectable::SelectionState Selectable::currentSelectionState() const {
    // The order of the tests is the priority. Pressing also selects, so a pointer dragged off
    // while held shows Selected, and shows Pressed again when it returns.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (IsPressed()) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState(bool instant) {
    if (!IsActive()) return;
    SelectionState s = currentSelectionState();
    // UpdateAllStates asks repeatedly; without this test a colour fade would start over on each
    // call.
    if (stateApplied_ && s == lastState_) return;
    // Recorded before the transition, so an override that evaluates again for the same state
    // returns here and does not recurse.
    stateApplied_ = true;
    lastState_ = s;
    DoStateTransition(s, instant);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (!gameObject() || !gameObject()->activeInHierarchy()) return;
    Color tint;
    // Stays null for Normal, so a sprite swap back to Normal clears the override.
    std::shared_ptr<Sprite> sprite;
    switch (state) {
        case SelectionState::Highlighted:
            tint = colors.highlightedColor;
            sprite = spriteState.highlightedSprite;
            break;
        case SelectionState::Pressed:
            tint = colors.pressedColor;
            sprite = spriteState.pressedSprite;
            break;
        case SelectionState::Selected:
            tint = colors.selectedColor;
            sprite = spriteState.selectedSprite;
            break;
        case SelectionState::Disabled:
            tint = colors.disabledColor;
            sprite = spriteState.disabledSprite;
            break;
        case SelectionState::Normal:
        default: tint = colors.normalColor; break;
    }
    switch (transition) {
        case Transition::ColorTint: StartColorTween(tint * colors.colorMultiplier, instant); break;
        case Transition::SpriteSwap: DoSpriteSwap(sprite); break;
        default: break;
    }
}

void Selectable::StartColorTween(Color target, bool instant) {
    if (Graphic* g = targetGraphic.get()) g->CrossFadeColor(target, instant ? 0 : colors.fadeDuration, true, true);
}

void Selectable::DoSpriteSwap(const std::shared_ptr<Sprite>& sprite) {
    if (Image* i = image()) i->overrideSprite = sprite;
}

void Selectable::Select() {
    if (gameObject() && IsActive()) EventSystem::SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (IsInteractable()) Select();
    // Set even when not interactable: the state stays Disabled, but a control that becomes
    // interactable while still held then shows Pressed.
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData&) {
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    // The pressed flag is left alone, so coming back with the pointer still down restores Pressed.
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect() {
    hasSelection_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect() {
    hasSelection_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::Fields(FieldIO& io) {
    bool on = interactable_;
    io("interactable", on);
    io("transition", transition);
    io("colors", colors);
    io("spriteState", spriteState);
    io("targetGraphic", targetGraphic);
    // Loading stores the flag directly, without the deselection and transition of SetInteractable;
    // the look follows at the next evaluation.
    if (io.reading()) interactable_ = on;
}

}  // namespace engine
