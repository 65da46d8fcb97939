/*
 * Builds a small canvas with a dark strip and one text line, then refreshes that line after each
 * frame's updates. Show makes the objects on its first call and hands the text to the component
 * through text_; LateUpdate formats the latest statistics and compares them with line_, the copy
 * of what was last shown.
 */
#include "engine/render/FrameStatsLine.h"

#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

void FrameStatsLine::Show() {
    static bool shown = false;
    if (shown) return;
    shown = true;
    GameObject* root = GameObject::Create("Frame Stats");
    root->UseTransform<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 32767;
    // A dark strip behind the line keeps it readable on any screen.
    GameObject* strip = GameObject::Create("Frame Stats Strip");
    auto* srt = strip->UseTransform<RectTransform>();
    srt->SetParent(root->transform(), false);
    srt->SetAnchors({0, 0}, {1, 0});
    srt->SetPivot({0, 0});
    srt->SetAnchoredPosition({0, 0});
    srt->SetSizeDelta({0, 20});
    auto* back = strip->AddComponent<Image>();
    back->color = Color(0, 0, 0, 0.6f);
    back->raycastTarget = false;
    GameObject* line = GameObject::Create("Frame Stats Line");
    auto* rt = line->UseTransform<RectTransform>();
    rt->SetParent(root->transform(), false);
    rt->SetAnchors({0, 0}, {1, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({4, 2});
    // The anchors stretch across the parent's width, so the size is added to it. In a parent 1280
    // wide the line is 1272 wide and starts at 4, which leaves 4 on each side; its top, 2 + 18,
    // meets the strip's at 20.
    rt->SetSizeDelta({-8, 18});
    auto* text = line->AddComponent<Text>();
    text->fontSize = 12;
    text->raycastTarget = false;
    text->supportRichText = false;
    text->color = Color(1, 1, 0.4f, 0.9f);
    text->alignment = TextAnchor::LowerLeft;
    text->horizontalOverflow = HorizontalWrapMode::Overflow;
    root->AddComponent<FrameStatsLine>()->text_ = text;
    // The strip and the line are children of the root, so keeping the root keeps them too.
    DontDestroyOnLoad(root);
}

void FrameStatsLine::LateUpdate() {
    if (!text_) return;
    char line[sizeof(line_)];
    Graphics::FormatStats(Graphics::lastStats(), line, sizeof(line));
    // Only a changed line is handed to the text (its layout is then made again).
    if (std::strcmp(line, line_) == 0) return;
    std::memcpy(line_, line, sizeof(line_));
    text_->text.assign(line_);
}

BLOCKBOUT_COMPONENT(FrameStatsLine);

}  // namespace engine
