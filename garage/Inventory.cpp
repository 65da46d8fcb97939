// The editor's inventory strip with its previews, locks, counts and minimum arrows; the build
// indicators on every face a tap would accept; the weight display; and the whole-car checks a
// car must pass before it is saved or driven.
#include <limits>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// Separates a button's own graphics from the block previews hung under it: children on this layer
// stay in place, while children on other layers are moved, hidden and turned as previews.
constexpr int kLayerInterface = 5;
constexpr float kPreviewScale = 43;
constexpr float kPreviewTurnSpeed = 50;  // degrees per second

void Show(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// Null means either an index outside the list or an entry that was left unset, so callers need a
// single test. A slot of -1, used for no selection, also gives null.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

// Fills a list with "<prefix>0", "<prefix>1", ... until a name is missing.
void FindNumbered(std::vector<Ref<GameObject>>& list, const std::string& prefix) {
    // A list that already has entries is kept as it is, which makes repeated calls cheap. The
    // numbering must have no gap: with 0, 1 and 3 in the interface, the list ends after 1.
    if (!list.empty()) return;
    for (int n = 0;; ++n) {
        GameObject* go = Game::UIObject(prefix + std::to_string(n));
        if (!go) break;
        list.emplace_back(go);
    }
}

float AnchoredX(GameObject* go) {
    auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    return rt ? rt->anchoredPosition().x : 0.0f;
}

void SetAnchoredX(const std::string& name, float x) {
    GameObject* go = Game::UIObject(name);
    if (auto* rt = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr)
        rt->SetAnchoredPosition(Vector2(x, rt->anchoredPosition().y));
}

}  // namespace

// Must run before ShowInventory, which sizes its page by InventoryButtons. It can be called again
// at any time, since it fills only what is still empty or unset.
void Game::ResolveEditorObjects() {
    FindNumbered(InventoryButtons, "InventoryButton");
    FindNumbered(InventoryLocks, "InventoryLock");
    FindNumbered(InventoryAmounts, "InventoryAmount");
    FindNumbered(InventoryMinimumArrows, "InventoryMinimumArrow");
    FindNumbered(InventoryExtensionButtons, "InventoryExtensionButton");
    FindNumbered(InventoryExtensionLocks, "InventoryExtensionLock");
    if (!GridParent)
        if (GameObject* go = SceneObject("GridParent")) GridParent = go->transform();
    if (!GridCubePrefab) GridCubePrefab = SceneObject("GridCubePrefab");
}

// Clears the page first, then lets InventoryAssignChild fill each slot from the new group. The
// selection is dropped at the end because its slot number would now point at a different block
// type.
void Game::ShowInventory(int Group) {
    CurrentInventoryGroup = Group;
    Menus::Sho("InventoryMenu");
    InventoryBlocksToShow.assign(InventoryButtons.size(), nullptr);
    for (int slot = 0; slot < static_cast<int>(InventoryButtons.size()); ++slot) InventoryAssignChild(slot);
    SwitchInventory(-1, 0);
}

