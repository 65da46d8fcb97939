#pragma once
// An on/off control with a checkmark graphic, optionally one of a group in which at most one
// (or, without allowSwitchOff, exactly one) is on.
#include <vector>

#include "engine/ui/EnumFields.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Toggle;

class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff = false;

    // Turns every other toggle of the group off.
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // Without allowSwitchOff, exactly one toggle ends up on (the first one on, else the first).
    void EnsureValidState();

    void Start() override { EnsureValidState(); }
    void Fields(FieldIO& io) override;

private:
    std::vector<Ref<Toggle>> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    enum class ToggleTransition { None, Fade };

    ToggleTransition toggleTransition = ToggleTransition::Fade;
    // The checkmark: shown while on (its alpha fades on unscaled time).
    Ref<Graphic> graphic;
    // Runs with the new value whenever it changes.
    UIEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    ToggleGroup* group() const { return group_.get(); }
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldIO& io) override;

private:
    void Set(bool value, bool sendCallback);
    void PlayEffect(bool instant);

    bool isOn_ = true;
    Ref<ToggleGroup> group_;
};
BLOCKBOUT_ENUM_FIELD(Toggle::ToggleTransition, "None", "Fade");

}  // namespace engine
