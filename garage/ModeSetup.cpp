// The mode switch's last step: tearing down what the previous mode left and building the menus
// (mode 0) or an arena with the player's car and the opponents fitted to the player's level.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/platform/Application.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// Opponent offset range per stage of a level group.
constexpr int kStageLow[] = {-3, -2, -2, -2, -2, -2, -2, -1, -1, 0};
// Pairs with kStageLow index by index: stage 0 runs from -3 to 0 and stage 9 from 0 to 3, so
// opponents get harder toward the end of a group.
constexpr int kStageHigh[] = {0, 1, 1, 2, 2, 2, 2, 2, 2, 3};
constexpr int kStages = 10;
// MakeHealthBar reads children up to index 6, so the template needs this many.
constexpr int kHealthBarParts = 7;

bool IsBody(const CarModel::CraftType& t) { return t.UnlockGroup == CarModel::Groups::Body; }

}  // namespace

// ---- The fitting of opponents

int Game::StageOffset(int playerLevel, int id, int stageLevels) {
    // Levels count from 1, so level 1 is stage 0. A stage outside the tables, or a group size of
    // 0, keeps both ends at 0 and gives no offset.
    int low = 0, high = 0;
    if (stageLevels > 0) {
        const int s = (playerLevel - 1) % stageLevels;
        if (s >= 0 && s < kStages) {
            low = kStageLow[s];
            high = kStageHigh[s];
        }
    }
    // The id picks one of 11 even steps between low and high. With groups of 10, level 14 is stage
    // 3, from -2 to 2; id 18 leaves 7, so 0.7 * 4 = 2.8 rounds to 3 and the offset is 1.
    const float spread = static_cast<float>(id % 11) * 0.1f * static_cast<float>(high - low);
    return low + Mathf::RoundToInt(spread);
}

// Gives the level range of a world: world 2 covers 21 to 30, or 71 to 80 once the player has
// reached level 51. An unknown world starts from 0 to 0.
void Game::LevelBand(int world, int playerLevel, int& low, int& high) {
    if (world >= 0 && world <= 4) {
        low = world * 10 + 1;
        high = world * 10 + 10;
    } else {
        low = high = 0;
    }
    if (playerLevel >= 51) {
        low += 50;
        high += 50;
    }
}

// The last two digits of the id become a value from 0 to 0.99, so 275 gives 0.75. The id must not
// be negative.
float Game::OpponentAggression(int id) { return static_cast<float>(id % 100) / 100.0f; }

// The cube keeps high prestige rare. With a maximum of 40, aggression 0.5 gives 5 and 0.9 gives
// 29.
int Game::OpponentPrestige(float aggression, float maxOpponentPrestige) {
    return Mathf::RoundToInt(aggression * aggression * aggression * maxOpponentPrestige);
}

// Depends only on its arguments and the given lookup, so the same id and inputs give the same
// opponent again.
Game::OpponentStats Game::FitOpponentStats(int id, const OpponentFitInputs& in, float levelsPerBodyUpgrade) {
    // The server's number picks the offset; a negative one would push every value below range.
    id = Mathf::Max(0, id);
    OpponentStats st;
    const int L = in.PlayerLevel;
    const int f = StageOffset(L, id, in.StageLevels);
    const float byLevel = levelsPerBodyUpgrade > 0 ? static_cast<float>(L) / levelsPerBodyUpgrade : 0.0f;
    // The fraction is dropped after the offset is added. At level 24 with 5 levels per upgrade and
    // an offset of 1, 4.8 + 1 = 5.8 gives attack 5. The result is at least 1 while StatMax0 is 1
    // or more.
    st.StatValues[StatAttack] =
        static_cast<int>(Mathf::Clamp(byLevel + static_cast<float>(f), 1.0f, static_cast<float>(in.StatMax0)));
    int low = 0, high = 0;
    LevelBand(in.World, L, low, high);
    // The offset level is held inside the world's band: level 24 with offset 1 in world 1, which
    // covers 11 to 20, becomes 20. It must be known before the piece lookups below, which use it.
    st.Level = Mathf::Max(Mathf::Min(L + f, high), low);
    if (in.HighestPieceForLevel) {
        st.StatValues[StatSpeed] = in.HighestPieceForLevel(static_cast<int>(Types::Engine), st.Level);
        st.StatValues[StatGrip] = in.HighestPieceForLevel(static_cast<int>(Types::Wheel), st.Level);
        st.StatValues[StatNitro] = in.HighestPieceForLevel(static_cast<int>(Types::Nitro), st.Level);
    }
    st.Aggression = OpponentAggression(id);
    return st;
}