// Rebuilds one slot from CraftTypes: the slot shows the type that comes at that position among the
// types of the current group. When the slot is the selected one, the extension buttons are filled
// with the type's other pieces as well.
void Game::InventoryAssignChild(int slot) {
    GameObject* button = At(InventoryButtons, slot);
    if (!button || slot >= static_cast<int>(InventoryBlocksToShow.size())) return;
    // Earlier previews leave the button before anything new is placed, so a slot that ends up
    // empty shows none.
    InventoryRemoveChild(button->transform());

    std::shared_ptr<InventoryType> entry;
    int count = 0;
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        const CraftType& type = CraftTypes[static_cast<size_t>(t)];
        if (type.InventoryGroup != CurrentInventoryGroup) continue;
        // Counts only types of this group. For slot 2, the first two matches raise count to 1 and
        // 2 and are passed over, and the third match is taken.
        if (count++ != slot) continue;
        entry = std::make_shared<InventoryType>(t);
        // The piece used last leads the list, so it appears on the main button. With four pieces
        // and a last piece of 2, the list becomes 2, 0, 1, 3, less the pieces that are hidden
        // until unlocked and still locked.
        const int first = Mathf::Clamp(type.InventoryLastPiece, 0, static_cast<int>(type.Pieces.size()) - 1);
        entry->BlocksToUse.emplace_back(t, first);
        if (!type.InventoryForceHighest)
            for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p)
                if (p != first && (!type.Pieces[static_cast<size_t>(p)].HiddenUntilUnlocked || PieceUnlocked(t, p)))
                    entry->BlocksToUse.emplace_back(t, p);
        break;
    }
    InventoryBlocksToShow[static_cast<size_t>(slot)] = entry;
    // Stops before any piece is indexed: a slot beyond the group's types has no entry, and a type
    // without pieces has nothing to preview.
    if (!entry || entry->BlocksToUse.empty() || CraftTypes[static_cast<size_t>(entry->Type)].Pieces.empty()) {
        Show(At(InventoryLocks, slot), false);
        return;
    }

    // Moves the piece's one preview object under the button instead of copying it, so a preview
    // can be in one place at a time. Scale and position are set after the parent, because they are
    // relative to it.
    auto place = [this](const BlockToUse& b, GameObject* under) {
        const CraftType& type = CraftTypes[static_cast<size_t>(b.Type)];
        GameObject* inv = type.Pieces[static_cast<size_t>(b.Piece)].Inv.get();
        if (!inv) return;
        Transform* t = inv->transform();
        t->SetParent(under->transform(), true);
        const float s = kPreviewScale * type.InvScale;
        t->SetLocalScale(Vector3(s, s, s));
        t->SetLocalPosition(Vector3(0, 0, -50));
        inv->SetActive(true);
    };
    const BlockToUse& first = entry->BlocksToUse[0];
    if (GameObject* lock = At(InventoryLocks, slot)) lock->SetActive(!PieceUnlocked(first.Type, first.Piece));
    place(first, button);

    if (slot != SelectedInventorySlot) return;
    for (int k = 0; k < static_cast<int>(InventoryExtensionButtons.size()); ++k) {
        GameObject* ext = At(InventoryExtensionButtons, k);
        if (!ext) continue;
        InventoryRemoveChild(ext->transform());
        GameObject* lock = At(InventoryExtensionLocks, k);
        // Entry 0 is already on the main button, so extension button k shows entry k + 1. Buttons
        // past the end of the list are hidden together with their locks.
        if (k + 1 < static_cast<int>(entry->BlocksToUse.size())) {
            const BlockToUse& b = entry->BlocksToUse[static_cast<size_t>(k + 1)];
            ext->SetActive(true);
            place(b, ext);
            if (lock) lock->SetActive(!PieceUnlocked(b.Type, b.Piece));
        } else {
            ext->SetActive(false);
            if (lock) lock->SetActive(false);
        }
    }
}

void Game::InventoryRemoveChild(Transform* TheParent) {
    if (!TheParent) return;
    // Works on a copy because SetParent changes the parent's own child list during the loop.
    std::vector<Transform*> children(TheParent->children().begin(), TheParent->children().end());
    for (Transform* c : children) {
        if (c->gameObject()->layer == kLayerInterface) continue;
        // Previews are parked under InventoryHolder and switched off, not destroyed, so that
        // InventoryAssignChild can place them again later.
        c->SetParent(InventoryHolder ? InventoryHolder->transform() : nullptr, true);
        c->gameObject()->SetActive(false);
    }
}

