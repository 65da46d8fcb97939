/*
 * Connects the controller's methods and members to the names by which the engine and the scene
 * data reach them. On construction, each message or routine name is bound to a method, with its
 * argument converted to the type that method takes, and then the installers of other layers add
 * their own. Fields pairs data keys with members through one FieldIO, which serves reading as well
 * as writing. Two special cases support it: a material set is handled as a JSON array, and a
 * physics material may be given as a file path. These names are plain strings, so the compiler
 * will not notice one that no longer matches.
 */
#include "garage/Game.h"
#include "framework/Menus.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Animator.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Game);

// A material set is written as the list of its materials' resource paths.
template <>
struct engine::FieldTraits<CarModel::MatSet> {
    static void Write(nlohmann::json& j, const CarModel::MatSet& v) {
        // Set to an array before the loop so that an empty set is written as [] rather than null,
        // which Read would refuse.
        j = nlohmann::json::array();
        for (const auto& m : v.Mats) {
            nlohmann::json e;
            FieldTraits<std::shared_ptr<Material>>::Write(e, m);
            j.push_back(e);
        }
    }
    static bool Read(const nlohmann::json& j, CarModel::MatSet& v) {
        if (!j.is_array()) return false;
        // Cleared only once the value is known to be an array, so a wrong type leaves the old set
        // alone. If a later entry fails, the set keeps just the materials read before it.
        v.Mats.clear();
        for (const auto& e : j) {
            std::shared_ptr<Material> m;
            if (!FieldTraits<std::shared_ptr<Material>>::Read(e, m)) return false;
            v.Mats.push_back(m);
        }
        return true;
    }
};

Game::Game() {
    // OnMessage binds plain calls that finish at once, while OnRoutine binds functions returning
    // an engine::Routine. The handlers capture this, so they must not outlive the controller.
    OnMessage("InitializeTune", [this] { InitializeTune(); });
    OnRoutine("SetupGame", [this](MsgArg a) { return SetupGame(a.AsInt()); });
    OnRoutine("ButtonWasPressed", [this](MsgArg a) { return ButtonWasPressed(a.AsString()); });
    OnRoutine("RotateCharacterModel", [this] { return RotateCharacterModel(); });
    // The argument is accepted and ignored here, as it is for "UpdateWeight".
    OnRoutine("IsBuilding", [this](MsgArg) { return IsBuilding(); });
    OnRoutine("UpdateWeight", [this](MsgArg) { return UpdateWeight(); });
    OnRoutine("PrizeCounter", [this] { return PrizeCounter(); });
    OnRoutine("ShareRoom", [this] { return ShareRoom(); });
    OnRoutine("FlashButton", [this](MsgArg a) { return FlashButton(a.AsObject()); });
    OnRoutine("FlashGrid", [this] { return FlashGrid(); });
    OnRoutine("ChangeFieldOfView", [this](MsgArg a) { return ChangeFieldOfView(a.AsFloat()); });
    OnMessage("FinishedRewardedVideo", [this](const MsgArg& a) { FinishedRewardedVideo(a.AsBool()); });
    OnMessage("BeginGame", [this](const MsgArg& a) { BeginGame(a.AsInt()); });
    // Runs once per controller, after its own names are bound. An installer added to the list
    // later does not reach controllers that already exist.
    for (const auto& install : Installers()) install(*this);
}

void Game::BeginGame(int Mode) {
    // Without a Menus component the request is dropped silently. The loading routine is started on
    // this controller, not on the menus object.
    if (Menus* menus = Menu.get()) StartCoroutine(menus->LoadGame(Mode));
}