// Edits the blocks of D in place in three passes: set the pieces, cut blocks until the implied
// attack fits, then spend what attack is left on better body pieces. Without impliedAttack only
// the first pass runs.
void Game::FitOpponentDesign(BlockMap& D, const int (&stats)[4],
                             const std::function<int(const BlockMap&)>& impliedAttack) const {
    // Null for a type number out of range and for a type without pieces. The later passes leave
    // such blocks untouched, and the clamp in piece can rely on at least one piece.
    auto typeOf = [this](const ABlock& b) -> const CraftType* {
        if (b.Type < 0 || b.Type >= static_cast<int>(CraftTypes.size())) return nullptr;
        const CraftType& t = CraftTypes[static_cast<size_t>(b.Type)];
        return t.Pieces.empty() ? nullptr : &t;
    };
    auto piece = [](const CraftType& t, int p) { return Mathf::Clamp(p, 0, static_cast<int>(t.Pieces.size()) - 1); };

    // Stat pieces: plain body, and the engine, wheels and nitro of the opponent's level.
    for (const auto& [cell, b] : D) {
        const CraftType* t = typeOf(*b);
        if (!t) continue;
        if (IsBody(*t))
            b->Piece = 0;
        else if (b->Type == static_cast<int>(Types::Engine))
            b->Piece = piece(*t, stats[StatSpeed]);
        else if (b->Type == static_cast<int>(Types::Wheel))
            b->Piece = piece(*t, stats[StatGrip]);
        else if (b->Type == static_cast<int>(Types::Nitro))
            b->Piece = piece(*t, stats[StatNitro]);
    }
    if (!impliedAttack) return;

    // Cut-down: while the design implies more attack than the opponent has, the most removable
    // kind of block goes, one (type, piece) kind at a time. Priority 0 blocks are never cut.
    const int u = stats[StatAttack];
    // Each round takes out at least one block or leaves the loop, so it ends. The attack is
    // measured again after each kind is removed, so no more kinds are cut than needed.
    while (u < impliedAttack(D)) {
        int p = 0;
        for (const auto& [cell, b] : D)
            if (const CraftType* t = typeOf(*b)) p = Mathf::Max(p, t->PriorityForRemoval);
        if (p <= 0) break;
        int type = -1, kind = -1;
        // The first block found with the highest priority decides which kind goes; when kinds
        // share that priority, the order of the map settles it.
        for (const auto& [cell, b] : D) {
            const CraftType* t = typeOf(*b);
            if (t && t->PriorityForRemoval == p) {
                type = b->Type;
                kind = b->Piece;
                break;
            }
        }
        // Cells are collected first and removed afterwards, because removing from D while walking
        // it would disturb the loop.
        std::vector<Vec3> cut;
        for (const auto& [cell, b] : D)
            if (b->Type == type && b->Piece == kind) cut.push_back(cell);
        if (cut.empty()) break;
        for (const Vec3& cell : cut) D.Remove(cell);
    }

    // Upgrade spread: attack left over raises every body block to tier A, and the first `extra`
    // body types met to tier B, as long as the design stays within the opponent's attack.
    const int diff = u - impliedAttack(D);
    // A leftover of 23 gives tier 2 for all body blocks and one tier more for up to 3 body types.
    // If the design still exceeds the attack, the leftover is negative: extra is then 0 or less,
    // the tier is clamped to 0 and no type is raised.
    const int extra = diff % 10;
    const int blockPieces = static_cast<int>(CraftTypes.empty() ? 1 : CraftTypes[0].Pieces.size());
    const int A = Mathf::Clamp(diff / 10, 0, Mathf::Max(0, blockPieces - 1));
    const int B = A + 1;
    std::vector<int> raised;
    for (const auto& [cell, b] : D) {
        const CraftType* t = typeOf(*b);
        if (!t || !IsBody(*t)) continue;
        const int pieces = static_cast<int>(t->Pieces.size());
        // Later blocks of a raised type take B directly. No clamp is needed, because the type
        // entered the list only after B was found to be within its pieces.
        if (std::find(raised.begin(), raised.end(), b->Type) != raised.end()) {
            b->Piece = B;
        } else if (static_cast<int>(raised.size()) < extra && B < pieces) {
            b->Piece = B;
            // B is tried on the block and taken back if it pushes the design over the limit. Body
            // blocks not yet visited still count with their plain piece 0 in this test.
            if (impliedAttack(D) > u)
                b->Piece = piece(*t, A);
            else
                raised.push_back(b->Type);
        } else {
            b->Piece = piece(*t, A);
        }
    }
}