// Selects a piece of a slot, where ExtensionSlot is an index into the slot's BlocksToUse and 0 is
// the piece on the main button. An InventorySlot of -1 clears the selection. Bad input is turned
// away before anything on screen changes.
void Game::SwitchInventory(int InventorySlot, int ExtensionSlot) {
    std::shared_ptr<InventoryType> entry;
    if (InventorySlot != -1) {
        // A slot outside the strip, an empty slot or a piece beyond its list is inert.
        if (InventorySlot < 0 || InventorySlot >= static_cast<int>(InventoryBlocksToShow.size())) return;
        entry = InventoryBlocksToShow[static_cast<size_t>(InventorySlot)];
        if (!entry || ExtensionSlot < 0 || ExtensionSlot >= static_cast<int>(entry->BlocksToUse.size())) return;
    }
    DestroyBuildIndicators();
    Menus::Hid("InventoryExtensionMenu");
    RefreshInventoryAmounts();
    if (InventorySlot == -1) {
        Menus::Hid("InventoryColorButton");
        Menus::Hid("InventorySelector");
        Menus::Hid("InventoryXHighlight");
        Menus::Hid("InventoryRotateHighlight");
        SelectedInventorySlot = -1;
        return;
    }
    // Choosing a block ends the delete and rotate modes, and their highlights are hidden further
    // down to match.
    BuildDelete = false;
    BuildRotate = false;
    Menus::Sho("InventorySelector");
    if (GameObject* arrow = At(InventoryMinimumArrows, InventorySlot)) arrow->SetActive(false);
    SelectedInventoryPiece = entry->BlocksToUse[static_cast<size_t>(ExtensionSlot)].Piece;
    SelectedInventorySlot = InventorySlot;
    SelectedInventoryType = entry->Type;
    // Remembered per type, and written before InventoryAssignChild runs below, which reads it to
    // put the chosen piece at the front of the slot.
    CraftTypes[static_cast<size_t>(entry->Type)].InventoryLastPiece = SelectedInventoryPiece;

    // Runs again now that the selection fields hold the new slot and type, so the remaining count
    // appears at the new slot.
    RefreshInventoryAmounts();
    if (SelectedInventoryType == static_cast<int>(Types::Decal))
        Menus::Sho("InventoryColorButton");
    else
        Menus::Hid("InventoryColorButton");
    // Replaces the slot's entry with a reordered one; the local entry still holds the old list.
    // The piece at a given extension index can change here, so an index kept from before the call
    // may name another piece.
    InventoryAssignChild(InventorySlot);
    Menus::Hid("InventoryXHighlight");
    Menus::Hid("InventoryRotateHighlight");
    SetAnchoredX("InventorySelector", AnchoredX(At(InventoryButtons, InventorySlot)));
    ShowBuildIndicators();
}

// Only the selected slot shows how many more blocks of its type may be placed; the other labels
// are hidden. With a limit of 4 and 3 placed it shows 1, and at 0 the number turns red.
void Game::RefreshInventoryAmounts() {
    for (int i = 0; i < static_cast<int>(InventoryAmounts.size()); ++i) {
        GameObject* amount = At(InventoryAmounts, i);
        if (!amount) continue;
        const CraftType* type = i == SelectedInventorySlot ? TypeOf(SelectedInventoryType) : nullptr;
        // The largest int as BuildMaximum means the type has no limit, so there is no count to
        // show.
        if (!type || type->BuildMaximum == std::numeric_limits<int>::max() || CData.empty() || !CData[0]) {
            amount->SetActive(false);
            continue;
        }
        // A car saved elsewhere may hold more than the limit: it shows 0, never a negative.
        const int left =
            Mathf::Max(0, type->BuildMaximum - BlocksOfType(CData[0]->BlockDictionary, SelectedInventoryType));
        amount->SetActive(true);
        if (engine::Text* t = ui::TextOf(amount)) {
            t->text = text::FormatInt(left);
            t->color = left != 0 ? Color::white() : Color(1, 0.1f, 0.1f, 1);
        }
    }
}

void Game::HideInventoryMinimumArrows() {
    for (auto& arrow : InventoryMinimumArrows) Show(arrow, false);
}

// Marks the slots whose block type is still below its minimum. If the open page has none, it turns
// to the group of the first type that falls short and marks that page. It only switches arrows on;
// HideInventoryMinimumArrows clears them.
void Game::ShowInventoryMinimumArrows() {
    if (CData.empty() || !CData[0]) return;
    const BlockMap* D = &CData[0]->BlockDictionary;
    auto showPage = [&] {
        bool any = false;
        for (int i = 0; i < static_cast<int>(InventoryBlocksToShow.size()); ++i) {
            const auto& entry = InventoryBlocksToShow[static_cast<size_t>(i)];
            if (!entry || !NotEnoughBlocksOfType(D, entry->Type)) continue;
            if (GameObject* arrow = At(InventoryMinimumArrows, i)) arrow->SetActive(true);
            any = true;
        }
        return any;
    };
    if (showPage()) return;
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        if (!NotEnoughBlocksOfType(D, t)) continue;
        const int group = CraftTypes[static_cast<size_t>(t)].InventoryGroup;
        // A group of -1 has no page to open, so the search ends without an arrow.
        if (group == -1) return;
        ShowInventory(group);
        // ShowInventory has just refilled InventoryBlocksToShow, so the same check now reads the
        // new page.
        showPage();
        return;
    }
}

Routine Game::RotateInventory() {
    while (true) {
        // Scaled by frame time, so a full turn takes 7.2 seconds at any frame rate.
        const float turn = kPreviewTurnSpeed * Time::deltaTime;
        for (const auto* list : {&InventoryButtons, &InventoryExtensionButtons})
            for (const auto& button : *list) {
                if (!button) continue;
                for (Transform* c : button->transform()->children())
                    if (c->gameObject()->layer != kLayerInterface) c->Rotate(Vector3(0, turn, 0), Space::Self);
            }
        co_await NextFrame();
    }
}

