// Piece unlocks: which pieces the player owns, the unlock screen with its tiers, prices and level
// locks, the purchase, the four stats the owned pieces give, and the stat a design implies.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

constexpr int kLayerInterface = 5;
constexpr int kGlassPage = static_cast<int>(CarModel::Groups::Glass);
constexpr int kHatType = static_cast<int>(CarModel::Types::Hat);
constexpr int kFreeHat = 6;  // every player owns this hat from the start
// The position is local to the button, since ShowUnlock sets it after parenting the model there.
const Vector3 kModelPosition(0, 27, -50);
constexpr float kModelScale = 50;
constexpr float kSpinDegreesPerSecond = 50;

std::string Num(int i) { return std::to_string(i); }

// How many interface objects are named prefix + 0, 1, ...
int CountNamed(const std::string& prefix) {
    // Counting stops at the first missing number, so names ending in 0, 1 and 3 count as 2.
    int n = 0;
    while (Game::UIObject(prefix + Num(n))) ++n;
    return n;
}

void SetShown(const std::string& name, bool on) {
    if (on)
        Menus::Sho(name);
    else
        Menus::Hid(name);
}

bool English() { return Settings::Language == "English"; }

}  // namespace

// ---- Ownership

std::string Game::PieceUnlockKey(int Type, int Piece) { return "U," + Num(Type) + "," + Num(Piece); }

// Ownership is worked out from three sources in turn: the one free hat, a price of 0 or less, and
// then the saved flag. The stats, the unlock page and the purchase checks all ask here, so a new
// way of owning a piece belongs in this method.
bool Game::PieceUnlocked(int Type, int Piece) const {
    if (Type == kHatType && Piece == kFreeHat) return true;
    if (Type >= 0 && Type < static_cast<int>(CraftTypes.size())) {
        const auto& pieces = CraftTypes[static_cast<size_t>(Type)].Pieces;
        // Free pieces are owned; a price of 0 or less is never sold.
        if (Piece >= 0 && Piece < static_cast<int>(pieces.size()) && pieces[static_cast<size_t>(Piece)].Cost <= 0)
            return true;
    }
    // A Type or Piece outside the tables also ends up here, so its answer is whatever is saved
    // under that key.
    return Saver::GetBoolean(PieceUnlockKey(Type, Piece));
}

// Marks the piece as owned and saves at once. It takes no payment and checks nothing;
// ConfirmUnlock does both before calling it.
void Game::UnlockPiece(int Type, int Piece) {
    Saver::Set(PieceUnlockKey(Type, Piece), true);
    Saver::Save();
}

// Finds the first priced piece of the type that is not owned yet. With costs 0, 50 and 80 and
// piece 1 owned, the answer is 2. When everything is owned it gives the last index, so the unlock
// page rests on the top tier. An unknown type gives 0.
int Game::LowestSetLocked(int Type) const {
    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size())) return 0;
    const auto& pieces = CraftTypes[static_cast<size_t>(Type)].Pieces;
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p)
        if (pieces[static_cast<size_t>(p)].Cost > 0 && !PieceUnlocked(Type, p)) return p;
    // The max turns the -1 of an empty piece list into 0.
    return std::max(0, static_cast<int>(pieces.size()) - 1);
}

// ---- Stats

int Game::StatMax(int Stat) const {
    // Free pieces are left out here and in StatValue alike. The two filters must stay the same, or
    // a player who owns everything would not reach a full bar.
    int sum = 0;
    for (const CraftType& t : CraftTypes)
        for (const CraftPiece& p : t.Pieces)
            if (p.Cost > 0 && p.StatCategory == Stat) sum += p.StatValue;
    return sum;
}

int Game::StatValue(int Stat) const {
    int sum = 0;
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        const auto& pieces = CraftTypes[static_cast<size_t>(t)].Pieces;
        for (int p = 0; p < static_cast<int>(pieces.size()); ++p) {
            const CraftPiece& piece = pieces[static_cast<size_t>(p)];
            if (piece.Cost > 0 && piece.StatCategory == Stat && PieceUnlocked(t, p)) sum += piece.StatValue;
        }
    }
    return sum;
}

