/*
 * Scrolls a content rect behind a view by changing its anchored position. Drags, the wheel,
 * SetNormalizedPosition and the per-frame motion in LateUpdate all end in SetContentPosition,
 * which respects the enabled axes and raises `onValueChanged`. Bounds measures content and view in
 * the view's local space, and CalculateOffset turns that into the correction needed to close a gap
 * at an edge. While a drag lasts, LateUpdate gathers velocity from the content's movement; after
 * it, the same method coasts or springs back.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(ScrollRect);

namespace {
// Pulling past an end moves the content less and less.
float RubberDelta(float overStretching, float viewSize) {
    // Written so that NaN is refused as well as zero and negative sizes.
    if (!(viewSize > 0)) return 0;
    // Approaches the view size but never reaches it: a pull of 100 past the end of a view 100 wide
    // yields about 35.5.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(overStretching);
}
}  // namespace

// ViewRect falls back to this object's own transform when no viewport is set, so that must be a
// rect transform.
void ScrollRect::Awake() { RequireRectTransform(gameObject()); }

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

bool ScrollRect::Bounds(Rect& contentBounds, Rect& viewBounds) const {
    RectTransform* view = ViewRect();
    RectTransform* c = content.get();
    if (!view || !c) return false;
    viewBounds = view->rect();
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    Vector2 lo{Mathf::Infinity, Mathf::Infinity}, hi{Mathf::NegativeInfinity, Mathf::NegativeInfinity};
    for (const Vector3& w : corners) {
        // Going through world space takes the content's own scale and rotation into account.
        Vector3 l = view->InverseTransformPoint(w);
        lo = Vector2::Min(lo, {l.x, l.y});
        hi = Vector2::Max(hi, {l.x, l.y});
    }
    // Content smaller than the view counts as view-sized around its pivot.
    Vector2 pivot = c->pivot();
    for (int a = 0; a < 2; ++a) {
        float size = hi[a] - lo[a];
        float viewSize = a == 0 ? viewBounds.width : viewBounds.height;
        // A list 100 high in a view of 300 with pivot y 1 grows by 200 at the bottom only, so it
        // counts as in place when its top meets the view's top.
        if (size < viewSize) {
            float grow = viewSize - size;
            lo[a] -= grow * pivot[a];
            hi[a] += grow * (1 - pivot[a]);
        }
    }
    contentBounds = Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
    return true;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    Rect cb, vb;
    if (!Bounds(cb, vb)) return offset;
    const bool axes[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
        if (!axes[a]) continue;
        float lo = cb.min()[a] + delta[a], hi = cb.max()[a] + delta[a];
        // Content is at least view-sized here, so only one edge can show a gap. For a view 0 to
        // 100 and content -50 to 150, a delta of 60 puts the low edge at 10 and the offset is -10.
        if (lo > vb.min()[a])
            offset[a] = vb.min()[a] - lo;
        else if (hi < vb.max()[a])
            offset[a] = vb.max()[a] - hi;
    }
    return offset;
}

void ScrollRect::SetContentPosition(Vector2 position) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 p = c->anchoredPosition();
    if (horizontal) p.x = position.x;
    if (vertical) p.y = position.y;
    // No event is raised when nothing moved.
    if (p == c->anchoredPosition()) return;
    c->SetAnchoredPosition(p);
    onValueChanged.Invoke(normalizedPosition());
}

Vector2 ScrollRect::normalizedPosition() const {
    Rect cb, vb;
    Vector2 n;
    if (!Bounds(cb, vb)) return n;
    for (int a = 0; a < 2; ++a) {
        float range = cb.size()[a] - vb.size()[a];
        // 0 means the low edges meet, 1 the high edges; content -50 to 150 in a view 0 to 100
        // gives 0.5. It is not clamped, so overstretched content reads outside 0 to 1.
        n[a] = range > 0 ? (vb.min()[a] - cb.min()[a]) / range : 0;
    }
    return n;
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
    Rect cb, vb;
    RectTransform* c = content.get();
    if (!Bounds(cb, vb) || !c) return;
    Vector2 p = c->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
        float range = cb.size()[a] - vb.size()[a];
        if (range <= 0) continue;
        float wantMin = vb.min()[a] - Mathf::Clamp01(n[a]) * range;
        p[a] += wantMin - cb.min()[a];
    }
    // Leftover velocity would carry the content away from the requested place.
    velocity_ = {};
    SetContentPosition(p);
}

// Stops content that is still coasting.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* view = ViewRect();
    if (!isActiveAndEnabled() || !view || !content) return;
    if (!view->ScreenPointToLocalPoint(e.position, pointerStart_)) return;
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* view = ViewRect();
    if (!dragging_ || !view || !content) return;
    Vector2 local;
    if (!view->ScreenPointToLocalPoint(e.position, local)) return;
    // Measured from the start of the drag, not from the last event, so corrections at the ends do
    // not add up and the content meets the pointer again on the way back.
    Vector2 position = contentStart_ + (local - pointerStart_);
    Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        Rect cb, vb;
        Bounds(cb, vb);
        // The offset has pulled the position back to the limit; this gives a damped part of the
        // overshoot back.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, vb.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, vb.height);
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(Vector2 delta) {
    RectTransform* c = content.get();
    if (!c) return;
    delta.y = -delta.y;
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        // The larger component drives the one enabled axis, so a plain wheel also scrolls a
        // horizontal list: delta (0, 1) has become y -1 above and moves the content left.
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = c->anchoredPosition() + delta * scrollSensitivity;
    // Only Clamped stops at the end here; Elastic may overshoot and is brought back by LateUpdate.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
    SetContentPosition(position);
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    const float dt = Time::unscaledDeltaTime;
    // The velocity estimate below divides by dt.
    if (!(dt > 0)) return;
    Vector2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vector2::zero() || velocity_ != Vector2::zero())) {
        Vector2 position = c->anchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity_[a];
                // Keeps the smoothing time above zero.
                float smooth = elasticity > 0 ? elasticity : 0.0001f;
                position[a] = Mathf::SmoothDamp(position[a], position[a] + offset[a], speed, smooth, Mathf::Infinity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[a] = speed;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // at 0.135, a speed of 1000 falls to 135.
                velocity_[a] *= std::pow(Mathf::Clamp01(decelerationRate), dt);
                // Exponential decay never reaches zero by itself, so speeds below one unit per
                // second are cut off.
                if (std::fabs(velocity_[a]) < 1) velocity_[a] = 0;
                position[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            Vector2 clamp = CalculateOffset(position - c->anchoredPosition());
            position += clamp;
            // An axis that hit its end loses its speed; the other keeps coasting.
            for (int a = 0; a < 2; ++a)
                if (clamp[a] != 0) velocity_[a] = 0;
        }
        SetContentPosition(position);
    }
    if (dragging_ && inertia && havePrevious_) {
        Vector2 now = (c->anchoredPosition() - previous_) / dt;
        // Blends towards the measured speed, by about 0.17 per frame at 60 frames per second, so
        // one jerky frame does not decide the speed at release.
        velocity_ = Vector2::Lerp(velocity_, now, dt * 10);
    }
    // Recorded outside drags too, so a drag's first estimate starts from the latest position.
    previous_ = c->anchoredPosition();
    havePrevious_ = true;
}

void ScrollRect::Fields(FieldIO& io) {
    io("content", content);
    io("viewport", viewport);
    io("horizontal", horizontal);
    io("vertical", vertical);
    io("movementType", movementType);
    io("elasticity", elasticity);
    io("inertia", inertia);
    io("decelerationRate", decelerationRate);
    io("scrollSensitivity", scrollSensitivity);
}

}  // namespace engine