// Tries the selected block against the whole grid and marks each face where BlockAllowed accepts
// it. Indicators from an earlier call are removed first, so calling it again after a change to the
// car leaves no stale ones.
void Game::ShowBuildIndicators() {
    if (SelectedInventorySlot == -1) return;
    DestroyBuildIndicators();
    if (CData.empty() || !CData[0] || !CData[0]->Creation) return;
    const ACreation& car = *CData[0];
    const int T = SelectedInventoryType;
    const bool stackable = IsStackable(T);
    // One probe turned as the new block would be, for every candidate face.
    GameObject* probe = GameObject::Create("Build probe");
    Transform* pt = probe->transform();
    auto rounded = [](Vector3 v) { return Vector3(Mathf::Round(v.x), Mathf::Round(v.y), Mathf::Round(v.z)); };
    for (int x = GridLimitLeft; x <= GridLimitRight; ++x)
        for (int z = GridLimitBack; z <= GridLimitFront; ++z)
            for (int y = 0; y < GridLimitTop; ++y) {
                const Vec3 c(x, y, z);
                const ABlockPtr* b = car.BlockDictionary.Find(c);
                // Only stackable blocks offer faces to build on. A free cell between two such
                // blocks is tested once from each side, because the new block's rotation depends
                // on the face it is attached to.
                if (b && IsStackable((*b)->Type)) {
                    for (const Vec3& d : Directions) {
                        const Vec3 t = c + d;
                        if (t.y < 0 || car.BlockDictionary.ContainsKey(t)) continue;
                        // The grid direction is turned into world space by the car's own
                        // transform. It is rounded before BlockRotation to remove small float
                        // errors, while the indicator gets the unrounded direction.
                        const Vector3 N = car.Creation->TransformDirection(
                            Vector3(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)));
                        pt->SetRotation(BlockRotation(rounded(N)));
                        if (BlockAllowed(pt, t, T)) CreateBuildIndicator(x, y, z, N);
                    }
                } else if (!b && y == 0 && stackable) {
                    // An empty ground cell needs no neighbour, but only stackable blocks may start
                    // there.
                    pt->SetRotation(BlockRotation(Vector3::up()));
                    // The cell named is the one under the ground, y = -1. Half a unit up from it
                    // puts the indicator at -0.5, the floor of cell 0.
                    if (BlockAllowed(pt, c, T)) CreateBuildIndicator(x, -1, z, Vector3::up());
                }
            }
    Destroy(probe);
}

// x, y and z name the cell the indicator is attached to, not the cell to be filled. Direction is
// in world space and points from that cell toward the new block.
void Game::CreateBuildIndicator(int x, int y, int z, Vector3 Direction) {
    if (!BuildIndicatorPrefab || !TheGrid) return;
    GameObject* ind = Instantiate(BuildIndicatorPrefab.get());
    ind->SetActive(true);
    Transform* t = ind->transform();
    t->SetParent(TheGrid, false);
    t->SetLocalScale(Vector3(0.25f, 0.25f, 0.25f));
    // Half a cell along the direction lands on the shared face: cell (2, 0, 1) facing +x in the
    // grid gives (2.5, 0, 1). The direction is brought back into the grid's space because this is
    // a local position.
    t->SetLocalPosition(Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) +
                        TheGrid->InverseTransformDirection(Direction) * 0.5f);
    t->SetRotation(Quaternion::LookRotation(Direction));
    BuildIndicators.emplace_back(ind);
}

void Game::DestroyBuildIndicators() {
    for (auto& ind : BuildIndicators)
        if (ind) Destroy(ind.get());
    BuildIndicators.clear();
}

void Game::CalculateSturdiness() {
    RefreshInventoryAmounts();
    ShowInventoryChallenge(CData.empty() || !CData[0] ? nullptr : &CData[0]->BlockDictionary);
    // A run still in progress is stopped first, otherwise two of them would pull PreviousWeight
    // toward different totals.
    StopCoroutine("UpdateWeight");
    StartCoroutine("UpdateWeight");
}

