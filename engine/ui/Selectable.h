#pragma once
// The shared base of controls (buttons, toggles, sliders, input fields): interactable flag,
// visual states and their transitions.
//
// State: Disabled when not interactable (its own flag or a canvas group's); else Pressed while
// a pointer that pressed it is down and over it; else Selected while selected; else
// Highlighted while a pointer is over it; else Normal. On each change the control calls
// DoStateTransition(state, instant), which subclasses may override: the base tints the target
// graphic (ColorTint: the state's colour times the multiplier, faded over fadeDuration on
// unscaled time), swaps the image's sprite (SpriteSwap), or does nothing (None, Animation).
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EnumFields.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class Graphic;
class Image;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
    Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite;
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> selectedSprite;
    std::shared_ptr<Sprite> disabledSprite;
};

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None, ColorTint, SpriteSwap, Animation };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    SpriteState spriteState;
    // Set from the object's own graphic when left empty.
    Ref<Graphic> targetGraphic;

    bool interactable() const { return interactable_; }
    // Takes effect at once, visual state included; an uninteractable control loses selection.
    void SetInteractable(bool value);
    // Its own flag and every canvas group above it allow interaction.
    bool IsInteractable() const;
    bool IsActive() const { return isActiveAndEnabled(); }
    Image* image() const;

    SelectionState currentSelectionState() const;
    bool IsPressed() const { return isPointerDown_ && isPointerInside_; }
    bool IsHighlighted() const { return isPointerInside_; }
    void Select();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldIO& io) override;

    // Re-evaluates every enabled control's state (canvas groups may have changed); the
    // interface step runs it each frame.
    static void UpdateAllStates();
    static std::vector<Selectable*> allSelectables();

    // The transition step; override to draw states differently.
    virtual void DoStateTransition(SelectionState state, bool instant);

protected:
    void EvaluateAndTransitionToSelectionState(bool instant = false);
    void StartColorTween(Color target, bool instant);
    void DoSpriteSwap(const std::shared_ptr<Sprite>& sprite);

    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;

private:
    bool interactable_ = true;
    bool stateApplied_ = false;
    SelectionState lastState_ = SelectionState::Normal;
};
BLOCKBOUT_ENUM_FIELD(Selectable::Transition, "None", "ColorTint", "SpriteSwap", "Animation");

template <>
struct FieldTraits<ColorBlock> {
    static void Write(nlohmann::json& j, const ColorBlock& v);
    static bool Read(const nlohmann::json& j, ColorBlock& v);
};

template <>
struct FieldTraits<SpriteState> {
    static void Write(nlohmann::json& j, const SpriteState& v);
    static bool Read(const nlohmann::json& j, SpriteState& v);
};

}  // namespace engine