std::pair<int, int> Game::TutorialArmedSlots(int slots, RandomStream& random) {
    // The player's own slot is never one of them.
    if (slots < 3) return {-1, -1};
    // Draws two different opponent slots without a retry loop. The second draw has one value fewer
    // and is moved up by one when it reaches the first: with a = 3, a draw of 2 stays 2 and a draw
    // of 3 becomes 4.
    const int a = random.Range(1, slots);
    int b = random.Range(1, slots - 1);
    if (b >= a) ++b;
    return {a, b};
}

// Slot 0 is not examined because SetupPlayerCar creates the player's record later.
bool Game::OpponentsReady() {
    if (static_cast<int>(CData.size()) != CarSlots) return false;
    for (size_t i = 1; i < CData.size(); ++i)
        if (!CData[i]) return false;
    return true;
}

// ---- The set-up

Routine Game::SetupGame(int Mode) {
    Menus* menus = Menu.get();

    // Every draw of a match comes from its own stream, seeded before anything else draws.
    if (Mode == 1) {
        // A MatchSeed of 0 or more repeats the same draws; a negative one picks a seed at random.
        MatchRandom.InitState(MatchSeed >= 0 ? MatchSeed : Random::Range(0, 2147483647));
        StartMatchClock();
    }

    // Common part.
    StartCoroutine(Tick());
    // The menu music restarts from silence on entering the menus. Going into a match it is faded
    // out only when the last mode was the menus, so moving from match to match leaves it alone.
    if (Mode == 0) {
        if (MenuMusic) {
            MenuMusic->Stop();
            if (!Menus::MuteMusic && menus) menus->FadeAudio(MenuMusic.get(), 0.5f, 1);
        }
        if (BattleMusic && menus) menus->FadeAudio(BattleMusic.get(), 0, 1);
    } else if (Menus::LastMode == 0 && MenuMusic && menus) {
        menus->FadeAudio(MenuMusic.get(), 0, 1);
    }
    if (FragmentsHolder) Destroy(FragmentsHolder.get());
    if (DamageTextHolder) Destroy(DamageTextHolder.get());
    FragmentsHolder = nullptr;
    DamageTextHolder = nullptr;
    if (menus && menus->GameOverMenu) menus->GameOverMenu->SetActive(false);
    // The results screen: nothing else closes it on the way back to the menus.
    Menus::Hid("GameOverMenu");
    if (DirectionalLight) DirectionalLight->SetEulerAngles(DirectionalLightStartingRotation);
    // Must come before CData is resized or refilled below, since cars and bars are reached through
    // the old records. Slot 0 keeps its bar: the player's is part of the interface, while the
    // opponents' bars are copies made by MakeHealthBar.
    for (size_t i = 0; i < CData.size(); ++i) {
        DestroyCreation(static_cast<int>(i));
        if (i >= 1 && CData[i] && CData[i]->HealthBar) {
            Destroy(CData[i]->HealthBar->gameObject());
            CData[i]->HealthBar = nullptr;
        }
    }
    for (size_t i = 0; i < CharParams.size(); ++i) DestroyCharacter(static_cast<int>(i));
    // A test drive has the player's car alone, so the list shrinks to one slot and the car loop
    // further down never reaches an opponent.
    if (TestDrive) CData.assign(1, nullptr);
    if (Mode == 1 && !TestDrive) FreshOpponentRecords();
    if (TutorialState == 31)
        StartCoroutine(Tutorial(32));
    else if (TutorialState == 39)
        StartCoroutine(Tutorial(45));
    // Sized after CData has its new length, and after the old characters were destroyed using the
    // old entries.
    CharParams.assign(CData.size(), CharParam());
    for (auto& obj : FeedObjectsToDestroy)
        if (obj) Destroy(obj.get());
    FeedObjectsToDestroy.clear();
    if (IncrementerSource) IncrementerSource->Stop();
    IsDestruction = false;
    CameraTargetZoom = 60;
    CameraMoveFactor = CameraSwayFactor = CameraSwaySpeed = 1;
    IsGameOver = false;
    GameOverBonusPaid = false;
    StartCoroutine(RotateUnlocks());
    StartCoroutine(RotateInventory());
    StartCoroutine(RotateChallenge());
    YouDisconnected = false;

    if (Mode == 0) {
        Menus::IsSim = false;
        CData.assign(CarSlots, nullptr);
        RestartPrizeCounter();
        if (Saver::GetBoolean("IncompleteMatch")) Saver::Save();
        InitializeMainMenuCamera();
        // Coming from the menus, the tutorial or a test drive leads to the main menu; coming from
        // a match leads to the play screen.
        if (Menus::LastMode == 0 || TutorialActive || TestDrive) {
            ReturnToMain();
        } else {
            // Back from a match: a player who keeps winning is asked for a rating, once.
            if (!Saver::GetBoolean("HasShared") && WonLastGame && Saver::GetInt("StatTop3") > 4 && menus) {
                Saver::Set("HasShared", true);
                menus->RateApp();
            }
            Menus::Hid("MainMenu");
            Menus::Sho("TickerMenu");
            ShowPlay();
        }
        if (!Saver::GetBoolean("EnteredPlayerName")) {
            // Saved first: a run that ends inside the entry does not ask again.
            Saver::Set("EnteredPlayerName", true);
            Saver::Save();
            // The routine waits here while the login menu is open, so the tutorial and the return
            // to the editor start only once it is closed. Without a login menu there is no wait.
            if (menus) menus->Login();
            while (Menus::LoginMenu && Menus::LoginMenu->activeSelf()) co_await NextFrame();
        }
        StartCoroutine(Tutorial(0));
        if (TutorialState == 47) StartCoroutine(Tutorial(48));
        // Back from a test drive: the editor reopens on the same grid with the tested car.
        if (TestDrive && !TutorialActive) {
            Menus::Hid("TickerMenu");
            Menus::Hid("MainMenu");
            MoveToBuild(SelectedGrid);
        }
        // Cleared last, because the choice of menu and the return to the editor above both read
        // it.
        TestDrive = false;
        SetupMenusForChallenge();
        co_return;
    }

    // A match or a test drive.
    if (DebugMatch) MakeDebugOpponents();
    // A test drive has no opponents to check. Leaving here comes before IncompleteMatch is saved,
    // so a failed set-up does not set that flag.
    if (!TestDrive && !OpponentsReady()) {
        Log::Error("Match set-up: the opponent list does not fill all seven opponent slots; back to the menus");
        if (menus) StartCoroutine(menus->LoadGame(0));
        co_return;
    }
    // Decided before any car is built: the player's car, the opponents and their health bars all
    // read it.
    AllStarMatch = !TestDrive && AtAllStarCap();
    // Written out before the match begins, so a run that ends in the middle leaves the flag in the
    // save.
    Saver::Set("IncompleteMatch", true);
    Saver::Save();
    ShowArena();

    Menus::Sho("InGamePause");
    Menus::Sho("InGameFlip");
    Menus::Sho("InGameNitro");
    Menus::Hid("InGamePowerup");
    ui::SetInteractable("InGameFlip", true);
    ui::SetFill("InGameFlipBlackout", 0);
    const std::pair<const char*, Image*> zones[] = {{"InGameLeft", InGameLeftImage.get()},
                                                   {"InGameRight", InGameRightImage.get()},
                                                   {"InGameGo", InGameGoImage.get()},
                                                   {"InGameStop", InGameStopImage.get()}};
    for (const auto& [name, image] : zones) {
        Menus::Sho(name);
        if (image) image->color = Color::white();
    }
    PowerupsForGrabs.clear();
    YouQuit = false;
    FragmentsHolder = GameObject::Create("FragmentsHolder");
    if (Mode < 0) Menus::GenerateRandom();
    // Has to follow the calls above that show these same buttons, or they would appear again.
    if (TutorialState == 32) {
        Menus::Hid("InGamePause");
        Menus::Hid("InGameFlip");
        Menus::Hid("InGameNitro");
    }

    const bool tutorialMatch = TutorialActive && !TestDrive;
    // The two slots are drawn once, ahead of the loop, and from the match's own stream, so a fixed
    // seed arms the same opponents again. Outside the tutorial -1 matches no slot and nothing is
    // drawn.
    const std::pair<int, int> armed =
        tutorialMatch ? TutorialArmedSlots(static_cast<int>(CData.size()), MatchRandom) : std::pair<int, int>{-1, -1};
    for (int i = 0; i < static_cast<int>(CData.size()); ++i) {
        if (i == 0)
            SetupPlayerCar();
        else
            SetupOpponent(i, tutorialMatch, i == armed.first || i == armed.second);
        // Taken only after the set-up call, since SetupPlayerCar puts a new record into slot 0.
        ACreation& car = *CData[static_cast<size_t>(i)];
        // Replaces the fitted values after the car is built, but before the nitro count below,
        // which must use the raised value.
        if (AllStarMatch) {
            for (int k = 0; k < 4; ++k) car.StatValues[k] = StatMax(k);
            car.Level = Level();
        }
        if (Image* bar = car.HealthBar.get()) {
            Transform* t = bar->transform();
            // The red and white strips are the two children of the bar's first child. Their width
            // goes back to full because the player's bar is reused from match to match and may
            // still be shortened.
            if (t->childCount() > 0 && t->GetChild(0)->childCount() >= 2) {
                car.HealthBarRed = t->GetChild(0)->GetChild(0);
                car.HealthBarWhite = t->GetChild(0)->GetChild(1);
                for (Transform* part : {car.HealthBarRed.get(), car.HealthBarWhite.get()}) {
                    Vector3 s = part->localScale();
                    s.x = 1;
                    part->SetLocalScale(s);
                }
            }
            bar->color = Color::white();
        }
        if (BlocksOfType(car.BlockDictionary, static_cast<int>(Types::Nitro)) > 0) {
            // Stat values count from 0 like piece numbers, so a nitro value of 2 gives 3 uses.
            // Cars without a nitro block are left out of this step.
            car.NitrosRemaining = car.StatValues[StatNitro] + 1;
            if (i == 0) {
                const bool any = car.NitrosRemaining >= 1;
                ui::SetInteractable("InGameNitro", any);
                ui::SetFill("InGameNitroBlackout", any ? 0.0f : 1.0f);
            }
        }
    }
    StartNamed("RefreshInGameRemaining");
    ui::SetText("InGameDemolitionsValue", "0");
    ui::SetText("InGameDamageValue", "0");
    StartNamed("Destruction");
}

