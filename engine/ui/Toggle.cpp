/*
 * Switches on/off controls and keeps grouped ones exclusive. Clicks and both public setters end in
 * Toggle::Set, which stores the value, lets an active group turn the other toggles off or refuse a
 * switch-off, then fades the checkmark and runs the listeners. The group changes its toggles
 * through that same Set, so the two classes call each other in turn; the early return on an
 * unchanged value ends the exchange.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"

namespace engine {

BLOCKBOUT_COMPONENT(Toggle);
BLOCKBOUT_COMPONENT(ToggleGroup);

// ---- ToggleGroup

void ToggleGroup::RegisterToggle(Toggle* t) {
    if (t && std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
    // Also drops references that no longer lead to a toggle.
    std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

// The given toggle must already be on and registered: Set turns a toggle back on when it finds
// none on in a group without allowSwitchOff.
void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // Walks a copy, because listeners run by SetIsOn may register or unregister toggles.
    auto list = toggles_;
    for (auto& r : list) {
        Toggle* t = r.get();
        if (!t || t == toggle || !t->isOn()) continue;
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& r) { return r && r->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& r : toggles_)
        if (r && r->isOn()) out.push_back(r.get());
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool old = allowSwitchOff;
    // Without this, Set would turn the last toggle straight back on.
    allowSwitchOff = true;
    auto list = toggles_;
    for (auto& r : list)
        if (Toggle* t = r.get()) sendCallback ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
    allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    if (allowSwitchOff) return;
    auto on = ActiveToggles();
    if (on.empty()) {
        for (auto& r : toggles_)
            if (r) {
                r->SetIsOn(true);
                return;
            }
        return;
    }
    // on[0] stays on, so Set accepts switching the rest off.
    for (size_t i = 1; i < on.size(); ++i) on[i]->SetIsOn(false);
}

void ToggleGroup::Fields(FieldIO& io) { io("allowSwitchOff", allowSwitchOff); }

// ---- Toggle

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) g->RegisterToggle(this);
    PlayEffect(true);
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
    Selectable::OnDisable();
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (group_.get() == group) return;
    if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
    group_ = group;
    if (group && IsActive()) {
        group->RegisterToggle(this);
        if (isOn_) group->NotifyToggleOn(this);
    }
}

void Toggle::Set(bool value, bool sendCallback) {
    bool before = isOn_;
    if (before == value) return;
    isOn_ = value;
    ToggleGroup* g = group_.get();
    if (g && g->isActiveAndEnabled() && IsActive()) {
        // In a group that must keep one on, the last one on stays on.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            // If the sole toggle on is set to false, isOn_ goes back to true here, equals before
            // again, and no listener runs.
            isOn_ = true;
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (sendCallback && isOn_ != before) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect(bool instant) {
    if (Graphic* g = graphic.get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::Fields(FieldIO& io) {
    Selectable::Fields(io);
    bool on = isOn_;
    io("isOn", on);
    io("toggleTransition", toggleTransition);
    io("graphic", graphic);
    io("group", group_);
    // Loading bypasses Set, so neither the group rule nor the listeners run; OnEnable matches the
    // checkmark to the value.
    if (io.reading()) isOn_ = on;
}

}  // namespace engine
