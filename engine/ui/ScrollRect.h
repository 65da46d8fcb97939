#pragma once
// A scrolled list: dragging moves the content rect inside the viewport (the object's own rect
// when none is set); after a release it glides on and slows down (inertia), and content
// pulled past its ends springs back (Elastic) or stops there (Clamped). A drag that starts
// on a button in the list scrolls and does not press the button. Movement runs on unscaled
// time, so lists scroll while the game is paused.
#include "engine/core/Component.h"
#include "engine/ui/EnumFields.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class RectTransform;

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    // Seconds an elastic overshoot takes to spring back.
    float elasticity = 0.1f;
    bool inertia = true;
    // Fraction of the glide speed kept after one second.
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1;
    // Runs with the normalised position whenever the content moved.
    UIEvent<Vector2> onValueChanged;

    Vector2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }
    // 0..1 per axis: 0 shows the content's left / bottom end, 1 its right / top end.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 n);

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(Vector2 delta) override;
    void Awake() override;
    void LateUpdate() override;
    void Fields(FieldIO& io) override;

private:
    RectTransform* ViewRect() const;
    // Content and view bounds in the view's local space.
    bool Bounds(Rect& contentBounds, Rect& viewBounds) const;
    // How far the content must move (after moving by `delta`) to cover the view again.
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentPosition(Vector2 position);

    bool dragging_ = false;
    Vector2 pointerStart_;
    Vector2 contentStart_;
    Vector2 velocity_;
    Vector2 previous_;
    bool havePrevious_ = false;
};
BLOCKBOUT_ENUM_FIELD(ScrollRect::MovementType, "Unrestricted", "Elastic", "Clamped");

}  // namespace engine