// Gives the owned share of a stat for the bars, for example 3 out of 12 as 0.25. A stat that no
// priced piece adds to has a maximum of 0, which is logged and shown as an empty bar instead of
// being divided by.
float Game::StatValueNormalized(int Stat) const {
    const int max = StatMax(Stat);
    if (max == 0) {
        Log::Error("Stat max for stat " + Num(Stat) + " is 0");
        return 0;
    }
    // Both sides become float first, as whole-number division would drop the fraction.
    return static_cast<float>(StatValue(Stat)) / static_cast<float>(max);
}

// Stops at the first piece that needs a higher level and returns the one before it, so level
// requirements must not fall as the index rises. Requirements 1, 3 and 6 at level 4 give piece 1.
// The result is -1 for an unknown type, for an empty list, or when even piece 0 needs more.
int Game::HighestPieceForLevel(int Type, int Lev) const {
    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size())) return -1;
    const auto& pieces = CraftTypes[static_cast<size_t>(Type)].Pieces;
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p)
        if (pieces[static_cast<size_t>(p)].LevelRequirement > Lev) return p - 1;
    return static_cast<int>(pieces.size()) - 1;
}

// Adds up the stat that a player must have bought to own every block of the design. Take two
// staggered types of one group, each with a free tier 0 and then 1 point per tier. A design with
// tier 2 of one of them gives 1 + 1 for the tiers below and 1 for the piece itself, so 3.
int Game::MinimumCarStat(const BlockMap& Blocks, int Stat) const {
    auto typeOf = [this](int type) -> const CraftType* {
        if (type < 0 || type >= static_cast<int>(CraftTypes.size())) return nullptr;
        const CraftType& t = CraftTypes[static_cast<size_t>(type)];
        return t.Pieces.empty() ? nullptr : &t;
    };
    // The first piece decides which stat the whole type counts for, so the pieces of a type must
    // share one category. typeOf has already turned away empty lists, so piece 0 exists.
    auto counts = [&](const CraftType& t) { return t.Pieces[0].StatCategory == Stat; };
    auto pieceValue = [](const CraftType& t, int p) {
        if (p < 0 || p >= static_cast<int>(t.Pieces.size())) return 0;
        const CraftPiece& piece = t.Pieces[static_cast<size_t>(p)];
        return piece.Cost > 0 ? piece.StatValue : 0;
    };

    // Per staggered group, the highest tier the design uses, groups in order of appearance.
    std::vector<std::pair<Groups, int>> highest;
    // The returned pointer leads into the vector and goes stale when an entry is added, so use it
    // before the next emplace_back.
    auto highestOf = [&highest](Groups g) -> std::pair<Groups, int>* {
        for (auto& e : highest)
            if (e.first == g) return &e;
        return nullptr;
    };
    for (const auto& [cell, b] : Blocks) {
        const CraftType* t = typeOf(b->Type);
        if (!t || !t->StaggeredUnlocks || !counts(*t)) continue;
        if (auto* e = highestOf(t->UnlockGroup))
            e->second = std::max(e->second, b->Piece);
        else
            highest.emplace_back(t->UnlockGroup, b->Piece);
    }

    // A highest tier h adds tiers 0 to h - 1 here. Tier h itself waits for the second pass,
    // because the design may use it from just some types of the group.
    int sum = 0;
    // Every lower tier of the whole group has been bought on the way up.
    for (const auto& [g, h] : highest)
        for (const CraftType& t : CraftTypes)
            if (t.UnlockGroup == g)
                for (int p = 0; p < std::min(h, static_cast<int>(t.Pieces.size())); ++p) sum += pieceValue(t, p);

    // Then each kind of piece used once.
    std::vector<int> staggeredCounted;
    std::vector<std::pair<int, int>> piecesCounted;
    for (const auto& [cell, b] : Blocks) {
        const CraftType* t = typeOf(b->Type);
        if (!t || !counts(*t)) continue;
        if (t->StaggeredUnlocks) {
            const auto* e = highestOf(t->UnlockGroup);
            // Blocks below the group's highest tier were already counted in the first pass, so
            // counting them again would double their value.
            if (!e || b->Piece != e->second) continue;
            // At this point the tier is fixed, so the type alone identifies the piece, and ten
            // equal blocks count once.
            if (std::find(staggeredCounted.begin(), staggeredCounted.end(), b->Type) != staggeredCounted.end()) continue;
            staggeredCounted.push_back(b->Type);
        } else {
            // Without tiers, two different pieces of one type are separate purchases, so the key
            // is the type and piece together.
            const std::pair<int, int> kind{b->Type, b->Piece};
            if (std::find(piecesCounted.begin(), piecesCounted.end(), kind) != piecesCounted.end()) continue;
            piecesCounted.push_back(kind);
        }
        sum += pieceValue(*t, b->Piece);
    }
    return sum;
}

