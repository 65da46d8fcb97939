// A car's health: what a hit, a flip or a retirement costs, and its bar.
#include "engine/core/GameObject.h"
#include "garage/Game.h"

using namespace engine;

void Game::TakeDamage(int Index, float Amount) {
    if (TestDrive) return;
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return;
    ACreation& car = *CData[static_cast<size_t>(Index)];
    if ((Amount < 0 && car.Health <= 0) || (Amount > 0 && car.Health >= 1)) return;
    car.Health = Mathf::Clamp(car.Health + Amount, 0.0f, 1.0f);
    if (car.HealthBarWhite) {
        Vector3 s = car.HealthBarWhite->localScale();
        s.x = car.Health;
        car.HealthBarWhite->SetLocalScale(s);
    }
    // The bar's trail and flash come with the in-match display, by name.
    if (car.HealthBarAnimation) StopCoroutine(car.HealthBarAnimation);
    car.HealthBarAnimation = {};
    if (HasHandler("AnimateHealthBar")) car.HealthBarAnimation = StartCoroutine("AnimateHealthBar", Index);
    if (car.Health <= 0) StartNamed("FlashRedHealthBar", Index);
}
