#include "modules/GunRangeHost.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "modules/Guns.h"

using namespace engine;

BLOCKBOUT_COMPONENT(GunRangeHost);

GunRangeHost::GunRangeHost() {
    OnMessage("GunsHit", [this](const MsgArg& arg) {
        ++reports_;
        const auto* info = arg.AsRecord<Guns::BulletInfo>();
        // The report at start and shots into nothing carry no collider.
        if (!info || !info->RayHit.collider) return;
        ++hits_;
        StartCoroutine(Guns::ShowPoints(PointsPerHit));
    });
    // The framework's start-up asks the game controller for its tunables; this scene has no game
    // controller and so no tunables.
    OnMessage("InitializeTune", []() {});
}

void GunRangeHost::Fields(FieldIO& io) { io("PointsPerHit", PointsPerHit); }

void GunRangeHost::Start() {
    guns_ = GetComponent<Guns>();
    if (!guns_) {
        Log::Error("GunRangeHost: no Guns on \"" + name() + "\"");
        return;
    }
    // The framework starts behind a black fade, as the game's mode switch lifts it.
    if (auto* menus = GetComponent<Menus>()) menus->StartCoroutine(menus->Fade(0));
    SizeInterface();
    gameObject()->SendMessage("ResetVariables");
    Guns::Equip(0);
    // The weapon starts dipped; the first reload raises it and fills the magazine.
    StartCoroutine(guns_->Reload());
    Guns::AllowFireReload = true;
}

void GunRangeHost::SizeInterface() {
    // The interface canvas draws in pixels: its sizes follow the interface scale.
    const float S = Settings::Scale;
    const float bar = std::max(2.0f, S);
    for (Image* h : {guns_->CrosshairH1.get(), guns_->CrosshairH2.get()})
        if (h) {
            h->rectTransform()->SetSizeDelta(Vector2(5 * S, bar));
            h->rectTransform()->SetAnchoredPosition(Vector2(h->rectTransform()->anchoredPosition().x, -bar / 2));
        }
    for (Image* v : {guns_->CrosshairV1.get(), guns_->CrosshairV2.get()})
        if (v) {
            v->rectTransform()->SetSizeDelta(Vector2(bar, 5 * S));
            v->rectTransform()->SetAnchoredPosition(Vector2(-bar / 2, v->rectTransform()->anchoredPosition().y));
        }
    // The reload handle sits in the top-right corner, where a drag may begin.
    if (Image* button = guns_->ReloadButton.get()) {
        button->rectTransform()->SetSizeDelta(Vector2(40 * S, 40 * S));
        button->rectTransform()->SetAnchoredPosition(Vector2(-35 * S, -35 * S));
    }
    if (Image* help = guns_->ReloadHelp.get()) {
        help->rectTransform()->SetSizeDelta(Vector2(24 * S, 36 * S));
        help->rectTransform()->SetAnchoredPosition(Vector2(-35 * S, -90 * S));
    }
    if (Text* ammo = guns_->AmmoFont.get()) {
        ammo->fontSize = static_cast<int>(18 * S);
        ammo->rectTransform()->SetSizeDelta(Vector2(50 * S, 30 * S));
        ammo->rectTransform()->SetAnchoredPosition(Vector2(-90 * S, -35 * S));
    }
    guns_->ResolutionChanged();
}

void GunRangeHost::Update() {
    if (!guns_) return;
    // Without the game controller nothing else rebuilds this frame's touches.
    if (auto* menus = GetComponent<Menus>()) menus->CheckButtons();
    guns_->UpdateGun();
}
