#pragma once
// Small reads and writes of interface objects by name for the game controller's files. A name
// the interface lacks is skipped: screens come with the scene, and each caller works with
// whatever part of them exists.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "garage/Game.h"

namespace ui {

// The object's own text, else the first text below it.
inline engine::Text* TextOf(engine::GameObject* go) {
    if (!go) return nullptr;
    if (auto* t = go->GetComponent<engine::Text>()) return t;
    return go->GetComponentInChildren<engine::Text>(true);
}
inline engine::Text* TextOf(const std::string& name) { return TextOf(Game::UIObject(name)); }

// A field the scene left unset is looked up by the object's name (the interface first).
inline void Resolve(engine::Ref<engine::GameObject>& field, const char* name) {
    if (!field) field = Game::SceneObject(name);
}

template <class T>
void ResolveComponent(engine::Ref<T>& field, const char* name) {
    if (field) return;
    if (engine::GameObject* go = Game::SceneObject(name)) field = go->GetComponent<T>();
}

inline void SetText(const std::string& name, const std::string& value) {
    if (engine::Text* t = TextOf(name)) t->text = value;
}

inline engine::Image* ImageOf(const std::string& name) {
    engine::GameObject* go = Game::UIObject(name);
    return go ? go->GetComponent<engine::Image>() : nullptr;
}

inline void SetInteractable(const std::string& name, bool on) {
    engine::GameObject* go = Game::UIObject(name);
    if (auto* s = go ? go->GetComponent<engine::Selectable>() : nullptr) s->SetInteractable(on);
}

inline void SetFill(const std::string& name, float amount) {
    if (engine::Image* image = ImageOf(name)) image->fillAmount = amount;
}

// A bar drawn by its x scale.
inline void SetScaleX(const std::string& name, float x) {
    engine::GameObject* go = Game::UIObject(name);
    if (!go) return;
    engine::Vector3 s = go->transform()->localScale();
    s.x = x;
    go->transform()->SetLocalScale(s);
}

}  // namespace ui