// Moves the one arena along x to the current world, keeping y and z, and switches on only that
// world's scenery. Worlds 1 and 4 are driven without the arena walls.
void Game::ShowArena() {
    const int world = CurrentWorld();
    if (!Arena)
        if (GameObject* go = SceneObject("Arena")) Arena = go->transform();
    if (!ArenaWalls) ArenaWalls = SceneObject("ArenaWalls");
    if (Arena) {
        Vector3 p = Arena->position();
        p.x = WorldX();
        Arena->SetPosition(p);
    } else {
        Log::Warning("No arena in the scene (Arena): the cars have no floor");
    }
    if (ArenaWalls) ArenaWalls->SetActive(world != 1 && world != 4);
    // A world without its own texture leaves the road as the previous world set it.
    if (RoadMat && world >= 0 && world < static_cast<int>(RoadTextures.size()) && RoadTextures[static_cast<size_t>(world)])
        RoadMat->SetMainTexture(RoadTextures[static_cast<size_t>(world)]);
    for (size_t w = 0; w < Worlds.size(); ++w)
        if (Worlds[w]) Worlds[w]->SetActive(static_cast<int>(w) == world);
}

// New records drop stats, bars and other leftovers of the last match. SetupOpponent fits the stats
// again from DatabaseID, so at the same player level and world a restart meets the same opponents.
void Game::FreshOpponentRecords() {
    // A restart reuses the records in play: only who they are and what they drive carries over.
    for (size_t i = 1; i < CData.size(); ++i) {
        const ACreationPtr old = CData[i];
        if (!old) continue;
        auto car = std::make_shared<ACreation>();
        car->Name = old->Name;
        car->ClanTag = old->ClanTag;
        car->ClanIcon = old->ClanIcon;
        car->CarData = old->CarData;
        car->FaceData = old->FaceData;
        car->Prestige = old->Prestige;
        car->DatabaseID = old->DatabaseID;
        CData[i] = std::move(car);
    }
}

