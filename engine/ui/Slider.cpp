/*
 * Turns a pointer position into a value in a range and shows that value through the anchors of the
 * fill and handle rects. A press or drag becomes a fraction from 0 to 1 along the axis, then a
 * value, which is clamped, stored, drawn and announced in that order. Reversed directions flip the
 * fraction both when reading the pointer and when drawing, and the two flips must agree or the
 * handle would run away from the pointer.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(Slider);

float Slider::ClampValue(float v) const {
    // NaN and infinity become the minimum, so value_ stays finite and the equality test in Set
    // works.
    if (!std::isfinite(v)) v = minValue_;
    // The bounds may be given in either order: a minimum of 10 and a maximum of 0 clamp to 0..10.
    float lo = std::fmin(minValue_, maxValue_), hi = std::fmax(minValue_, maxValue_);
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers_) v = Mathf::Round(v);
    return v;
}

float Slider::normalizedValue() const {
    // A range without length has no meaningful fraction, so the slider is drawn at its start.
    if (Mathf::Approximately(minValue_, maxValue_)) return 0;
    return Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::SetNormalizedValue(float n) { SetValue(Mathf::Lerp(minValue_, maxValue_, n)); }

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == minValue_) return;
    minValue_ = v;
    Set(value_, true);
    // Set returns early when the value survives the new range, yet its place moves: value 1 in
    // 0..1 sits at the end, in 0..2 at the middle.
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v) || v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
    if (v == wholeNumbers_) return;
    wholeNumbers_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::Set(float v, bool sendCallback) {
    float nv = ClampValue(v);
    // Also ends the loop when a listener sets the same value again.
    if (nv == value_) return;
    value_ = nv;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int a = axis();
    if (RectTransform* fill = fillRect.get()) {
        Image* img = fill->GetComponent<Image>();
        if (img && img->type == Image::Type::Filled) {
            // A filled image shows the fraction itself, so its anchors are left alone.
            img->fillAmount = n;
        } else {
            Vector2 amin = fill->anchorMin(), amax = fill->anchorMax();
            if (reversed()) {
                // At n = 0.25 a reversed fill spans 0.75..1 and a forward one 0..0.25; the other
                // axis keeps its anchors.
                amin[a] = 1 - n;
                amax[a] = 1;
            } else {
                amin[a] = 0;
                amax[a] = n;
            }
            fill->SetAnchors(amin, amax);
        }
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 amin = handle->anchorMin(), amax = handle->anchorMax();
        amin[a] = amax[a] = reversed() ? 1 - n : n;
        handle->SetAnchors(amin, amax);
    }
}

// The handle's parent comes first because the handle's anchors are fractions of it. With neither
// parent available, dragging has no effect.
RectTransform* Slider::ClickRect() const {
    if (RectTransform* h = handleRect.get())
        if (auto* p = dynamic_cast<RectTransform*>(h->parent())) return p;
    if (RectTransform* f = fillRect.get())
        if (auto* p = dynamic_cast<RectTransform*>(f->parent())) return p;
    return nullptr;
}

void Slider::UpdateDrag(const PointerEventData& e) {
    RectTransform* area = ClickRect();
    if (!area) return;
    Rect r = area->rect();
    int a = axis();
    float size = a == 0 ? r.width : r.height;
    // Written this way to reject NaN as well as zero and negative sizes before the division.
    if (!(size > 0)) return;
    Vector2 local;
    if (!area->ScreenPointToLocalPoint(e.position, local)) return;
    // Measures from the rect's corner: with x = -80 and width 160, a local x of 0 becomes 80, a
    // fraction of 0.5.
    local -= r.position();
    float n = Mathf::Clamp01((local[a] - offset_[a]) / size);
    SetNormalizedValue(reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (!IsActive() || !IsInteractable()) return;
    Selectable::OnPointerDown(e);
    // Clears the grip of an earlier press, which would otherwise shift a click on the track.
    offset_ = {};
    // Pressing on the handle keeps the handle under the finger instead of jumping.
    RectTransform* handle = handleRect.get();
    Vector2 local;
    if (handle && handle->ContainsScreenPoint(e.position) && handle->ScreenPointToLocalPoint(e.position, local))
        offset_ = local;
    else
        UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (!IsActive() || !IsInteractable()) return;
    UpdateDrag(e);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::Fields(FieldIO& io) {
    Selectable::Fields(io);
    float lo = minValue_, hi = maxValue_, v = value_;
    bool whole = wholeNumbers_;
    io("minValue", lo);
    io("maxValue", hi);
    io("wholeNumbers", whole);
    io("value", v);
    io("direction", direction);
    io("fillRect", fillRect);
    io("handleRect", handleRect);
    if (!io.reading()) return;
    // Loading bypasses Set, so no listener runs; OnEnable draws the result. The bounds are stored
    // first because ClampValue reads them.
    minValue_ = std::isfinite(lo) ? lo : 0;
    maxValue_ = std::isfinite(hi) ? hi : 1;
    wholeNumbers_ = whole;
    value_ = ClampValue(v);
}

}  // namespace engine