// ---- The unlock screen

std::vector<Game::BlockToUse> Game::UnlockPagePieces(int Page, int Subpage, int& visibleTier) const {
    std::vector<BlockToUse> out;
    visibleTier = 0;
    // This becomes the lowest tier that some staggered type of the page still has to buy, with -1
    // meaning none seen yet. Taking the minimum keeps all those types on the same tier until the
    // last of them is bought.
    int a = -1;
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        const CraftType& type = CraftTypes[static_cast<size_t>(t)];
        if (static_cast<int>(type.UnlockGroup) == Page && type.StaggeredUnlocks && !type.Pieces.empty())
            a = a < 0 ? LowestSetLocked(t) : std::min(a, LowestSetLocked(t));
    }
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        const CraftType& type = CraftTypes[static_cast<size_t>(t)];
        if (static_cast<int>(type.UnlockGroup) != Page || type.Pieces.empty()) continue;
        if (type.StaggeredUnlocks) {
            // Subpage counts from that base tier. With a = 2 and Subpage 1, a type with five tiers
            // shows tier 3, while one with three tiers is held at its last, tier 2.
            const int b = Mathf::Clamp(a + Subpage, 0, static_cast<int>(type.Pieces.size()) - 1);
            visibleTier = b;
            out.emplace_back(t, b);
        } else {
            // Types without tiers list their pieces together and ignore Subpage. A hidden piece
            // joins the list once it is owned.
            for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p)
                if (!type.Pieces[static_cast<size_t>(p)].HiddenUntilUnlocked || PieceUnlocked(t, p))
                    out.emplace_back(t, p);
        }
    }
    return out;
}