// Fills the opponent slots with copies of the design in save slot 0. Existing records are
// overwritten, and about half of the new ones get a clan tag.
void Game::MakeDebugOpponents() {
    for (size_t i = 1; i < CData.size(); ++i) {
        auto car = std::make_shared<ACreation>();
        const std::string n = std::to_string(i);
        car->Name = "Player" + n;
        if (Random::value() < 0.5f) car->ClanTag = "AS" + n;
        car->CarData = Saver::Get("SlotData0");
        car->FaceData = GenerateDefaultFace();
        car->Prestige = 0;
        car->DatabaseID = Random::Range(0, 300);
        CData[i] = std::move(car);
    }
}

void Game::SetupPlayerCar() {
    auto car = std::make_shared<ACreation>();
    // The record goes into the list before BuildFromSave, which is told only the slot number.
    CData[0] = car;
    car->IsYou = true;
    car->Name = Menus::PlayerName;
    car->ClanTag = Saver::Get("CrewTag");
    car->ClanIcon = Saver::GetInt("CrewIcon");
    car->FaceData = Saver::Get("flag_Draw");
    car->Prestige = Saver::GetInt("Prestige");
    car->Level = Level();
    for (int k = 0; k < 4; ++k) car->StatValues[k] = StatValue(k);
    // A test drive uses the design handed over by the editor, not the saved slot.
    std::string design = TestDrive ? TestDriveData : Saver::Get("SlotData" + std::to_string(SelectedSaveSlot));
    if (AllStarMatch) design = MakeAllStar(design);
    BuildFromSave(design, 0, false);
    car->HealthBar = ui::ImageOf("InGameHealthBar");
    ui::SetText("InGameStat", text::FormatInt(car->StatValues[StatAttack] + 1));
}

