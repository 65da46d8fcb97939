// The match's on-screen display: the three counters and their pop, the health bars' trail and
// flash, the floating damage numbers and the event feed.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// Returns a shared copy, so the record stays alive for as long as the caller holds it. An index
// out of range and an empty slot both come back null, which every caller here must test.
Game::ACreationPtr CarAt(int i) {
    if (i < 0 || i >= static_cast<int>(Game::CData.size())) return nullptr;
    return Game::CData[static_cast<size_t>(i)];
}

void SetScale(Transform* t, float s) {
    if (t) t->SetLocalScale(Vector3(s, s, s));
}

}  // namespace

float Game::CounterPopScale(float f) {
    return f < 0.5f ? 1 + 0.6f * Mathf::Min(2 * f, 1.0f) : 1.6f - 0.6f * Mathf::Min(2 * (f - 0.5f), 1.0f);
}

// The count is taken at the moment of the call, so a car's Dead or Quit flag has to be set first,
// as CarQuit does. The total is the fixed number of slots, not the number filled.
void Game::RefreshInGameRemaining() {
    ui::SetText("InGameRemainingValue",
                text::FormatInt(PlayersAlive()) + "<size='26'>/" + text::FormatInt(CarSlots) + "</size>");
}

// Half a second of pop, as f grows by 2 per second. With What 1 the kills are written once before
// the pop; with What 2 the damage is rewritten every frame; other values only animate.
Routine Game::CounterJump(std::string Counter, int What) {
    GameObject* go = UIObject(Counter);
    Ref<Transform> t = go ? go->transform() : nullptr;
    // Looks up car 0 anew on each call, so a record replaced during the pop is simply read from
    // then on.
    auto write = [&] {
        if (CData.empty() || !CData[0]) return;
        if (What == 1) ui::SetText(Counter, text::FormatInt(CData[0]->StatKills));
        if (What == 2) ui::SetText(Counter, text::FormatInt(Mathf::RoundToInt(CData[0]->StatDamageDealt)));
    };
    if (What == 1) write();
    for (float f = 0; f < 1;) {
        f += 2 * Time::deltaTime;
        if (What == 2) write();
        SetScale(t.get(), CounterPopScale(f));
        co_await NextFrame();
    }
    // The damage is written once more to catch hits that landed during the last wait.
    if (What == 2)
        write();
    else
        SetScale(t.get(), 1);
}

// After half a second the red bar slides for one second to the white bar's length. The white
// length is read every frame, so further hits move the goal: from 1 towards 0.6, the halfway point
// is 0.8.
Routine Game::AnimateHealthBar(int Index) {
    co_await WaitForSeconds(0.5f);
    const ACreationPtr car = CarAt(Index);
    if (!car || !car->HealthBarRed || !car->HealthBarWhite) co_return;
    const float from = car->HealthBarRed->localScale().x;
    for (float f = 0; f < 1;) {
        f += Time::deltaTime;
        // The bars can vanish during any wait, so they are tested again after each one.
        if (!car->HealthBarRed || !car->HealthBarWhite) co_return;
        Vector3 s = car->HealthBarRed->localScale();
        s.x = from + (car->HealthBarWhite->localScale().x - from) * Mathf::Min(f, 1.0f);
        car->HealthBarRed->SetLocalScale(s);
        co_await NextFrame();
    }
    if (!car->HealthBarRed || !car->HealthBarWhite) co_return;
    Vector3 s = car->HealthBarRed->localScale();
    // Lands exactly on the white length, even if that changed during the last wait.
    s.x = car->HealthBarWhite->localScale().x;
    car->HealthBarRed->SetLocalScale(s);
}

Routine Game::FlashRedHealthBar(int Index) {
    const ACreationPtr car = CarAt(Index);
    // One flash per car: every later hit at no health finds it running.
    if (!car || car->HealthBarFlashing) co_return;
    // Set before the first wait, so a second hit in the same frame already sees it. Both ways out
    // of the loop reach the line that clears it.
    car->HealthBarFlashing = true;
    float f = 0;
    while (true) {
        Image* bar = car->HealthBar.get();
        // Death is tested before health, so a dead car's bar stops on a steady colour: red without
        // health, white with some left.
        if (car->Dead) {
            if (bar) bar->color = car->Health > 0 ? Color::white() : Color(1, 0, 0, 1);
            break;
        }
        if (car->Health > 0) {
            if (bar) bar->color = Color::white();
            break;
        }
        f += 20 * Time::deltaTime;
        // One cycle takes about 0.31 seconds. The sine's negative half is clamped to 0, which
        // leaves the bar white for half of each cycle and swells it to red in the other half.
        const float b = Mathf::Clamp01(std::sin(f));
        if (bar) bar->color = Color(1, 1 - b, 1 - b, 1);
        co_await NextFrame();
    }
    car->HealthBarFlashing = false;
}