// Rebuilds the whole page from the saved ownership, the level and UnlockSubpage. It can be called
// again at any time to redraw, as ConfirmUnlock does. The list it stores in UnlockBlocksToShow is
// what later gives a button number its meaning in UnlockOfferFor, so list and buttons must be
// updated together.
void Game::ShowUnlock(int Page) {
    UnlockPage = Page;
    UnlockVisibleTier = 0;
    Menus::Sho("UnlockMenu");
    // The licence plate's crew tag comes with the inventory's plate text.
    for (int i = 0;; ++i) {
        if (!UIObject("UnlockTab" + Num(i))) break;
        // The tab of the open page is the one that cannot be pressed.
        ui::SetInteractable("UnlockTab" + Num(i), i != Page);
    }

    UnlockBlocksToShow = UnlockPagePieces(Page, UnlockSubpage, UnlockVisibleTier);
    const int shown = static_cast<int>(UnlockBlocksToShow.size());
    // The type of the first listed piece speaks for the page's title and arrows. It is null on an
    // empty page, so each use below tests it first.
    const CraftType* first =
        shown > 0 ? &CraftTypes[static_cast<size_t>(UnlockBlocksToShow[0].Type)] : nullptr;

    const int v = UnlockVisibleTier;
    auto tierName = [Page](int k) {
        if (Page == kGlassPage && k == 0) return Loc::L("Regular");
        if (Page == kGlassPage && k == 1) return Loc::L("Tinted");
        return Loc::L("Set" + Num(k));
    };
    int owned = 0;
    for (const BlockToUse& b : UnlockBlocksToShow)
        if (PieceUnlocked(b.Type, b.Piece)) ++owned;
    std::string set = (Page == kGlassPage || (first && first->SetBased)) ? tierName(v) + " - " : "";
    ui::SetText("UnlockSet", set + Num(owned) + "/" + Num(shown));

    const bool staggered = first && first->StaggeredUnlocks;
    const bool previous = staggered && v != 0;
    // The null test in staggered comes first, so first is not read on an empty page. With five
    // tiers, the next arrow shows up to v = 3 and is gone at v = 4.
    const bool next = staggered && v + 1 < static_cast<int>(first->Pieces.size());
    SetShown("UnlockArrowPrevious", previous);
    SetShown("UnlockArrowNext", next);
    if (previous) ui::SetText("UnlockSetPrevious", tierName(v - 1));
    if (next) ui::SetText("UnlockSetNext", tierName(v + 1));

    // Buttons: each shows its piece's model, price, stat and lock state.
    const int buttons = CountNamed("UnlockButton");
    // The model slots are sized on the first call that finds buttons and reused afterwards, one
    // slot per button.
    if (UnlockObjectsToDestroy.empty()) UnlockObjectsToDestroy.assign(static_cast<size_t>(buttons), nullptr);
    // The models of the last page go before new ones are made, or they would pile up on the reused
    // buttons. Clearing each slot also tells RotateUnlocks to skip it.
    for (auto& model : UnlockObjectsToDestroy) {
        if (model) Destroy(model.get());
        model = nullptr;
    }
    const int level = Level();
    for (int i = 0; i < buttons; ++i) {
        const std::string n = Num(i);
        // CountNamed found this very name, so the pointer is not null.
        GameObject* button = UIObject("UnlockButton" + n);
        // Buttons beyond the list are hidden. If the list is longer than the row of buttons, the
        // pieces at its end do not appear.
        if (i >= shown) {
            button->SetActive(false);
            continue;
        }
        button->SetActive(true);
        const BlockToUse& b = UnlockBlocksToShow[static_cast<size_t>(i)];
        const CraftType& type = CraftTypes[static_cast<size_t>(b.Type)];
        const CraftPiece& piece = type.Pieces[static_cast<size_t>(b.Piece)];

        if (piece.Inv && i < static_cast<int>(UnlockObjectsToDestroy.size())) {
            GameObject* model = Instantiate(piece.Inv.get());
            model->SetActive(true);
            Transform* mt = model->transform();
            mt->SetParent(button->transform(), false);
            mt->SetLocalPosition(kModelPosition);
            mt->SetLocalScale(Vector3::one() * (kModelScale * type.InvScale));
            model->layer = kLayerInterface;
            ChangeLayersRecursively(mt, kLayerInterface);
            UnlockObjectsToDestroy[static_cast<size_t>(i)] = model;
        }

        ui::SetText("UnlockButtonCost" + n, "-" + Num(piece.Cost));
        Menus::Sho("UnlockButtonCurrencyIcon" + n);
        // CurrencyType 1 is charged in diamonds and every other value in gold. UnlockOfferFor and
        // ConfirmUnlock make the same split, so change all three together.
        if (Image* icon = ui::ImageOf("UnlockButtonCurrencyIcon" + n))
            icon->sprite = piece.CurrencyType == 1 ? IconCurrency : IconCurrency2;
        Image* box = ui::ImageOf("UnlockButtonValueBox" + n);
        if (piece.StatCategory >= 0) {
            ui::SetText("UnlockButtonValue" + n, "+" + Num(piece.StatValue));
            // The box borrows the colour of the stat's bar, which ties button and bar together by
            // eye. A negative category has no bar and gets grey below.
            if (Image* fill = ui::ImageOf("UnlockFill" + Num(piece.StatCategory)); fill && box) box->color = fill->color;
            ui::SetText("UnlockButtonValueTitle" + n, Loc::L("StatAbbreviated" + Num(piece.StatCategory)));
        } else {
            ui::SetText("UnlockButtonValue" + n, "");
            if (box) box->color = Color(0.5f, 0.5f, 0.5f, 1);
            ui::SetText("UnlockButtonValueTitle" + n, Loc::L("Cosmetic"));
        }

        if (PieceUnlocked(b.Type, b.Piece)) {
            ui::SetInteractable("UnlockButton" + n, false);
            Menus::Sho("UnlockUnlockedBox" + n);
            // A button reused from another page must not keep that page's lock.
            Menus::Hid("UnlockLockBox" + n);
        } else {
            Menus::Hid("UnlockUnlockedBox" + n);
            const bool levelLocked = level < piece.LevelRequirement;
            SetShown("UnlockLockBox" + n, levelLocked);
            if (levelLocked) {
                // The label's parent is switched on too, since an active label under an inactive
                // parent would stay invisible.
                if (GameObject* value = UIObject("UnlockLevelValue" + n)) {
                    value->SetActive(true);
                    if (Transform* parent = value->transform()->parent()) parent->gameObject()->SetActive(true);
                }
                ui::SetText("UnlockLevelValue" + n, Num(piece.LevelRequirement));
            }
            ui::SetInteractable("UnlockButton" + n, !levelLocked);
        }
    }

    // Stat bars.
    for (int s = 0; UIObject("UnlockFill" + Num(s)); ++s) {
        // The number is one above the bought total, so a player who has bought nothing reads 1
        // beside an empty bar.
        const std::string value = Num(StatValue(s) + 1);
        ui::SetText("UnlockValue" + Num(s), s == StatNitro ? "<size=20>x</size>" + value : value);
        GameObject* fill = UIObject("UnlockFill" + Num(s));
        Vector3 scale = fill->transform()->localScale();
        // Only the x scale changes, so the bar's length runs with the share from 0 to 1 and its
        // height stays.
        scale.x = StatValueNormalized(s);
        fill->transform()->SetLocalScale(scale);
    }
}