// The order matters: stats first, then the design cut to fit them, then the car, and the health
// bar last because it shows attack and prestige.
void Game::SetupOpponent(int i, bool tutorialMatch, bool armed) {
    ACreation& car = *CData[static_cast<size_t>(i)];
    const std::string slot = std::to_string(i);
    if (car.DatabaseID < 0) {
        Log::Warning("Opponent " + slot + ": negative database number " + std::to_string(car.DatabaseID) +
                     " read as 0");
        car.DatabaseID = 0;
    }
    OpponentFitInputs in;
    in.PlayerLevel = Level();
    in.StageLevels = StageLevels();
    in.World = CurrentWorld();
    in.StatMax0 = StatMax(StatAttack);
    in.HighestPieceForLevel = [this](int type, int level) { return HighestPieceForLevel(type, level); };
    const OpponentStats fit = FitOpponentStats(car.DatabaseID, in, LevelsPerBodyUpgrade);
    std::copy(std::begin(fit.StatValues), std::end(fit.StatValues), std::begin(car.StatValues));
    car.Level = fit.Level;
    car.Aggression = fit.Aggression;
    // In the tutorial, attack is forced to 0, or to 1 for the two armed slots. This must happen
    // before FitOpponentDesign, which trims the design down to this value.
    if (tutorialMatch) car.StatValues[StatAttack] = armed ? 1 : 0;

    // Doubles as the verdict: any text in it means the design is rejected, and the same text goes
    // into the log.
    std::string why;
    if (car.CarData.empty()) {
        why = "no design";
    } else if (DataStringFormattedProperly(car.CarData, why)) {
        if (!BuildMeetsMinimums(DataStringToDictionary(car.CarData))) why = "a block type below its minimum";
    }
    if (!why.empty()) {
        Log::Warning("Opponent " + slot + " drives the default car: " + why);
        car.CarData = DefaultCarString;
    }
    // Only the local copy is fitted. CarData keeps the full design, which FreshOpponentRecords
    // carries into a restart to be fitted anew.
    BlockMap D = DataStringToDictionary(car.CarData);
    FitOpponentDesign(D, car.StatValues, [this](const BlockMap& blocks) { return MinimumCarStat(blocks, StatAttack); });
    std::string design = DataDictionaryToString(D);
    if (AllStarMatch) design = MakeAllStar(design);
    BuildFromSave(design, i, false);

    car.Prestige = OpponentPrestige(car.Aggression, TuneOrDefault("MaxOpponentPrestige"));
    MakeHealthBar(i);
}

