// The build challenge (an exact count of one block type) and the hourly bonus: drawing a new
// challenge, the criteria test, the previews on the Play screen and in the editor, and the
// one-second tick that ends the resting periods and fills the Play screen's boxes.
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/Remotes.h"

using namespace engine;

namespace {

// Upper bound on redraws in GenerateChallenge; when every try is rejected, the last draw stands.
constexpr int kTries = 20;
constexpr int kLayerInterface = 5;
constexpr float kPreviewDegreesPerSecond = 50;
constexpr int kWheel = static_cast<int>(CarModel::Types::Wheel);
constexpr int kBlock = static_cast<int>(CarModel::Types::Block);
constexpr int kSlant = static_cast<int>(CarModel::Types::Slant);
// The body types a third kind of challenge may ask for (Slant .. 7).
constexpr int kFirstBodyType = 1, kLastBodyType = 7;

// Does nothing when the object or its CanvasGroup is absent, so the tick can run whether or not
// the Play screen has the box.
void SetGroupAlpha(const std::string& name, float alpha) {
    if (GameObject* go = Game::UIObject(name))
        if (auto* g = go->GetComponent<CanvasGroup>()) g->alpha = alpha;
}

// Measured against ServerNow, so a rest follows the same clock as the countdown text; the result
// is negative if the saved date lies ahead.
double SecondsSince(const std::string& key) { return (Game::ServerNow() - Saver::GetDate(key)).TotalSeconds(); }

}  // namespace

// The dynamic_cast yields null when the remote is of another kind; that case and a missing remote
// both fall back to the device's UTC clock.
DateTime Game::ServerNow() {
    if (Remotes* r = Menus::Remote ? dynamic_cast<Remotes*>(Menus::Remote.get()) : nullptr) return r->ServerTime();
    return DateTime::UtcNow();
}

// The comparison is strict: a rest of 3600 seconds is still running at exactly 3600 and over at
// 3600.5.
bool Game::RestOver(double elapsedSeconds, int period) { return elapsedSeconds > static_cast<double>(period); }

