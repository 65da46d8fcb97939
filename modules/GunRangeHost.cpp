#include "modules/GunRangeHost.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "framework/Menus.h"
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
}

void GunRangeHost::Fields(FieldIO& io) { io("PointsPerHit", PointsPerHit); }

void GunRangeHost::Start() {
    guns_ = GetComponent<Guns>();
    if (!guns_) {
        Log::Error("GunRangeHost: no Guns on \"" + name() + "\"");
        return;
    }
    gameObject()->SendMessage("ResetVariables");
    Guns::Equip(0);
    // The weapon starts dipped; the first reload raises it and fills the magazine.
    StartCoroutine(guns_->Reload());
    Guns::AllowFireReload = true;
}

void GunRangeHost::Update() {
    if (!guns_) return;
    // Without the game controller nothing else rebuilds this frame's touches.
    if (auto* menus = GetComponent<Menus>()) menus->CheckButtons();
    guns_->UpdateGun();
}
