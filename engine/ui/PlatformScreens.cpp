// The desktop face of the platform stand-ins: the full-screen placeholder that an ad or a
// game-services screen shows (title, seconds left, body, close box) over every canvas, and the
// one-line notice of what left the game. Kept as an interface object of the engine's own, made
// on first need and kept across scene loads.
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Text.h"
#include "engine/platform/PlatformNotices.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

// Handles to the objects Build makes. Refresh tests them all before use and rebuilds the whole
// tree when one has gone null.
struct View {
    Ref<GameObject> root;
    Ref<GameObject> cover;
    Ref<engine::Text> title, body, hint;
    Ref<GameObject> bar;
    Ref<engine::Text> notice;
};

// Constructed on the first call, so it does not depend on the order in which static objects are
// initialized.
View& V() {
    static View v;
    return v;
}

// `min` and `max` are anchors, as fractions of the parent. With a zero size delta the rect is
// exactly the span between them: on a parent 1080 units high, the notice bar's 0 to 0.06 comes to
// 64.8 units.
GameObject* Child(Transform* parent, const char* name, Vector2 min, Vector2 max) {
    GameObject* go = GameObject::Create(name);
    auto* rect = go->UseTransform<RectTransform>();
    rect->SetParent(parent, false);
    rect->SetAnchors(min, max);
    rect->SetSizeDelta({0, 0});
    rect->SetAnchoredPosition({0, 0});
    return go;
}

engine::Text* Label(Transform* parent, const char* name, Vector2 min, Vector2 max, int size, TextAnchor anchor) {
    GameObject* go = Child(parent, name, min, max);
    auto* t = go->AddComponent<engine::Text>();
    t->fontSize = size;
    t->alignment = anchor;
    t->color = Color(1, 1, 1, 1);
    t->raycastTarget = false;
    return t;
}

void Build() {
    View& v = V();
    GameObject* root = GameObject::Create("PlatformScreens");
    root->layer = 5;
    root->UseTransform<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 32767;  // over every canvas of the game
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1920, 1080};
    scaler->matchWidthOrHeight = 1;
    DontDestroyOnLoad(root);
    v.root = root;

    GameObject* cover = Child(root->transform(), "PlaceholderCover", {0, 0}, {1, 1});
    cover->AddComponent<Image>()->color = Color(0.06f, 0.07f, 0.1f, 1);
    v.cover = cover;
    v.title = Label(cover->transform(), "PlaceholderTitle", {0.1f, 0.62f}, {0.9f, 0.8f}, 72, TextAnchor::MiddleCenter);
    v.body = Label(cover->transform(), "PlaceholderBody", {0.1f, 0.25f}, {0.9f, 0.6f}, 40, TextAnchor::UpperCenter);
    v.hint = Label(cover->transform(), "PlaceholderClose", {0.8f, 0.86f}, {0.99f, 0.99f}, 36, TextAnchor::MiddleCenter);

    GameObject* bar = Child(root->transform(), "DesktopNotice", {0, 0}, {1, 0.06f});
    bar->AddComponent<Image>()->color = Color(0, 0, 0, 0.7f);
    // The notice strip lets pointer events through to whatever lies under it.
    bar->GetComponent<Image>()->raycastTarget = false;
    v.bar = bar;
    v.notice = Label(bar->transform(), "DesktopNoticeText", {0.02f, 0}, {0.98f, 1}, 30, TextAnchor::MiddleLeft);
}

// Polls both notice sources. Nothing is built until one of them shows, and afterwards the tree is
// switched off when idle, not destroyed.
void Refresh() {
    View& v = V();
    const bool cover = PlaceholderScreen::IsShowing();
    const bool note = DesktopNotice::IsShowing();
    if (!cover && !note) {
        if (v.root) v.root->SetActive(false);
        return;
    }
    // One lost part is enough to start again. The old root goes first, so that two trees do not
    // stay side by side, and Build then overwrites every handle.
    if (!v.root || !v.cover || !v.title || !v.body || !v.hint || !v.bar || !v.notice) {
        if (v.root) Destroy(v.root.get());
        Build();
    }
    v.root->SetActive(true);
    v.cover->SetActive(cover);
    if (cover) {
        v.title->text = PlaceholderScreen::Title();
        std::string body = text::Join(PlaceholderScreen::Body(), "\n");
        // Rounded up, so 4.2 seconds left reads "5 s" and 0 appears only when no time remains.
        int left = static_cast<int>(std::ceil(PlaceholderScreen::SecondsLeft()));
        // The blank line separates body and countdown; an empty body leaves the countdown alone on
        // the first line.
        v.body->text = body + (body.empty() ? "" : "\n\n") + std::to_string(left) + " s";
        v.hint->text = "Close [Esc]";
    }
    // The cover wins when both show. The notice text below is still updated, so it is current when
    // the cover goes.
    v.bar->SetActive(note && !cover);
    if (note) v.notice->text = DesktopNotice::Text();
}

// The comma expression registers Refresh during static initialization and then yields true, so no
// other code has to call into this one.
const bool installed = (Engine::AddPump(Refresh), true);

}  // namespace
}  // namespace engine