namespace {

// A physics material is written in place, or named by the resource path of its file.
void ReadPhysicMaterial(FieldIO& io, const char* name, PhysicMaterial& value) {
    // The has test must come before the lookup, because operator[] of this JSON library does not
    // report a missing key. A string is taken as a path, and anything else falls through to the
    // in-place form.
    if (io.reading() && io.has(name) && io.data()[name].is_string()) {
        // The result is not tested, so a failed load does not stop the remaining fields from being
        // read.
        Game::LoadPhysicMaterial(io.data()[name].get<std::string>(), value);
        return;
    }
    // Writing always takes this branch: a material that was read from a path is written out as its
    // values, not as the path.
    io(name, value);
}

}  // namespace

void Game::Fields(FieldIO& io) {
    // Defaults
    io("DefaultCarString", DefaultCarString);
    // Keys repeat the member names, but only as text. Renaming a member is free; changing its key
    // cuts it off from scene data that uses the old one.
    io("MaxLevel", MaxLevel);
    io("TutorialState", TutorialState);
    io("TestDriveData", TestDriveData);
    // Indexed by slot number: with the defaults, SlotButtonDisplay shows "-200" for slot 2. A slot
    // beyond the list gets an empty price text.
    io("SlotsCosts", SlotsCosts);
    io("GridUnlockRequirements", GridUnlockRequirements);
    // This and the next two periods are in seconds; the defaults of 1800, 3600 and 86400 are half
    // an hour, an hour and a day.
    io("TimeBetweenChallenges", TimeBetweenChallenges);
    io("TimeBetweenHourly", TimeBetweenHourly);
    io("TimeBetweenPrizes", TimeBetweenPrizes);
    io("CharacterBonusAmount", CharacterBonusAmount);
    io("MaxPrestigeSkullBonus", MaxPrestigeSkullBonus);
    io("BuildIndicators", BuildIndicators);
    io("CameraTargetZoom", CameraTargetZoom);
    io("CameraSwaySpeed", CameraSwaySpeed);
    io("CameraLookFactor", CameraLookFactor);
    io("WorldDimensions", WorldDimensions);
    io("MatchLength", MatchLength);
    io("MassRPMScalar", MassRPMScalar);
    io("WheelColliderRadius", WheelColliderRadius);
    io("PowerupsForGrabs", PowerupsForGrabs);
    io("FeedObjectsToDestroy", FeedObjectsToDestroy);
    io("DebugAI", DebugAI);
    io("CrewMembersLimit", CrewMembersLimit);
    io("CrewReq", CrewReq);
    io("UnitedStatesCrewIcon", UnitedStatesCrewIcon);
    io("CrewBonusPercentage", CrewBonusPercentage);
    io("CrewPietyRequirement", CrewPietyRequirement);
    io("TimeSinceLastCrewButton", TimeSinceLastCrewButton);
    io("LastCrewChatUpdate", LastCrewChatUpdate);
    io("LastConquestBoardUpdate", LastConquestBoardUpdate);
    io("LastCareerBoardUpdate", LastCareerBoardUpdate);
    io("NumberOfJoinableCrews", NumberOfJoinableCrews);
    // Block catalogue
    io("Sets", Sets);
    // Creation strings and save slots
    io("SlotsMenu", SlotsMenu);
    // This list sets how many slots ShowSlots fills. The four lists after it are matched to it by
    // index and may be shorter, in which case the slot simply lacks that widget.
    io("SlotsButtons", SlotsButtons);
    io("SlotsButtonCosts", SlotsButtonCosts);
    io("SlotsButtonDates", SlotsButtonDates);
    io("SlotsChallengeBoxes", SlotsChallengeBoxes);
    io("SlotsChallengeCheckmarks", SlotsChallengeCheckmarks);
    // Car building
    io("TheGrid", TheGrid);
    io("WheelMeshColliderMesh", WheelMeshColliderMesh);
    // Goes through the helper instead of io directly, so that the scene may name a material file
    // here.
    ReadPhysicMaterial(io, "WheelPhysicsMaterial", WheelPhysicsMaterial);
    io("WheelParticleEmitterPrefab", WheelParticleEmitterPrefab);
    io("CharacterPrefabs", CharacterPrefabs);
    // Characters and the driver figure
    io("FacePrefab", FacePrefab);
    io("IdleController", IdleController);
    // Controller start-up: scene objects outside the interface
    io("CreationShadowPrefab", CreationShadowPrefab);
    io("HealthBarPrefab", HealthBarPrefab);
    io("DamageTextPrefab", DamageTextPrefab);
    io("InGameFeedPrefab", InGameFeedPrefab);
    io("BuildIndicatorPrefab", BuildIndicatorPrefab);
    io("CratePrefab", CratePrefab);
    io("GridArrow", GridArrow);
    io("DirectionalLight", DirectionalLight);
    io("MenuMusic", MenuMusic);
    io("BattleMusic", BattleMusic);
    io("IncrementerSource", IncrementerSource);
    io("CameraTrainingItemHeld", CameraTrainingItemHeld);
    // Button dispatcher
    io("MakerSiteURL", MakerSiteURL);
    io("FacebookPageURL", FacebookPageURL);
    io("TwitterPageURL", TwitterPageURL);
    // Progression and the Play screen
    io("PlayWorldSprites", PlayWorldSprites);
    io("LevelBoxSprite", LevelBoxSprite);
    io("PrestigeBoxSprite", PrestigeBoxSprite);
    // Piece unlocks
    io("IconCurrency", IconCurrency);
    io("IconCurrency2", IconCurrency2);
    // Shop
    io("CoinAudio", CoinAudio);
    // Tutorial
    io("GridFlashMat", GridFlashMat);
    // Arena scene and worlds
    io("Arena", Arena);
    io("ArenaWalls", ArenaWalls);
    io("RoadMat", RoadMat);
    io("RoadTextures", RoadTextures);
    io("Worlds", Worlds);
    // Arena routine and intro
    io("VersusMenu", VersusMenu);
    io("VersusNames", VersusNames);
    io("VersusFlags", VersusFlags);
    io("VersusFlagNoClans", VersusFlagNoClans);
    io("VersusPrestigeValues", VersusPrestigeValues);
    io("VersusLevelValues", VersusLevelValues);
    io("VersusStatValues", VersusStatValues);
    io("CrewIcons", CrewIcons);
    io("CrewIconNone", CrewIconNone);
    // This sprite, the next one and the two boxes after them are declared with the crew boards in
    // Game.h, not with the arena intro.
    io("CrewIconWeekly", CrewIconWeekly);
    io("CrewIconCareer", CrewIconCareer);
    io("CrewBoardsWeeklyBox", CrewBoardsWeeklyBox);
    io("CrewBoardsCareerBox", CrewBoardsCareerBox);
    io("CountdownMenu", CountdownMenu);
    io("CountdownNumbers", CountdownNumbers);
    io("LetterboxMenu", LetterboxMenu);
    io("LetterboxTop", LetterboxTop);
    io("LetterboxBottom", LetterboxBottom);
    io("GongSource", GongSource);
    io("MatchStartingSource", MatchStartingSource);
    io("BeepLowSource", BeepLowSource);
    io("BeepHighSource", BeepHighSource);
    io("TheCanvas", TheCanvas);
    // Car assembly
    io("EngineSourcePrefab", EngineSourcePrefab);
    io("NitroSourcePrefab", NitroSourcePrefab);
    io("TireSourcePrefab", TireSourcePrefab);
    io("CrashSourcePrefab", CrashSourcePrefab);
    io("ThudSourcePrefab", ThudSourcePrefab);
    io("DeathSourcePrefab", DeathSourcePrefab);
    // Powerups
    io("DingSource", DingSource);
    io("PowerupActivateSource", PowerupActivateSource);
    // Of the five PowerupReward values, only Attack, Speed and Grip have an icon field; Heal and
    // Nitro have none here.
    io("IconAttack", IconAttack);
    io("IconSpeed", IconSpeed);
    io("IconGrip", IconGrip);
}