Routine Game::ShowDamageText(int Index, float Amount, Ref<Transform> Trans, Vector3 Pos) {
    GameObject* tpl = DamageTextPrefab.get();
    if (!tpl) co_return;
    Transform* parent = tpl->transform()->parent();
    // Made by the first number shown and shared by later ones; it is built again if it has been
    // destroyed.
    if (!DamageTextHolder) {
        DamageTextHolder = GameObject::Create("DamageTextHolder");
        Transform* h = DamageTextHolder->transform();
        h->SetParent(parent, false);
        h->SetLocalPosition(Vector3::zero());
        h->SetLocalScale(Vector3::one());
        h->SetLocalRotation(Quaternion::identity());
    }
    Ref<GameObject> copy = Instantiate(tpl);
    copy->SetActive(true);
    Transform* t = copy->transform();
    // The copy first joins the template's parent to take on its layout, then moves to the holder
    // with its world placement kept. Going straight to the holder with that flag would keep the
    // unparented placement instead.
    t->SetParent(parent, false);
    t->SetLocalScale(tpl->transform()->localScale());
    const ACreationPtr car = CarAt(Index);
    if (engine::Text* label = copy->GetComponent<engine::Text>()) {
        // A missing car or one without health shows "!" in place of the number.
        label->text = car && car->Health > 0 ? text::FormatInt(Mathf::RoundToInt(Amount)) : "!";
        if (Index == 0) {
            label->color = Color(1, 0, 0, 1);
            if (auto* outline = copy->GetComponent<Outline>()) outline->effectColor = Color(0.3f, 0.3f, 0.3f, 1);
        }
    }
    t->SetParent(DamageTextHolder->transform(), true);
    float remembered = 0;
    for (float f = 0; f < 2;) {
        if (!copy) co_return;
        t = copy->transform();
        f += Time::deltaTime;
        float scale = t->localScale().x;
        if (f < 0.315f) {
            // A sine with its peak of 1.6 at 0.175 seconds, cut off at 0.315 on the way down,
            // where it is near 0.5. The last value is remembered as the size for the rest of the
            // show.
            scale = 1.6f * std::sin(f * 360 * Mathf::Deg2Rad / 0.7f);
            remembered = scale;
        }
        // Shrinks to nothing between 1 and 1.25 seconds; the copy then stays at zero size until 2.
        if (f > 1) scale = remembered * (1 - Mathf::Min((f - 1) * 4, 1.0f));
        SetScale(t, scale);
        // Follows the given transform while it exists and falls back to the fixed point once it is
        // gone. The height above it grows from 0.3 to 1.5.
        const Vector3 at = Trans ? Trans->position() : Pos;
        t->SetPosition(at + Vector3(0, 0.3f + 0.6f * f, 0));
        if (Camera* cam = Camera::main()) {
            t->LookAt(cam->transform()->position());
            // LookAt turns the text's forward axis to the camera, which would show it mirrored;
            // the half turn makes it readable.
            t->Rotate(Vector3(0, 180, 0));
        }
        co_await NextFrame();
    }
    if (copy) Destroy(copy.get());
}

Routine Game::ItemFeed(std::string TheText) {
    GameObject* tpl = InGameFeedPrefab.get();
    if (!tpl) co_return;
    Ref<GameObject> line = Instantiate(tpl);
    line->SetActive(true);
    Transform* t = line->transform();
    t->SetParent(tpl->transform()->parent(), false);
    t->SetLocalScale(tpl->transform()->localScale());
    t->SetLocalPosition(tpl->transform()->localPosition());
    t->SetAsLastSibling();
    // Listed while it is on screen, so that other code can clear the feed early. The test after
    // the waits covers that case.
    FeedObjectsToDestroy.emplace_back(line.get());
    if (t->childCount() > 0)
        if (engine::Text* label = ui::TextOf(t->GetChild(0)->gameObject())) label->text = TheText;
    co_await WaitForSeconds(0.5f);
    co_await WaitForSeconds(5);
    if (!line) co_return;
    // Takes out this line's entry and sweeps up those whose objects are already gone.
    std::erase_if(FeedObjectsToDestroy, [&](const Ref<GameObject>& o) { return !o || o.get() == line.get(); });
    Destroy(line.get());
}

Routine Game::Asdf(Ref<Rigidbody>) { co_await NextFrame(); }