// Copies the template beside the original and fills in its parts by child index, so the order of
// the children in the template is fixed. Without a template the car simply has no bar.
void Game::MakeHealthBar(int i) {
    ACreation& car = *CData[static_cast<size_t>(i)];
    GameObject* tpl = HealthBarPrefab.get();
    if (!tpl) {
        Log::Warning("No health bar template (HealthBarPrefab): opponent " + std::to_string(i) + " gets no bar");
        return;
    }
    GameObject* bar = Instantiate(tpl);
    bar->name = "HealthBar" + std::to_string(i);
    bar->SetActive(true);
    Transform* t = bar->transform();
    t->SetParent(tpl->transform()->parent(), false);
    t->SetLocalPosition(Vector3::zero());
    t->SetLocalScale(tpl->transform()->localScale());
    // Stored before the parts are counted, so a template with too few parts still gives the car
    // its bar, only without name and numbers.
    car.HealthBar = bar->GetComponent<Image>();
    if (t->childCount() < kHealthBarParts) {
        Log::Warning("The health bar template has " + std::to_string(t->childCount()) + " parts, " +
                     std::to_string(kHealthBarParts) + " expected: the bar shows no name or stats");
        return;
    }
    if (engine::Text* name = ui::TextOf(t->GetChild(2)->gameObject())) name->text = car.Name;
    Transform* flip = t->GetChild(4);
    if (flip->childCount() > 0) car.FlipIndicator = flip->GetChild(0)->gameObject()->GetComponent<Image>();
    // The marker starts hidden; the image kept in FlipIndicator sits below it.
    flip->gameObject()->SetActive(false);
    GameObject* debug = t->GetChild(5)->gameObject();
    car.DebugText = ui::TextOf(debug);
    debug->SetActive(Application::isDevelopmentBuild && DebugAI);
    Transform* stat = t->GetChild(3);
    // Shown counting from 1, while the value counts from 0. The maximum is read directly in an
    // all-star match because SetupGame raises the record's own values only after this call.
    if (stat->childCount() > 1)
        if (engine::Text* s = ui::TextOf(stat->GetChild(1)->gameObject()))
            s->text = text::FormatInt((AllStarMatch ? StatMax(StatAttack) : car.StatValues[StatAttack]) + 1);
    GameObject* badge = t->GetChild(6)->gameObject();
    // Prestige 0 hides the badge, so its number is filled in only for other values.
    badge->SetActive(car.Prestige != 0);
    if (car.Prestige != 0 && badge->transform()->childCount() > 0)
        if (engine::Text* p = ui::TextOf(badge->transform()->GetChild(0)->gameObject()))
            p->text = text::FormatInt(car.Prestige);
}