// Works out what pressing button n would lead to and changes nothing itself. The order of the
// tests matters: an owned or level-locked piece is turned away before tier order or money is
// looked at, so the player gets no message about those.
Game::UnlockOffer Game::UnlockOfferFor(int n) const {
    if (n < 0 || n >= static_cast<int>(UnlockBlocksToShow.size())) return UnlockOffer::NotForSale;
    const BlockToUse& b = UnlockBlocksToShow[static_cast<size_t>(n)];
    if (b.Type < 0 || b.Type >= static_cast<int>(CraftTypes.size())) return UnlockOffer::NotForSale;
    const CraftType& type = CraftTypes[static_cast<size_t>(b.Type)];
    if (b.Piece < 0 || b.Piece >= static_cast<int>(type.Pieces.size())) return UnlockOffer::NotForSale;
    const CraftPiece& piece = type.Pieces[static_cast<size_t>(b.Piece)];
    // Owned, free or level-locked pieces are not for sale, whatever reaches this.
    if (PieceUnlocked(b.Type, b.Piece) || Level() < piece.LevelRequirement) return UnlockOffer::NotForSale;
    // UnlockSubpage 0 is the lowest tier with something left to buy, so a higher subpage runs
    // ahead of it. If tier 2 still lacks a piece, subpage 1 shows tier 3, which can be viewed but
    // not bought.
    if (type.StaggeredUnlocks && UnlockSubpage > 0) return UnlockOffer::OutOfOrder;
    const Curr currency = piece.CurrencyType == 1 ? Curr::Diamonds : Curr::Gold;
    // A purse that holds exactly the price is enough.
    return GetCurrency(currency) >= piece.Cost ? UnlockOffer::Buy : UnlockOffer::NotEnough;
}