std::string Game::ChallengeCountdownText(int period, double elapsedSeconds) {
    const int64_t r = static_cast<int64_t>(period) - static_cast<int64_t>(elapsedSeconds);
    const int64_t minutes = (r / 60) % 60;
    const int64_t seconds = r % 60;
    return Loc::L("Next") + " - " + std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

// The count must match exactly, so a car with one block too many fails just like one with too few.
// A null car fails as well.
bool Game::ChallengeCriteriaMet(const BlockMap* Dic) {
    if (!Dic) return false;
    return BlocksOfType(*Dic, Saver::GetInt("ChalType")) == Saver::GetInt("ChalVal");
}

// Draws a type and a count until the pair is acceptable or the tries run out, saves the pair, then
// rebuilds the previews from the saved values. The highest grid for the player's level, HG, raises
// the possible counts.
void Game::GenerateChallenge() {
    const int HG = HighestGrid(Level());
    const int previous = Saver::GetInt("ChalType");
    // Every slot read through the validating reader: a malformed one is a car without blocks.
    std::vector<BlockMap> slots;
    for (size_t n = 0; n < SlotsButtons.size(); ++n) {
        const std::string data = Saver::Get("SlotData" + std::to_string(n));
        slots.push_back(DataStringFormattedProperly(data) ? DataStringToDictionary(data) : BlockMap());
    }
    int type = 0, count = 0;
    for (int t = 0; t < kTries; ++t) {
        // One draw picks the kind: the top quarter asks for wheels, the next quarter for plain
        // blocks, and the lower half for a body type if the slant is unlocked.
        const float v = Random::value();
        if (v > 0.75f) {
            type = kWheel;
            count = 3;
            // At HG 0 the count stays 3. Above that, half of the draws take a larger one, and the
            // cast drops the fraction: with HG 2 the range is 5 to 8, and 7.6 becomes 7 wheels.
            if (Random::value() <= 0.5f && HG > 0)
                count = static_cast<int>(Random::Range(5.0f, static_cast<float>(HG + 6)));
        } else if (v > 0.5f) {
            type = kBlock;
            count = 3;
            // Three draws in four replace the 3. The integer Range leaves out its upper bound, so
            // with HG 2 this gives 10 or 11 plus 10, that is 20 or 21 blocks.
            if (Random::value() > 0.25f) count = Random::Range(10, 12) + 5 * HG;
        } else if (PieceUnlocked(kSlant, 0)) {
            // The slant is open, so the redraw ends; the bound only guards a damaged catalogue.
            type = Random::Range(kFirstBodyType, kLastBodyType + 1);
            for (int guard = 0; !PieceUnlocked(type, 0) && guard < 1000; ++guard)
                type = Random::Range(kFirstBodyType, kLastBodyType + 1);
            // The slant is known to be unlocked in this branch, so it can stand in if the guard
            // ran out on a locked type.
            if (!PieceUnlocked(type, 0)) type = kSlant;
            // With HG 2 this is Range(5, 16), so 5 to 15 pieces.
            count = Random::Range(5, 5 * HG + 6);
        }
        // A draw is rejected if it repeats the last challenge's type, or if a car in a save slot
        // already holds exactly that count and would meet the challenge without any building.
        bool rejected = type == previous;
        for (const BlockMap& car : slots)
            if (BlocksOfType(car, type) == count) rejected = true;
        if (!rejected) break;
    }
    // The first challenge is fixed at 8 plain blocks. It is set after the loop so that it
    // overrides whatever was drawn, and the flag makes later calls keep their draw.
    if (!Saver::GetBoolean("HadChallengeBefore")) {
        Saver::Set("HadChallengeBefore", true);
        type = kBlock;
        count = 8;
    }
    Saver::Set("ChalType", type);
    Saver::Set("ChalVal", count);
    Saver::Save();
    // Must follow the two writes above, because it reads ChalType and ChalVal back from the Saver.
    SetupMenusForChallenge();
}

void Game::SetupMenusForChallenge() {
    // Both old previews go first, so the early returns below leave no model of an earlier
    // challenge on screen.
    for (Ref<GameObject>* preview : {&PlayChallengeObjectToDestroy, &InventoryChallengeObjectToDestroy}) {
        if (*preview) Destroy(preview->get());
        *preview = nullptr;
    }
    const int type = Saver::GetInt("ChalType");
    const std::string value = text::FormatInt(Saver::GetInt("ChalVal"));
    // The counts are written before the type is checked, so they are right even when no preview
    // can be built.
    ui::SetText("PlayChallengeValue", value);
    ui::SetText("InventoryChallengeValue", value);
    if (type < 0 || type >= static_cast<int>(CraftTypes.size()) || TypeName(type).empty()) {
        Log::Warning("The saved challenge asks for block type " + std::to_string(type) +
                     ", which the catalogue does not have; no preview");
        return;
    }
    const CraftType& craft = CraftTypes[static_cast<size_t>(type)];
    const GameObject* model = craft.Pieces.empty() ? nullptr : craft.Pieces[0].Inv.get();
    if (!model) {
        Log::Warning("Block type " + std::to_string(type) + " has no inventory model; the challenge shows no preview");
        return;
    }
    struct Place {
        Ref<GameObject>* field;
        const char* parent;
        Vector3 position;
        float scale;
    };
    const Place places[] = {{&PlayChallengeObjectToDestroy, "PlayChallengeBox", Vector3(-43.1f, 32.1f, -50), 52},
                            {&InventoryChallengeObjectToDestroy, "InventoryChallengeBox", Vector3(-37.2f, 2.1f, -50), 28}};
    for (const Place& p : places) {
        GameObject* parent = UIObject(p.parent);
        // A missing box skips just its own preview; the field was cleared above, so
        // RotateChallenge passes over it.
        if (!parent) continue;
        GameObject* copy = Instantiate(model);
        copy->name = std::string(p.parent) + "Preview";
        // The copy is switched on explicitly, so it shows even if the inventory model is kept
        // inactive.
        copy->SetActive(true);
        Transform* t = copy->transform();
        t->SetParent(parent->transform(), false);
        t->SetLocalPosition(p.position);
        // The screen's scale is multiplied by the type's own InvScale, so types of different size
        // fit the same box: 52 with an InvScale of 0.5 gives 26.
        t->SetLocalScale(Vector3::one() * (p.scale * craft.InvScale));
        copy->layer = kLayerInterface;
        ChangeLayersRecursively(t, kLayerInterface);
        *p.field = copy;
    }
}

// Runs without end and reads both fields anew each frame, so it picks up previews that
// SetupMenusForChallenge has replaced and idles while there are none.
Routine Game::RotateChallenge() {
    while (true) {
        // Scaling by the frame time keeps the speed independent of the frame rate: a frame of 0.02
        // seconds turns the model by 1 degree.
        const float angle = Time::deltaTime * kPreviewDegreesPerSecond;
        for (const Ref<GameObject>* preview : {&PlayChallengeObjectToDestroy, &InventoryChallengeObjectToDestroy})
            if (*preview) (*preview)->transform()->Rotate(Vector3(0, angle, 0), Space::Self);
        co_await NextFrame();
    }
}

// Ends expired rests first and fills the boxes afterwards, so a rest that runs out in this tick
// shows its requirements at once instead of a stale countdown.
void Game::ChallengeTick() {
    const std::pair<const char*, const char*> rests[] = {{"CompletedChallenge", "LastChallenge"},
                                                         {"CompletedHourly", "LastHourly"}};
    // Must keep the order of the rests table, since one index reads both.
    const int periods[] = {TimeBetweenChallenges, TimeBetweenHourly};
    for (int i = 0; i < 2; ++i) {
        // Saves just when a flag changes, which spares a write on the other ticks.
        if (Saver::GetBoolean(rests[i].first) && RestOver(SecondsSince(rests[i].second), periods[i])) {
            Saver::Set(rests[i].first, false);
            Saver::Save();
        }
    }
    const bool english = Settings::Language == "English";
    // During the tutorial the boxes are dimmed like resting ones, though they still list their
    // requirements.
    const float available = TutorialActive ? 0.5f : 1.0f;
    if (Saver::GetBoolean("CompletedChallenge")) {
        SetGroupAlpha("PlayChallengeBox", 0.5f);
        ui::SetText("PlayChallengeRequirement",
                    ChallengeCountdownText(TimeBetweenChallenges, SecondsSince("LastChallenge")));
    } else {
        SetGroupAlpha("PlayChallengeBox", available);
        ui::SetText("PlayChallengeRequirement", english ? "• PLACE TOP 3\n• MIN 1 DEMOLITION"
                                                        : "• " + Loc::L("Top 3") + "\n• 1+ " + Loc::L("Demolitions"));
    }
    if (Saver::GetBoolean("CompletedHourly")) {
        SetGroupAlpha("PlayHourlyBox", 0.5f);
        ui::SetText("PlayHourlyRequirement", ChallengeCountdownText(TimeBetweenHourly, SecondsSince("LastHourly")));
    } else {
        SetGroupAlpha("PlayHourlyBox", available);
        ui::SetText("PlayHourlyRequirement", english ? "• PLACE TOP 5" : "• " + Loc::L("Top X", "5"));
    }
}

bool Game::ChallengeShown() const { return !Saver::GetBoolean("CompletedChallenge") && !AtAllStarCap(); }

// A null car counts as having no matching blocks: the status starts at 0 and the checkmark is
// hidden.
void Game::ShowInventoryChallenge(const BlockMap* car) {
    if (GameObject* box = UIObject("InventoryChallengeBox")) box->SetActive(ChallengeShown() && !TutorialActive);
    const int have = car ? BlocksOfType(*car, Saver::GetInt("ChalType")) : 0;
    ui::SetText("InventoryChallengeStatus", text::FormatInt(have) + "/" + text::FormatInt(Saver::GetInt("ChalVal")));
    if (GameObject* tick = UIObject("InventoryChallengeCheckmark")) tick->SetActive(ChallengeCriteriaMet(car));
}