// Eases the shown weight to the car's current total over about one second. PreviousWeight outlives
// the routine, so a restart continues from the number on screen.
Routine Game::UpdateWeight() {
    float E = 0;
    if (!CData.empty() && CData[0])
        for (const auto& [cell, block] : CData[0]->BlockDictionary)
            if (const CraftType* t = TypeOf(block->Type)) E += static_cast<float>(t->Weight) * 0.32f;
    // Full scale of the slider: the number of grid cells times the weight of the first block type,
    // or 100 when no types are loaded. Left, right, front and back limits are inclusive, hence the
    // + 1.
    const float F = static_cast<float>((GridLimitRight - GridLimitLeft + 1) * (GridLimitFront - GridLimitBack + 1) *
                                       GridLimitTop) *
                    static_cast<float>(CraftTypes.empty() ? 100 : CraftTypes[0].Weight);
    float t = 0;
    GameObject* sliderObject = UIObject("InventoryStatSlider");
    Ref<Slider> slider = sliderObject ? sliderObject->GetComponent<Slider>() : nullptr;
    while (true) {
        // t grows each frame, so the steps take a rising share of what is left. From 100 to 200
        // with frames of 0.1 seconds the values run 100, 110, 128. The last pass has t = 1 and
        // lands on the total.
        PreviousWeight += t * (E - PreviousWeight);
        if (slider) slider->SetValue(F > 0 ? Mathf::Clamp01(PreviousWeight / F) : 0.0f);
        ui::SetText("InventoryWeightValue", text::FormatInt(Mathf::RoundToInt(PreviousWeight)) + "<size='26'> kg</size>");
        if (t >= 1) co_return;
        co_await NextFrame();
        t = Mathf::Clamp01(t + Time::deltaTime);
    }
}

// Checks that the stackable blocks hang together by flooding outward from the first seat found.
// Blocks that are not stackable are ignored. A missing car passes, and so does an empty one, but
// stackable blocks without a seat fail.
bool Game::CheckContinuousBuild() {
    if (CData.empty() || !CData[0]) return true;
    BlockMap& D = CData[0]->BlockDictionary;
    // Both marks live on the blocks and survive from the previous check, so they are cleared
    // before the flood starts.
    for (const auto& [cell, block] : D) {
        block->BuildContinuous = false;
        block->ScannedBuildContinuous = false;
    }
    for (const auto& [cell, block] : D) {
        if (block->Type != static_cast<int>(Types::Seat)) continue;
        block->BuildContinuous = true;
        ScanContinuousBuild(cell);
        break;
    }
    for (const auto& [cell, block] : D)
        if (IsStackable(block->Type) && !block->BuildContinuous) return false;
    return true;
}

// Uses two marks: BuildContinuous says a block was reached, ScannedBuildContinuous says its
// neighbours were already visited. Recursion can go as deep as the number of connected blocks.
void Game::ScanContinuousBuild(Vec3 Pos) {
    if (CData.empty() || !CData[0]) return;
    BlockMap& D = CData[0]->BlockDictionary;
    ABlockPtr* at = D.Find(Pos);
    // The scanned mark is set before the recursion below; without it two neighbours would call
    // each other forever.
    if (!at || !IsStackable((*at)->Type) || (*at)->ScannedBuildContinuous) return;
    (*at)->ScannedBuildContinuous = true;
    for (const Vec3& d : Directions) {
        ABlockPtr* n = D.Find(Pos + d);
        if (!n || !IsStackable((*n)->Type)) continue;
        (*n)->BuildContinuous = true;
        ScanContinuousBuild(Pos + d);
    }
}

// A colour of -1 is stored like any other but leaves the swatch as it was, since it has no palette
// entry to show.
void Game::SetDecalColor(int Col) {
    DecalColor = Col;
    if (Col != -1)
        if (engine::Image* swatch = ui::ImageOf("InventoryColorIndicator")) swatch->color = NDraw::PaletteColor(Col);
    Menus::Sho("InventoryMenu");
}

// Index 0 takes the tag from the player's save; other slots take it from their car record. An
// index without a record gives an empty tag, which blanks the plate. Only direct children with a
// text are written.
void Game::SetLicensePlateText(GameObject* Obj, int Index) {
    if (!Obj) return;
    std::string tag;
    if (Index == 0)
        tag = Saver::Get("CrewTag");
    else if (Index > 0 && Index < static_cast<int>(CData.size()) && CData[static_cast<size_t>(Index)])
        tag = CData[static_cast<size_t>(Index)]->ClanTag;
    for (Transform* c : Obj->transform()->children())
        if (auto* t = c->gameObject()->GetComponent<engine::Text>()) t->text = tag;
}