void Game::UnlockButtonPressed(int n) {
    Menus* menus = Menu.get();
    const UnlockOffer offer = UnlockOfferFor(n);
    if (offer == UnlockOffer::NotForSale) {
        Log::Warning("Unlock button " + Num(n) + " offers nothing to buy");
        return;
    }
    // This is a copy, so it outlasts the list that ShowUnlock replaces when ConfirmUnlock runs
    // below.
    const BlockToUse b = UnlockBlocksToShow[static_cast<size_t>(n)];
    const CraftPiece& piece = CraftTypes[static_cast<size_t>(b.Type)].Pieces[static_cast<size_t>(b.Piece)];
    switch (offer) {
        case UnlockOffer::OutOfOrder: {
            const std::string lower = Loc::L("Set" + Num(UnlockVisibleTier - 1));
            if (!menus) break;
            if (English())
                menus->Popup("You must unlock all of the " + lower + " parts before you can unlock " +
                             Loc::L("Set" + Num(UnlockVisibleTier)) + " parts");
            else
                menus->Popup(Loc::L("Incomplete") + ": " + lower);
            break;
        }
        case UnlockOffer::Buy: {
            // The choice is stored in members because the popup answers later, when
            // UnlockBlocksToShow may hold another page. ConfirmUnlock reads these members and not
            // the button number.
            ConfirmUnlockType = b.Type;
            ConfirmUnlockPiece = b.Piece;
            // In this tutorial step the purchase goes through without a question.
            if (TutorialState == 52) {
                ConfirmUnlock(true);
            } else if (menus) {
                // The callback runs after this method has returned, so it tests its reference to
                // the game before using it.
                Ref<Game> self(this);
                menus->Popup(Loc::L("UnlockSure"), [self](bool yes) {
                    if (self) self->ConfirmUnlock(yes);
                });
            }
            break;
        }
        case UnlockOffer::NotEnough:
            if (!menus) break;
            if (English())
                menus->Popup(piece.CurrencyType == 1 ? "Not enough diamonds." : "Not enough gold.");
            else
                menus->Popup(Loc::L("NotEnough"));
            break;
        case UnlockOffer::NotForSale:
            break;
    }
}

// Completes the purchase that UnlockButtonPressed prepared. A refusal or an index outside the
// tables leaves purse and ownership as they were.
void Game::ConfirmUnlock(bool Confirmed) {
    if (!Confirmed) return;
    const int t = ConfirmUnlockType, p = ConfirmUnlockPiece;
    if (t < 0 || t >= static_cast<int>(CraftTypes.size()) || p < 0 ||
        p >= static_cast<int>(CraftTypes[static_cast<size_t>(t)].Pieces.size()))
        return;
    const CraftPiece& piece = CraftTypes[static_cast<size_t>(t)].Pieces[static_cast<size_t>(p)];
    const Curr currency = piece.CurrencyType == 1 ? Curr::Diamonds : Curr::Gold;
    // The answer may come after a second press or a change of purse: buy once, at full price.
    if (PieceUnlocked(t, p)) return;
    if (GetCurrency(currency) < piece.Cost) {
        Log::Warning("Unlock of type " + Num(t) + " piece " + Num(p) + " refused: the purse no longer covers it");
        return;
    }
    AddCurrency(currency, -piece.Cost);
    UnlockPiece(t, p);
    // The redraw has to follow UnlockPiece, because it looks for the lowest locked tier again.
    // Buying the last missing piece of tier 2 then brings up tier 3.
    ShowUnlock(UnlockPage);
    if (TutorialState == 52) {
        // ShowUnlock has just opened this menu, so hiding it must come after that call.
        Menus::Hid("UnlockMenu");
        UnlockCameFromInventory = false;
        StartCoroutine(Tutorial(53));
        ReturnToMain();
    }
}

// Turns the shown models for as long as the coroutine lives. It reads the slots afresh each frame,
// so ShowUnlock may swap models in between. Scaling by the frame time keeps the speed even: a
// frame of 0.02 seconds turns them by 1 degree.
Routine Game::RotateUnlocks() {
    while (true) {
        const float angle = Time::deltaTime * kSpinDegreesPerSecond;
        for (const auto& model : UnlockObjectsToDestroy)
            if (model) model->transform()->Rotate(Vector3(0, angle, 0), Space::Self);
        co_await NextFrame();
    }
}
