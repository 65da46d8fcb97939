#pragma once
// The game controller on the FrameworkObject: garage, match and crew state. Members are grouped
// by concern; each group's functions live in the file named in its heading.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DateTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/net/HttpRequest.h"
#include "engine/physics/Collider.h"
#include "engine/render/Geometry.h"
#include "garage/CarModel.h"
#include "garage/NDraw.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
class Camera;
class Canvas;
class Image;
class InputField;
class Material;
class Mesh;
class RectTransform;
class Shader;
class Sprite;
class Text;
class Texture;
class Toggle;
}  // namespace engine
class Menus;
namespace engine {
class AnimatorController;
}

class Game : public engine::Behaviour, public CarModel {
public:
    Game();
    void Fields(engine::FieldIO& io) override;

    // ---- Defaults of the controller's value fields, in one place (the scene may override the
    // public ones). Each is used by the concern named beside it.
    std::string DefaultCarString =  // creation strings: the car every fallback builds
        "0,0,-1,0,0,0,0,0,1,-1,0,,0,0,0,0,0,0,0,0,2,-1,0,,0,0,1,0,0,0,0,0,3,-1,0,,0,0,2,0,0,0,0,0,5,-1,0,,"
        "-1,0,-1,270,90,0,22,0,6,1,0,,-1,0,2,270,90,0,22,0,7,5,0,,1,0,-1,270,270,0,22,0,8,1,0,,"
        "1,0,2,270,270,0,22,0,9,5,0,,0,1,-1,0,0,0,20,0,10,1,0,,0,1,2,0,0,0,21,0,11,5,0,,"
        "0,1,1,0,0,0,23,0,12,3,0";
    int MaxLevel = 100;                                      // progression
    int TutorialState = -1;                                  // tutorial step; -1 none
    std::string TestDriveData;                               // the editor's design for a test drive
    std::vector<int> SlotsCosts = {0, 20, 200, 300, 400};    // diamonds per save slot
    std::vector<int> GridUnlockRequirements = {1, 15, 41, 61, 81};  // level that opens each build grid
    int TimeBetweenChallenges = 1800;                        // seconds
    int TimeBetweenHourly = 3600;                            // seconds
    int TimeBetweenPrizes = 86400;                           // seconds
    float CharacterBonusAmount = 0.01f;                      // characters
    int MaxPrestigeSkullBonus = 5;                           // progression
    std::vector<engine::Ref<engine::GameObject>> BuildIndicators;  // build checks
    float CameraTargetZoom = 60;                             // camera: field of view aimed for, degrees
    float CameraSwaySpeed = 1;                               // camera
    float CameraLookFactor = 2;                              // camera: turn speed
    engine::Vector3 WorldDimensions{40, 0, 40};              // arena
    int MatchLength = 200;                                   // match clock, seconds
    float MassRPMScalar = 0.25f;                             // driving
    float WheelColliderRadius = 0.85f;                       // car assembly
    std::vector<engine::Ref<engine::Transform>> PowerupsForGrabs;      // powerups
    std::vector<engine::Ref<engine::GameObject>> FeedObjectsToDestroy;  // match feed lines
    bool DebugAI = true;  // opponents' debug text, shown in development builds only
    // Crew state.
    int CrewMembersLimit = 20;
    int CrewReq = 250;
    int UnitedStatesCrewIcon = 46;
    int CrewBonusPercentage = 1;
    int CrewPietyRequirement = 50;
    int TimeSinceLastCrewButton = 60;
    int LastCrewChatUpdate = 999;
    int LastConquestBoardUpdate = 60;
    int LastCareerBoardUpdate = 60;
    int NumberOfJoinableCrews = 6;

    // ---- Cars in play (garage/CarModel.cpp)
    // Slot 0 is the player's car, 1 to 7 opponents; 8 slots, 1 in a test drive. A slot may be
    // empty. Size it before making any ACreation: their per-slot arrays follow its length.
    static inline std::vector<ACreationPtr> CData;
    static constexpr int CarSlots = 8;

    // ---- Block catalogue (garage/BlockCatalogue.cpp)
    std::vector<CraftType> CraftTypes;  // one per Types value, index = value
    int HighestInventoryGroup = 0;
    float LevelsPerBodyUpgrade = 0;
    std::vector<MatSet> Sets;  // material set n dresses piece n of the set-based types
    std::shared_ptr<engine::Shader> AlphaBlendedShader;
    engine::Ref<engine::GameObject> InventoryHolder;  // "Inv Holder": templates and previews
    // Folder name of a type under "Blocks/"; empty for a value outside the catalogue.
    static std::string TypeName(int type);
    // Start-up step of the catalogue: rules, pieces, template models and previews.
    void BuildCraftTypes();
    // The rules, prices, stats and level requirements alone; G = round(250 x factor).
    void BuildCraftTypeTables(float scaleLateGameGrind);
    // The piece's packaged model, or piece 0's when that one is missing.
    static engine::GameObject* LoadPieceModel(int type, int piece);

    // ---- Creation strings and save slots (garage/CreationStrings.cpp)
    int SelectedSaveSlot = 0;
    SlotsStates CurrentSlotsState = SlotsStates::Play;
    engine::Ref<engine::GameObject> SlotsMenu;
    std::vector<engine::Ref<engine::Button>> SlotsButtons;
    std::vector<engine::Ref<engine::Text>> SlotsButtonCosts;
    std::vector<engine::Ref<engine::Text>> SlotsButtonDates;
    std::vector<engine::Ref<engine::GameObject>> SlotsChallengeBoxes;
    std::vector<engine::Ref<engine::GameObject>> SlotsChallengeCheckmarks;
    // A design fits in the largest build grid (5 x 5 x 4 cells), so a longer one is not a car.
    static constexpr int MaxCreationRecords = 100;
    // Cells beyond this distance from the origin on any axis are not a car either.
    static constexpr int MaxCreationCell = 10;
    // One block of a creation string: 11 integers.
    struct BlockRecord {
        int X = 0, Y = 0, Z = 0;           // the cell
        int RotX = 0, RotY = 0, RotZ = 0;  // local euler angles, whole degrees
        int Type = 0, Piece = 0, BlockIndex = 0, ConnectedBlockIndex = -1, Color = 0;
    };
    // The records of a text in order; false with the reason when it is not a creation string.
    static bool ReadBlockRecords(const std::string& Dat, std::vector<BlockRecord>* out, std::string& why);
    static bool DataStringFormattedProperly(const std::string& Dat);
    // As above, with the reason when the text is refused.
    static bool DataStringFormattedProperly(const std::string& Dat, std::string& why);
    BlockMap DataStringToDictionary(const std::string& Dat) const;
    BlockMap& HandleFutureBlocks(BlockMap& dictionary) const;
    // False for a type outside the catalogue; otherwise clamps Piece into the type's pieces.
    bool KnownPiece(int Type, int& Piece) const;
    static std::string DataDictionaryToString(const BlockMap& dictionary);
    std::string MakeAllStar(const std::string& Data) const;
    void SaveGunData();
    void ShowSlots(SlotsStates NewSlotsState);
    // What slot button i shows in a state (the widget part of ShowSlots).
    struct SlotDisplay {
        bool Interactable = false;
        bool PriceShown = false;
        std::string PriceText;
        bool DateShown = false;
        std::string DateText;
    };
    SlotDisplay SlotButtonDisplay(int i, SlotsStates state) const;
    // The block this block was placed against; nullptr when its index names no block of the car
    // or the block itself (such a block stays loose).
    static ABlockPtr ConnectedBlockOf(const BlockMap& dictionary, const ABlock& block);

    // ---- Block counts and minimums (garage/BuildMinimums.cpp)
    static int BlocksOfType(const BlockMap& Dic, int Type);
    bool NotEnoughBlocksOfType(const BlockMap* Dic, int Type) const;
    bool BuildMeetsMinimums(const BlockMap& Dic) const;

    // ---- Car building (garage/CarBuilding.cpp)
    int CurrentBlockIndex = 0;
    engine::Vector3 LastBlockPosition;
    bool UnlockCameFromInventory = false;
    engine::Ref<engine::Transform> TheGrid;
    std::shared_ptr<engine::Mesh> WheelMeshColliderMesh;
    engine::PhysicMaterial WheelPhysicsMaterial;
    // Reads a physics material file (JSON with its surface values); false and a log line when it
    // is missing or malformed, leaving `out` as it was.
    static bool LoadPhysicMaterial(const std::string& path, engine::PhysicMaterial& out);
    engine::Ref<engine::GameObject> WheelParticleEmitterPrefab;
    std::vector<engine::Ref<engine::GameObject>> CharacterPrefabs;
    std::vector<CharParam> CharParams;  // one per car slot
    void BuildFromSave(std::string Data, int Index, bool BuildForEdit);
    engine::GameObject* CreateBlock(int Type, int Piece, int Col, Vec3 Pos, engine::Vector3 Norm,
                                    bool BuildingFromSave, int Index, int BlockIndex, int ConnectedBlockIndex);
    static engine::Quaternion BlockRotation(engine::Vector3 Norm);
    void DestroyCreation(int Index);
    void CalculateDimensions(int Index);
    // The driver figure a car slot gets: the player's chosen one, or one picked from an
    // opponent's database number.
    int DriverCharacterIndex(int Index) const;

    // ---- Placement rules (garage/PlacementRules.cpp)
    bool BlockAllowed(engine::Transform* Trans, Vec3 Pos, int Type);
    bool BlockRotationAllowed(int Type, engine::Transform* Trans) const;
    bool RotateBlock(Vec3 Pos, int Type, engine::Transform* Trans);
    void RotateBlock(Vec3 Pos);
    void RemoveBlock(engine::GameObject* TheBlock, Vec3 Pos);
    void RemoveLinkedBlocks(Vec3 Pos);
    // A world direction in the space of the car being built, each component rounded.
    Vec3 CarAxis(engine::Vector3 world) const;
    // The catalogue entry of a type value; nullptr outside the catalogue.
    const CraftType* TypeOf(int Type) const;
    bool IsStackable(int Type) const;

    // ---- Build editor (garage/BuildEditor.cpp)
    int SelectedGrid = 0;
    int GridLimitLeft = -1, GridLimitRight = 2, GridLimitBack = -1, GridLimitFront = 2, GridLimitTop = 2;
    bool BuildDelete = false;
    bool BuildRotate = false;
    int DecalColor = 0;
    engine::Vector2 CamOffset;  // orbit angle (radians) and height factor 0..1
    int SlidingFinger = 0;
    engine::Vector2 TouchStart;
    engine::Vector2 TouchLastFrame;
    bool SlidThisFrame = false;
    engine::Ref<engine::Transform> GridParent;
    engine::Ref<engine::GameObject> GridCubePrefab;
    void MoveToBuild(int Grid);
    engine::Routine IsBuilding();
    // One frame of the editing routine: touches, camera inertia and the orbit target.
    void BuildingFrame(engine::Vector2& inertia, bool& twoFingers, float dt);
    // A tap that ended without a drag, as the ray through its point.
    void BuildTap(const engine::Ray& ray);
    void ExitBuild();
    void ShowGrid();
    void ShowSettings();

    // ---- Inventory, indicators and build checks (garage/Inventory.cpp)
    std::vector<engine::Ref<engine::GameObject>> InventoryButtons;
    std::vector<engine::Ref<engine::GameObject>> InventoryLocks;
    std::vector<engine::Ref<engine::GameObject>> InventoryAmounts;
    std::vector<engine::Ref<engine::GameObject>> InventoryMinimumArrows;
    std::vector<engine::Ref<engine::GameObject>> InventoryExtensionButtons;
    std::vector<engine::Ref<engine::GameObject>> InventoryExtensionLocks;
    std::vector<std::shared_ptr<InventoryType>> InventoryBlocksToShow;  // null: an empty slot
    int CurrentInventoryGroup = 0;
    int SelectedInventorySlot = -1;
    int SelectedInventoryType = 0;
    int SelectedInventoryPiece = 0;
    float PreviousWeight = 0;
    // The editor's screens and lists by their names when the scene left them unset.
    void ResolveEditorObjects();
    void ShowInventory(int Group);
    void InventoryAssignChild(int TheInventorySlot);
    void InventoryRemoveChild(engine::Transform* TheParent);
    void SwitchInventory(int InventorySlot, int ExtensionSlot);
    void RefreshInventoryAmounts();
    void ShowInventoryMinimumArrows();
    void HideInventoryMinimumArrows();
    engine::Routine RotateInventory();
    void ShowBuildIndicators();
    void CreateBuildIndicator(int x, int y, int z, engine::Vector3 Direction);
    void DestroyBuildIndicators();
    void CalculateSturdiness();
    engine::Routine UpdateWeight();
    bool CheckContinuousBuild();
    void ScanContinuousBuild(Vec3 Pos);
    void SetDecalColor(int Col);
    void SetLicensePlateText(engine::GameObject* Obj, int Index);

    // ---- Hooks of the layers above (garage/GameCore.cpp)
    // Run by every new controller: the arena registers its named routines there ("Destruction",
    // "ShowLetterbox", "PrepareCar", "Nitro", "NitroParallel", "FlipCar").
    static std::vector<std::function<void(Game&)>>& Installers();
    // Run every fixed step, before the physics step (the match's damage step).
    static inline std::vector<std::function<void(Game&)>> FixedSteps;
    // Starts a routine registered by name; false (nothing started) when no layer installed it.
    bool StartNamed(const std::string& name, const engine::MsgArg& arg = {});
    void FixedUpdate() override;

    // ---- Controller start-up, per-frame step and tick (garage/GameCore.cpp)
    // The framework and face editor components on the same object, set at start-up.
    static inline engine::Ref<Menus> Menu;
    static inline engine::Ref<NDraw> nDraw;
    // Steps of the one-second tick that belong to layers above the garage (the crews' counters),
    // installed by those layers; they run in order before the garage's own cool-downs.
    static inline std::vector<std::function<void(Game&)>> TickSteps;
    bool SkipTutorial = false;
    bool TutorialActive = false;    // the first-run tutorial is under way
    bool BuildingTutorial = false;  // the tutorial's editor part holds the inventory
    float TrackedAngle = 0;         // degrees, -180..180: the player's wheels aim for it in a match
    std::vector<std::shared_ptr<engine::Material>> ShadowMats;  // 20 blob-shadow shades
    std::vector<Vec3> Directions;     // the six axis cells
    std::vector<Vec3> DirectionsAll;  // the 26 neighbour cells
    engine::Vector2 TwoFingersLastFrame[2];
    engine::Vector3 DirectionalLightStartingRotation;
    engine::Ref<engine::Image> InGameLeftImage;
    engine::Ref<engine::Image> InGameRightImage;
    engine::Ref<engine::Image> InGameGoImage;
    engine::Ref<engine::Image> InGameStopImage;
    engine::Color GameOverResultsValueColor = engine::Color::white();
    // Scene objects outside the interface. Each may be set in the scene; an unset one is found
    // at start-up by its own name (see SceneObject).
    engine::Ref<engine::GameObject> CreationShadowPrefab;
    engine::Ref<engine::GameObject> HealthBarPrefab;
    engine::Ref<engine::GameObject> DamageTextPrefab;
    engine::Ref<engine::GameObject> InGameFeedPrefab;
    engine::Ref<engine::GameObject> BuildIndicatorPrefab;
    engine::Ref<engine::GameObject> CratePrefab;
    engine::Ref<engine::GameObject> GridArrow;
    engine::Ref<engine::Transform> DirectionalLight;
    engine::Ref<engine::AudioSource> MenuMusic;
    engine::Ref<engine::AudioSource> BattleMusic;
    engine::Ref<engine::AudioSource> IncrementerSource;
    engine::Ref<engine::Camera> CameraTrainingItemHeld;

    void Start() override;
    void Update() override;
    // Answers the framework's "InitializeTune": registers every server tunable with its default.
    void InitializeTune();
    engine::Routine Tick();
    void ReturnToMain();
    bool UsingAnySaveSlot() const;
    // Every descendant of trans gets layer Lay; trans itself keeps its own.
    static void ChangeLayersRecursively(engine::Transform* trans, int Lay);
    // One frame of the player's tracked angle from the seat's axes (world directions).
    static float TrackAngle(float current, engine::Vector3 forward, engine::Vector3 up, engine::Vector3 right,
                            float dt);
    static std::vector<Vec3> AxisDirections();
    static std::vector<Vec3> NeighbourDirections();
    // The value of a server tunable; its built-in default (and a log line) while it is not
    // registered, so a controller set up outside the game scene never reads 0.
    static float TuneOrDefault(const std::string& name);
    // An interface object by name below the root "UI", active or not.
    static engine::GameObject* UIObject(const std::string& name);
    // An object by name anywhere in the scene, active or not: the interface first.
    static engine::GameObject* SceneObject(const std::string& name);

    // ---- Online match: the framework's "BeginGame" (garage/Game.cpp); the car offered to and
    // taken from an online opponent (crews/OnlineMatch.cpp, registered by the crews at start-up)
    void BeginGame(int Mode);
    void MatchPrefixGenerate();
    // The opponent's entries as one text, joined by ",,," (messages carry one value).
    void MatchPrefixOpponent(const std::string& Entries);
    std::vector<std::string> OnlineOpponentPrefix;

    // ---- Mode set-up: menus and match (garage/ModeSetup.cpp)
    bool IsDestruction = false;  // a match or test drive is running
    bool IsGameOver = false;
    bool YouDisconnected = false;
    bool YouQuit = false;
    bool AllStarMatch = false;
    bool TestDrive = false;    // the editor's test drive: one car, no opponents
    bool DebugMatch = false;   // a match against generated opponents
    bool WonLastGame = false;  // written by the results
    engine::Ref<engine::GameObject> FragmentsHolder;
    engine::Ref<engine::GameObject> DamageTextHolder;
    // Stats, level and aggression an opponent is fitted to.
    struct OpponentStats {
        int StatValues[4] = {0, 0, 0, 0};
        int Level = 0;
        float Aggression = 0;
    };
    // What the fitting reads from progression and the economy.
    struct OpponentFitInputs {
        int PlayerLevel = 1;
        int StageLevels = 10;  // levels per stage on the Play screen
        int World = 0;
        int StatMax0 = 0;      // the highest attack
        // The highest piece of a type open at a level.
        std::function<int(int type, int level)> HighestPieceForLevel;
    };
    engine::Routine SetupGame(int Mode);
    // True when matchmaking has filled every opponent slot of an eight-car table.
    static bool OpponentsReady();
    // Opponent offset -3..3 from the stage of the player's level and the opponent's number.
    static int StageOffset(int playerLevel, int id, int stageLevels);
    // Level range of a world's opponents for a player level.
    static void LevelBand(int world, int playerLevel, int& low, int& high);
    static float OpponentAggression(int id);
    static int OpponentPrestige(float aggression, float maxOpponentPrestige);
    // Stats, level and aggression of opponent `id` (a negative number counts as 0).
    static OpponentStats FitOpponentStats(int id, const OpponentFitInputs& in, float levelsPerBodyUpgrade);
    // Fits an opponent's blocks to its stats: stat pieces, then the cut-down and the upgrade
    // spread against the attack the design implies (`impliedAttack`).
    void FitOpponentDesign(BlockMap& D, const int (&stats)[4],
                           const std::function<int(const BlockMap&)>& impliedAttack) const;
    // Two different opponent slots (1 .. slots - 1) for the tutorial's armed opponents.
    static std::pair<int, int> TutorialArmedSlots(int slots, engine::RandomStream& random = engine::Random::stream());
    void MakeDebugOpponents();
    void SetupPlayerCar();
    void SetupOpponent(int i, bool tutorialMatch, bool armed);
    void MakeHealthBar(int i);
    // The arena scene: the floor (its position is the arena centre at floor height), the walls,
    // the road material with one texture per world, and each world's scenery.
    engine::Ref<engine::Transform> Arena;
    engine::Ref<engine::GameObject> ArenaWalls;
    std::shared_ptr<engine::Material> RoadMat;
    std::vector<std::shared_ptr<engine::Texture>> RoadTextures;
    std::vector<engine::Ref<engine::GameObject>> Worlds;
    // Step 4 of a match set-up: the current world's arena and scenery.
    void ShowArena();

    // ---- Camera and scene display after every frame (garage/SceneDisplay.cpp)
    engine::Vector3 CameraTargetDestination;
    float CameraMoveFactor = 0;
    int CameraLookState = 0;  // 0 look at a point, 1 fixed rotation, 2 follow a target, 3 a blend of two
    engine::Vector3 CameraTargetLook;
    engine::Vector3 CameraTargetRotation;
    engine::Ref<engine::Transform> CameraTarget;
    engine::Ref<engine::Transform> CameraTarget2;
    float CameraTargetRatio = 0;
    engine::Vector3 CameraTargetLast;
    engine::Vector2 CameraSway;
    engine::Vector2 CameraSwayUsable;
    float CameraSwayFactor = 0;
    float CamActionSmoothed = 0;
    engine::Ref<engine::Text> InGameSpeedValue;

    // Match camera state (Part of the match camera, kept here: the after-frame step uses it).
    engine::Vector3 LastDestructionCamOffset;
    engine::Vector3 NormSmooth;
    engine::Vector3 VelVel;

    void LateUpdate() override;
    void AfterFrame(float dt);
    // The fixed-rotation look: the camera turns to the euler angles Rot.
    void CameraLookAngle(engine::Vector3 Rot);
    // The menu pose: camera placed and turned at once, dust shown.
    void InitializeMainMenuCamera();
    engine::Ref<engine::GameObject> CameraDustParticles;  // found by name when unset
    // Car i's centre and footprint centre from its seat.
    void UpdateCenter(int i);
    // Where the match camera aims to stand: behind the player's car.
    engine::Vector3 DestructionCamPosition();
    // The look at a point (state 0), after one transform (2) or a blend of two by Ratio (3).
    void CameraLookAt(engine::Vector3 Point);
    void CameraLookAt(engine::Ref<engine::Transform> Target);
    void CameraLookAt(engine::Ref<engine::Transform> Target, engine::Ref<engine::Transform> Target2, float Ratio);
    // Eases the field of view to Target by the named routine "ChangeFieldOfView" (restarted).
    void ZoomCamera(float Target, float Speed);
    engine::Routine ChangeFieldOfView(float Target);
    // One step of the zoom's easing: the field of view after a frame of dt toward Target.
    static float ZoomStep(float zoom, float Target, float dt, float speed);
    float ZoomSpeed = 0;
    // A harder sway, as after a crash.
    void ShakeCam(float Amount);
    void MatchDisplay(float dt);
    void MoveCamera(float dt);
    // "20<size='26'> MPH</size>" for 10 units a second in English.
    static std::string SpeedText(float speed, const std::string& language);
    // The shade of a block's blob shadow from its height; -1 hides the shadow.
    static int ShadowMaterialIndex(float blockHeight);
    static float GlareBrightness(float distanceFromCamera);

    // ---- Characters and the driver figure (garage/Characters.cpp)
    int VisibleCharacter = 0;
    engine::Ref<engine::Transform> TheHead;  // head bone of the last figure built
    int RunningAnimationHash = 0;
    std::string LastFaceString;  // the face text the last figure was built with
    // Scene-set; an unset one is found by its own name.
    engine::Ref<engine::GameObject> FacePrefab;
    std::shared_ptr<engine::AnimatorController> IdleController;
    engine::Ref<engine::GameObject> DrawPreviewRotatingObject;
    engine::Ref<engine::GameObject> CharacterMenu;
    engine::Ref<engine::Text> CharacterName;
    engine::Ref<engine::Text> CharacterRecoveryValue;
    engine::Ref<engine::GameObject> AvatarMenu;
    // The face template; "X" marks the pupils.
    static constexpr const char* DefaultFaceTemplate =
        "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,21,21,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,"
        "-1,0,X,-1,-1,X,0,-1,-1,0,0,-1,-1,0,0,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1";
    void ResolveCharacterParts();
    void GenerateCharacter(int CharacterSlot, int CharacterIndex, std::string FaceString);
    void DestroyCharacter(int CharacterSlot);
    void ShowCharacter(int Index);
    int CharactersUnlocked() const;
    float CharacterBonus() const;
    // "+" and the bonus in percent, up to 7 significant digits, "%".
    std::string CharacterBonusText() const;
    engine::Routine RotateCharacterModel();
    std::string GenerateDefaultFace();
    std::string GenerateDefaultFace(int RandomSeed);
    void ShowDraw();
    void DrawCallback();

    // ---- Button dispatcher (garage/ButtonDispatcher.cpp)
    bool FacebookButtonOnce = false;
    bool TwitterButtonOnce = false;
    // Scheme and host of the maker's site; the game's page lies below it.
    std::string MakerSiteURL = "https://velmoran.com";
    // The maker's pages on the two social networks the shop's rows open.
    std::string FacebookPageURL = "https://www.facebook.com/velmoran";
    std::string TwitterPageURL = "https://twitter.com/velmoran";
    enum class SlotPurchase { Open, Bought, NotEnough, NotForSale };
    engine::Routine ButtonWasPressed(std::string Name);
    // The group of the dispatch table that takes a name (1 .. 28), 0 for none.
    static int ButtonGroup(const std::string& Name);
    // What pressing save slot n does: open it, buy it, refuse for want of diamonds, or refuse a
    // slot that is not in the cost table.
    static SlotPurchase SlotPurchaseFor(int n, int unlocked, int diamonds, const std::vector<int>& costs);
    std::string GamePageURL() const;
    // The build editor's group: inventory, tools, test drive and back.
    void InventoryPress(const std::string& Name);
    // The car being built goes to a test drive (the slot is not saved).
    void TestDriveHandOff();
    // Stops a running search and starts a new one.
    void RestartFindMatch();

    // ---- Arena routine and intro (arena/ArenaRoutine.cpp)
    bool ReadyForPhys = false;
    bool TimeExpired = false;
    float DestructionStartTime = 0;
    // Scene-set; an unset one is found by its name when the routine starts.
    engine::Ref<engine::GameObject> VersusMenu;
    std::vector<engine::Ref<engine::Text>> VersusNames;
    std::vector<engine::Ref<engine::Image>> VersusFlags;
    std::vector<engine::Ref<engine::GameObject>> VersusFlagNoClans;
    std::vector<engine::Ref<engine::Text>> VersusPrestigeValues;
    std::vector<engine::Ref<engine::Text>> VersusLevelValues;
    std::vector<engine::Ref<engine::Text>> VersusStatValues;
    std::vector<std::shared_ptr<engine::Sprite>> CrewIcons;
    std::shared_ptr<engine::Sprite> CrewIconNone;
    engine::Ref<engine::GameObject> CountdownMenu;
    std::vector<engine::Ref<engine::Text>> CountdownNumbers;
    engine::Ref<engine::GameObject> LetterboxMenu;
    engine::Ref<engine::Transform> LetterboxTop;
    engine::Ref<engine::Transform> LetterboxBottom;
    engine::Ref<engine::AudioSource> GongSource;
    engine::Ref<engine::AudioSource> MatchStartingSource;
    engine::Ref<engine::AudioSource> BeepLowSource;
    engine::Ref<engine::AudioSource> BeepHighSource;
    engine::Ref<engine::Canvas> TheCanvas;
    // Where car i of n stands on the spawn ring for the match's draw r (0..99): x and z about
    // the arena centre line worldX, and the yaw in degrees that faces the ring's centre.
    struct SpawnPlace {
        float x = 0, z = 0, yaw = 0;
    };
    static SpawnPlace SpawnRing(int i, int n, int r, float worldX);
    // The crew icon a car shows: none for an empty tag, else its icon clamped to the list.
    std::shared_ptr<engine::Sprite> CrewIconFor(const ACreation& car) const;
    // The physics layers of a match: which pairs meet.
    static void SetMatchCollisionMatrix();
    engine::Routine Destruction();
    engine::Routine ShowLetterbox();
    // One frame of the fight: the player's zones, every car's centre and engine.
    void FightStep();
    // Which of the four driving zones a touch (or, on a desktop, a key) presses this frame.
    struct ZoneInput {
        bool Left = false, Right = false, Go = false, Stop = false;
        int Steering() const { return Left == Right ? 0 : (Left ? -1 : 1); }
        int Throttle() const { return Go == Stop ? 0 : (Go ? 1 : -1); }
    };
    static ZoneInput ReadZones();
    // The match clock, the crates it drops and the ending by time.
    engine::Routine RunMatch();

    // ---- Matchmaking (arena/Matchmaking.cpp)
    // One opponent as the matchmaking reply sends it, after its checks.
    struct OpponentRecordRead {
        std::string Name, ClanTag;
        int ClanIcon = 0;
        std::string CarData, FaceData;
        int Prestige = 0;
        int DatabaseID = 0;
    };
    // The reply read whole into `out`: exactly seven records of seven fields, numbers as the
    // wire writes them, names and tags as the server accepts them. False with the record and the
    // field named in `why`; `out` is then unspecified.
    static bool ReadOpponentList(const std::string& Data, int iconCount, std::vector<OpponentRecordRead>& out,
                                 std::string& why);
    static bool ValidOpponentName(const std::string& name);
    static bool ValidOpponentTag(const std::string& tag);
    engine::Routine FakeFindMatch();
    // The recorded opponent's controls, replayed from Menus::MatchActionOpp.
    bool OpponentW = false, OpponentS = false, OpponentA = false, OpponentD = false;
    int OpponentDirection = 0;
    engine::Routine SimMatch();

    // ---- Results and payouts (arena/Results.cpp)
    int GameOverYourRank = 0;
    int GameOverXPEarned = 0;
    int LevelUpWeeklyRewards = 0;
    int LevelUpCareerRewards = 0;
    bool GameOverReportCar = false;
    bool OfferedGameOverVideo = false;
    // The results buttons leave once per results screen.
    bool GameOverExitPressed = false;
    std::vector<engine::Ref<engine::Text>> GameOverResultsNames, GameOverResultsValues0, GameOverResultsValues1,
        GameOverResultsAtkValues;
    std::vector<engine::Ref<engine::Image>> GameOverResultsAtkIcons;
    // Negative when c1 comes first: the later finish (a car still in play first), then more damage.
    static int GameOverSort(const ACreation& c1, const ACreation& c2);
    // CData in results order (empty slots left out); ties keep slot order.
    static std::vector<ACreationPtr> GameOverOrder(const std::vector<ACreationPtr>& cars);
    // "1st Place", "2nd Place", "3rd Place", "5th place"; the number alone outside English.
    static std::string GameOverPlaceTitle(int rank, const std::string& language);
    engine::Routine GameOver();
    engine::Routine ProcessGameOverTimes();
    // One refresh of the results table; sets GameOverYourRank.
    void RefreshGameOverTable();
    // ---- Match flow, clock and exits (arena/MatchFlow.cpp)
    int MatchSeed = -1;                // >= 0: every draw of the next match comes from this seed
    engine::RandomStream MatchRandom;  // every draw of a match; seeded first thing in its set-up
    // The match clock: seconds since the match's set-up, read the same in every replay whatever
    // ran before it (the engine's float time rounds its last digits by how long it has run).
    // Stamps and waits that decide what happens in a match read this, never the engine's time.
    float MatchTime() const;
    void StartMatchClock();
    double MatchEpoch = 0, MatchFixedEpoch = 0;
    bool MatchFixedEpochPending = false;
    float MatchTimeRemaining = 0;
    int GameOverEllipsesCount = 1;
    engine::Routine MatchTick();
    engine::Routine GameOverBegin();
    engine::Routine CarQuit(int Index, std::string Reason, float SoonDelay);
    engine::Routine CheckIncap();
    int PlayersAlive() const;
    int ActivePlayersRemaining() const { return PlayersAlive(); }
    // Leaving a running match: the pause menu's end button (a test drive goes back to the editor).
    // The app sent to the background forfeits a running match (garage/GameCore.cpp).
    void OnApplicationPause(bool paused) override;
    // The opponents' records for a restart: identity and design kept, match state fresh.
    void FreshOpponentRecords();

    // ---- In-match display (arena/MatchDisplay.cpp). The counter pops run by name:
    // "InGameRemainingJump", "InGameDemolitionsJump", "InGameDamageJump" (stop the name first).
    void RefreshInGameRemaining();
    // The pop of a counter text: What 0 only pops, 1 writes the player's demolitions, 2 its damage.
    engine::Routine CounterJump(std::string Counter, int What);
    // The counter's scale f into its pop (0..1).
    static float CounterPopScale(float f);
    engine::Routine AnimateHealthBar(int Index);
    engine::Routine FlashRedHealthBar(int Index);
    engine::Routine ShowDamageText(int Index, float Amount, engine::Ref<engine::Transform> Trans, engine::Vector3 Pos);
    engine::Routine ItemFeed(std::string TheText);
    // Waits a frame and does nothing.
    engine::Routine Asdf(engine::Ref<engine::Rigidbody> Body);

    // ---- Opponent driver (arena/OpponentDriver.cpp)
    // What the driver reads of one car and the match in one frame.
    struct DriverCar {
        bool Exists = false, Dead = false, Quit = false, Quitting = false, Flipping = false;
        bool NitroOnCooldown = false, AlreadyCollectingPowerup = false;
        bool FirstWheelDetached = false;  // the block of the first of its wheels is no longer attached
        bool AnyFrontGrounded = false, AnyRearGrounded = false;
        float Health = 1, LastFlip = engine::Mathf::Infinity;
        int NitrosRemaining = 0;
        engine::Vector3 Center, CenterFootprint;
        engine::Vector3 SeatPosition, SeatForward, SeatUp, SeatVelocity, SeatAngularVelocity;
        engine::Quaternion SeatRotation = engine::Quaternion::identity();
        engine::Vector3 SeatScale{1, 1, 1};
        engine::Vector3 SeatEuler;  // 0..360
    };
    struct DriverWorld {
        std::vector<DriverCar> Cars;
        std::vector<engine::Vector3> Crates;  // crates lying in the arena
        engine::Vector3 ArenaPosition;
        engine::Vector3 WorldDimensions{40, 0, 40};
        float WorldX = 0;
        int MatchLength = 200;
        float MatchTimeRemaining = 200;
        float Time = 0, dt = 0;
        int PlayersAlive = 0;
    };
    struct DriverOutput {
        int Steering = 0, Throttle = 0;
        bool Nitro = false, Flip = false, Quit = false;
        std::string DebugText;  // built only when asked for
    };
    // The spawn draws of one car's driver (the player's car draws them too).
    static void SpawnDriver(ACreation& car, engine::RandomStream& random);
    // One frame of opponent i's decision: its fields in car advance, the inputs come back.
    static DriverOutput DriveOpponent(int i, ACreation& car, const DriverWorld& world, engine::RandomStream& random,
                                      bool debugText);
    void DriverSnapshot(float dt, DriverWorld& out) const;
    DriverWorld DriverFrame;  // reused every frame
    // Opponents 1..N-1 in index order: decide, then hand the inputs to the car.
    void DriveOpponents(float dt);
    bool ShowDriverDebug() const;

    // ---- Car assembly for a match (arena/CarAssembly.cpp)
    engine::Ref<engine::GameObject> EngineSourcePrefab;
    engine::Ref<engine::GameObject> NitroSourcePrefab;
    engine::Ref<engine::GameObject> TireSourcePrefab;
    engine::Ref<engine::GameObject> CrashSourcePrefab;
    engine::Ref<engine::GameObject> ThudSourcePrefab;
    engine::Ref<engine::GameObject> DeathSourcePrefab;
    // The first frame of the assembly, all at once; PrepareCar then waits 1 s.
    void AssembleCar(int Index);
    engine::Routine PrepareCar(int Index);
    void AddJoint(int Index, Vec3 Pos);

    // ---- Driving, nitro and flipping (arena/Driving.cpp)
    void CarAcceleration(int Index, int Value);
    void CarSteering(int Index, int Value);
    void SetEngineSound(int i);
    engine::Routine Nitro(int Index);
    engine::Routine NitroParallel(int Index);
    engine::Routine FlipCar(int i);
    // The wheel torque of one attached wheel: t the throttle, d the wheel's share of it.
    static float DriveTorque(const ACreation& car, int t, int d, float rpm, float massRpmScalar);
    // Where a flipped car lands: moved in from the walls, then away from the other cars'
    // centres toward an aim point; at most 100 passes.
    // The rotation a flipped car is set down with: upright along the seat's heading (+z when the
    // seat points straight up or down).
    static engine::Quaternion FlipSetDownRotation(engine::Vector3 seatForward);
    static engine::Vector3 FlipLandingSpot(engine::Vector3 from, engine::Vector3 arena, engine::Vector3 worldDimensions,
                                           const std::vector<engine::Vector3>& others,
                                           engine::RandomStream& random = engine::Random::stream());

    // ---- Collisions and damage (arena/Damage.cpp)
    std::vector<std::shared_ptr<engine::AudioClip>> CrashSoundsSmall, CrashSoundsMedium, CrashSoundsLarge, ThudSounds;
    engine::Ref<engine::GameObject> Clouds;          // dust cloud template
    engine::Ref<engine::GameObject> FragmentPrefab;  // flying chip template
    void TakeDamage(int Index, float Amount);
    // A new contact of a block of car ThisIndex, summed into the contact slot of the other car
    // (or of the arena).
    void Collided(int ThisIndex, engine::GameObject* ThisBlockObject, const engine::Collision& TheCollision);
    // Every fixed step of a match: joint strengths, attachment scans, hinge targets, and the
    // contact windows that closed.
    void DamageStep();
    // One closed contact window of car A with slot j: damage, credit, torn blocks, effects.
    void ProcessContactSlot(int A, int j);
    void SetJointStrength(int Index);
    void JointBroke(int i);
    engine::Routine MakeImpactCloud(int ThisIndex, engine::Vector3 Pos);
    engine::Routine DoFragments(int Index, engine::Vector3 Pos, float Magnitude);
    // A fresh record's match state for every car (a restart must not inherit the last match's).
    static void ResetMatchState(ACreation& car);

    // ---- Break-up, wrecks and ragdolls (arena/Breakup.cpp)
    engine::Ref<engine::GameObject> DeathParticles;  // smoke template
    engine::Ref<engine::GameObject> RagdolPrefab;    // figure whose parts carry the ragdoll's bodies
    void CheckAttachedBlocks(int i);
    void IterateThroughBlocks(int i, engine::Transform* trans);
    bool BreakBlockJoints(int Index, engine::GameObject* Obj);
    engine::Routine DetachBlock(int i, engine::Transform* CreationChild);
    engine::Routine DeathPart(int ThisIndex);
    engine::Routine Ragdoll(int i);
    void DuplicateRigidbodyPart(int Index, const std::string& Path);
    // The body-part paths of a driver figure, hips first.
    static const std::vector<std::string>& RagdollPaths();
    // The other car whose contact window with car i opened last, less than a second ago; -1 none.
    int LastToucher(int i) const;
    // Chance that an opponent retires after losing a wheel, with f front and r rear wheels left:
    // u the first draw, inPlay of slots cars still in play.
    static float RetireChance(int f, int r, float u, int inPlay, int slots);
    // A joint still holds: neither disabled nor destroyed.
    static bool JointHolds(const engine::Joint* j);
    // ---- Crews (crews/*.cpp). The garage reaches them only through the hooks below, which the
    // crews layer installs at static initialisation; without it the crew screen stays inert.
    // Run in the controller's start-up just before the block catalogue is built.
    static inline std::function<void(Game&)> CrewStartHook;
    // Presses of the crew controls ("MainCrew" and the names beginning "Crew"), and the results
    // screen's "GameOverContinue" and "GameOverBonusExit" (the crew report).
    static inline std::function<void(Game&, const std::string&)> CrewButtonHook;

    struct CrewMember {
        std::string Name;
        int Weekly = 0;
        int Career = 0;
        int ID = 0;
        int Level = 0;
    };
    struct Crew {
        int ID = 0;
        std::string Name;
        std::vector<CrewMember> Members;  // the player's crew only
        int MemberCount = 0;              // listings carry only the count
        std::string InviteCode;
        int Icon = 0;
        std::string Tag;
        std::string Motto;
        int Weekly = 0;
        int Career = 0;
        std::string AdminName;
        bool IsAdmin = false;
        std::string FoundingDate;
        bool IsPrivate = false;
        int IndexYou = 0;
        int IndexAdmin = 0;
        bool EmptySlot = false;  // a "0" entry of a listing
    };
    using CrewList = std::shared_ptr<const std::vector<Crew>>;
    // What a crew request ended with: the reply text, or a transport error.
    struct CrewReply {
        bool ok = false;
        std::string text;
    };

    // Requests and their error popups (crews/CrewRequests.cpp)
    bool CrewDebug = false;
    // Posts the form to the crew script "<endpoint>.php"; the routine ends when the reply or the
    // error is in `out`. Run it inside a routine of the controller (a mode switch drops it).
    engine::Routine CrewPost(std::string endpoint, engine::HttpForm form, std::shared_ptr<CrewReply> out);
    void CrewConnectionError();
    void CrewFormatError(const std::string& ErrorCode);
    // Every crew text from the server as a screen shows it: control characters read as a blank,
    // and no rich-text tag can form.
    static std::string CrewDisplayText(const std::string& raw);

    // The crew record and the crew check (crews/CrewRecord.cpp)
    Crew YourCrew;
    int CrewMembers = 0;
    int ConquestSecondsRemaining = 0;
    int CrewChatLastMessageID = 0;
    // A record read but not yet applied; refused records change nothing.
    struct CrewRecordRead {
        Crew crew;
        int you = -1;      // position of the player's own entry as sent, -1 when none
        int weekly = 0;    // the player's own entry
        int career = 0;
        int seconds = 0;   // field 12
        int league = 0;    // field 13
    };
    // The record read on its own; `earlierAdmin` stays the leader's name when no entry names one.
    static bool ReadCrewRecord(const std::string& Data, int iconCount, int membersLimit,
                               const std::string& earlierAdmin, CrewRecordRead& out);
    // An icon number within the icons there are (0 when there are none).
    static int ClampCrewIcon(int icon, int iconCount);
    bool ParseYourCrew(const std::string& Data);
    static bool CrewSortMembers(const CrewMember& a, const CrewMember& b);
    engine::Routine CheckCrew();

    // Crew screens and tabs (crews/CrewScreens.cpp)
    engine::Ref<engine::GameObject> CrewMenu, CrewLoadingWheel, CrewLocked, CrewOutMenu, CrewJoinMenu, CrewCreateMenu,
        CrewChooseIconMenu, CrewInMenu, CrewMineMenu, CrewChatMenu, CrewBoardsMenu, CrewKickMenu, CrewMottoMenu,
        CrewJoinRow, CrewMineMembersRow, CrewChooseIconButton;
    std::vector<engine::Ref<engine::Button>> CrewOutTabs, CrewInTabs;
    engine::Ref<engine::Text> CrewMineMessage, CrewMineMessage2;
    engine::Ref<engine::RectTransform> CrewMineMessageRect, CrewMineMessageRect2;
    std::vector<engine::Ref<engine::GameObject>> CrewBoardsRows;
    std::vector<engine::Ref<engine::Text>> CrewBoardsNumbers, CrewBoardsNames, CrewBoardsValues, CrewBoardsTags;
    std::vector<engine::Ref<engine::Image>> CrewBoardsValueBoxes, CrewBoardsIcons;
    std::vector<engine::Ref<engine::GameObject>> JoinCrewRows;
    std::vector<engine::Ref<engine::Text>> JoinCrewTops, JoinCrewTops2, JoinCrewNames, JoinCrewMembers, JoinCrewCareer,
        JoinCrewWeekly, JoinCrewTags;
    std::vector<engine::Ref<engine::Image>> JoinCrewIcons;
    std::vector<engine::Ref<engine::Image>> CrewMineMemberRows;
    std::vector<engine::Ref<engine::Text>> CrewMineMembersNames, CrewMineMembersWeekly, CrewMineMembersCareer;
    std::vector<engine::Ref<engine::Button>> CrewChooseIconButtons;
    int CrewOutCategory = 0;
    int CrewInCategory = 0;
    void CrewStart();
    void AddCrewMenus();
    void ChangeNotInCrewCategory(int Cat);
    void ChangeInCrewCategory(int Cat);
    void InputFieldChanged(const std::string& Name);
    void CrewButton(const std::string& Name);
    void CrewTick();

    // Join list and invite-code search (crews/CrewJoinList.cpp)
    std::shared_ptr<std::vector<Crew>> ParsedUnfilledCrew;
    CrewList UnfilledCrews;  // absent until the first join-list reply
    CrewList ListedCrews;    // what the join rows show now
    bool ViewingSearchResults = false;
    engine::Ref<engine::InputField> CrewJoinSearchInput;
    engine::Ref<engine::Button> CrewJoinSearchButton, CrewJoinSearchCancelButton;
    engine::Ref<engine::RectTransform> CrewJoinPurchaseCenter, CrewJoinPurchaseCenterMessageMask;
    // A listing read into a new list; nullptr when it is not a valid listing.
    static std::shared_ptr<std::vector<Crew>> ReadCrewListing(const std::string& Data, int iconCount);
    bool ParseUnfilled(const std::string& Data);
    engine::Routine CrewUnfilled();
    void ListJoinableCrews(CrewList Crews, bool IsSearchResult);
    // "(" + tag + ") " + lord + " " + leader, then " - " and the quoted motto when there is one.
    static std::string CrewHeaderLine(const Crew& crew, const std::string& lord);
    engine::Routine ScrollCrewJoinMottos();
    void CrewCheckSearchCode();
    engine::Routine SearchCrew();
    void SearchCrewCancel();

    // Joining and founding a crew (crews/CrewJoinCreate.cpp)
    engine::Ref<engine::InputField> CrewCreateName, CrewCreateTag, CrewCreateMotto;
    engine::Ref<engine::Text> CrewCreateNameError, CrewCreateTagError, CrewCreateIconTag;
    engine::Ref<engine::Toggle> CrewCreatePrivacy;
    engine::Ref<engine::Button> CrewCreateIcon, CrewCreateButton;
    engine::Ref<engine::Image> CrewCreateIconImage;
    bool CrewNameApproved = false;
    bool CrewTagApproved = false;
    int CrewCreateIconIndex = 46;
    void JoinCrewButton(int Index);
    engine::Routine JoinCrew(int Index);
    engine::Routine CrewCreate();
    void CrewCheckName();
    void CrewCheckTag();
    void CrewCheckBadge();
    void CrewCheckCreate();
    void CrewCreateReset();
    void CrewChooseIconSelect(int IconIndex);
    // Draws the in-crew panel from YourCrew on its first tab (crews/CrewMine.cpp).
    void InCrew();

    // My crew, leaving, kicking and the invites (crews/CrewMine.cpp)
    engine::Ref<engine::Text> CrewMineTag, CrewMineName, CrewMineDescription, CrewMineMembersValue,
        CrewMineInviteCodeValue, CrewMineCareer, CrewMineWeekly, CrewMineProductionFormula;
    engine::Ref<engine::Image> CrewMineIcon;
    engine::Ref<engine::GameObject> CrewMineKickButton, CrewMineMottoButton;
    std::vector<engine::Ref<engine::Button>> CrewKickButtons;
    std::vector<engine::Ref<engine::Text>> CrewKickButtonTexts;
    void AddCrewKickButtons();
    void CrewKickButtonEvent(int Index);
    engine::Routine CrewKick(int Index);
    void CrewLeaveButtonEvent();
    void CrewLeaveConfirm(bool Which);
    engine::Routine CrewLeave();
    void GainedCrewUpgrade();
    // The invite texts of the mail, text message and tweet rows.
    static std::string CrewInviteMailBody(const std::string& appName, const std::string& code, const std::string& links);
    static std::string CrewInviteText(const std::string& appName, const std::string& code, const std::string& webPage);

    // The motto line and its form (crews/CrewMotto.cpp)
    engine::Ref<engine::RectTransform> CrewMineMessageParent;
    engine::Ref<engine::Toggle> CrewMottoPrivacy;
    engine::Ref<engine::InputField> CrewMottoSubmitBox;
    // "[" + lord + "] " + leader, then " - " and the quoted motto when there is one.
    static std::string CrewMottoLine(const Crew& crew, const std::string& lord);
    void CrewMineShowMotto();
    engine::Routine ScrollMessage();
    void CrewMineOpenMotto();
    engine::Routine CrewMottoSubmitExecute();

    // Crew chat (crews/CrewChat.cpp)
    // The newest lines held; older ones are dropped (the server keeps no more either).
    static constexpr int CrewChatMaxLines = 500;
    engine::Ref<engine::InputField> CrewChatInput;
    engine::Ref<engine::GameObject> CrewChatMessageObject;
    std::shared_ptr<std::vector<std::string>> CrewChatPlayers, CrewChatMessages;  // absent until the first fetch
    std::shared_ptr<std::vector<engine::Ref<engine::Text>>> CrewChatMessageObjects;
    // What a chat reply (to a fetch or a send) says once read.
    struct CrewChatRead {
        enum Kind { Good, Refused, Overloaded, Unreadable } kind = Unreadable;
        int32_t id = 0;     // the newest line's number
        std::string lines;  // the new lines, as the server joins them
        std::string token;  // the next secret
    };
    static CrewChatRead ReadCrewChatReply(const std::string& Data);
    engine::Routine CheckChat();
    engine::Routine ChatRefresh();
    engine::Routine CrewSendMessage();
    void CrewShowMessages(const std::string& Mess);
    // "<color=#959595>" + sender + "</color>  <color=#464646>" + line + "</color>", both shown safely.
    static std::string CrewChatRowText(const std::string& sender, const std::string& line);

    // Crew boards and the conquest countdown (crews/CrewBoards.cpp)
    int BoardToShow = 0;
    int CrewBoardsRowsRequested = 0;
    CrewList LastConquestMessage, LastCareerMessage;
    int LastConquestRank = 0;
    int LastCareerRank = 0;
    // How many of a held list's entries are top crews; the rest is the player's neighbourhood.
    int LastConquestTopCount = 0;
    int LastCareerTopCount = 0;
    engine::Ref<engine::GameObject> CrewBoardsScroll, CrewBoardsWeeklyBanner, CrewBoardsCareerBanner;
    engine::Ref<engine::Text> CrewBoardsConquestEnds;
    std::vector<engine::Ref<engine::GameObject>> CrewBoardsRewardHeaders;
    std::vector<engine::Ref<engine::Text>> CrewBoardsWeeklyPrizeAmounts, CrewBoardsWeeklyPrizeAmounts2;
    std::vector<engine::Ref<engine::Image>> CrewBoardsValueIcons;
    std::shared_ptr<engine::Sprite> CrewIconWeekly, CrewIconCareer, CrewBoardsWeeklyBox, CrewBoardsCareerBox;
    // The list a board reply makes: the top crews, then the crew above, the player's, the one below.
    static CrewList CrewBoardsCombined(const std::vector<Crew>& top, const std::vector<Crew>& near);
    // A board reply read: the combined list, how many of its entries are top crews and the
    // player's crew's rank. False when the reply is not a board.
    static bool ReadCrewBoards(const std::string& Data, int iconCount, CrewList& combined, int& topCount, int& rank);
    // Which entry of a combined list of n (topCount of them top crews) row i shows, and its
    // number; -1 for a row left empty.
    static int CrewBoardsEntryForRow(int row, int topCount, int n, int rank, int& number);
    // The countdown text for t seconds at a font size.
    static std::string ConquestCountdownText(int t, int fontSize);
    engine::Routine CrewBoards(int List);
    void ShowBoards(CrewList Crews, int YourCrewRank);
    void CrewUpdateConquestSecondsRemaining();

    // The progress report of a match (crews/CrewReport.cpp); the results fill the gains above.
    // Leaving the results screen: reports the gains and clears them.
    void AddGameOverClanRewards();
    void CrewReport(int WeeklyEarned, int CareerEarned, bool ReportCar);

    // ---- Progression, purse and the Play screen (garage/Progression.cpp)
    // Purse and XP sums are formed in 64 bits and held to this before the single-precision
    // step: the largest float below 2^31, so the conversion back to int never overflows.
    static constexpr int64_t PurseCeiling = 2147483520;
    static constexpr int NoAllStarCap = 99999999;
    // Sprites of the worlds, the next-level box and the prestige box on the Play screen.
    std::vector<std::shared_ptr<engine::Sprite>> PlayWorldSprites;
    std::shared_ptr<engine::Sprite> LevelBoxSprite;
    std::shared_ptr<engine::Sprite> PrestigeBoxSprite;
    int ExperienceToCompleteLevel(int Lev) const;
    int TotalExperienceAtLevel(int Lev) const;
    // XP of all levels together: the most a player can hold.
    int TotalExperience() const;
    int Level() const;
    int Level(int Experience) const;
    float LevelProgress() const;
    float LevelProgress(int Experience) const;
    // Levels per stage: the Play screen's level-number texts (10 in the scene); never 0.
    static int StageLevels();
    int AllStarXPCap() const;
    bool AtAllStarCap() const;
    void AddXP(int Amount);
    void AddCurrency(Curr Type, int Amount);
    int GetCurrency(Curr Type) const;
    void AddWeekly(int Amount);
    void AddCareer(int Amount);
    // current + Amount, held to 0 .. PurseCeiling and passed through single precision.
    static int32_t PurseSum(int64_t current, int64_t Amount);
    int LevelUpCareerRewardsForLevel(int Lev) const;
    void Prestige();
    int HighestGrid(int Lev) const;
    // The rank shown for a number of top-3 finishes, scaled by the tunable "TuneWorldRank".
    static int WorldRank(int top3, float tuneWorldRank);
    void ShowPlay();
    engine::Routine EnableLevelUpMenuExit();
    // Reports to the boards and achievements through the framework.
    static void Achievement(const std::string& id, float progress);
    static void Score(const std::string& board, int value);

    // ---- Powerups (arena/Powerups.cpp). The clock starts "CreatePowerup"; a boost's 20 s
    // timer runs by name as "ActivePowerupInProgress" and is stopped by its handle only.
    engine::Ref<engine::AudioSource> DingSource;
    engine::Ref<engine::AudioSource> PowerupActivateSource;
    std::shared_ptr<engine::Sprite> IconAttack, IconSpeed, IconGrip;
    enum class PowerupReward : int { Heal = 0, Attack = 1, Nitro = 2, Speed = 3, Grip = 4 };
    engine::Routine CreatePowerup();
    engine::Routine PowerupTouched(engine::Ref<engine::Collider> col, engine::Ref<engine::GameObject> Crate);
    void PowerupStat(int i, int Stat);
    void PowerupStatEnd(int i);
    engine::Routine ActivePowerupInProgress(int i);
    // No car centre within 10 units of the spot in the horizontal plane.
    static bool CrateSpotClear(engine::Vector3 spot, const std::vector<ACreationPtr>& cars);
    // The reward of an opened crate: u drawn in [0, 1) until it gives one the car can use.
    static PowerupReward RollPowerupReward(engine::RandomStream& random, float health, bool hasNitroBlock);
    // The slot of the car in play whose attached block `col` is (a wheel hull stands for its wheel),
    // or -1 when the touch takes nothing.
    int PowerupTaker(const engine::Collider* col) const;

    // ---- World of the player's level (garage/Worlds.cpp)
    int CurrentWorld() const;
    float WorldX() const;

    // ---- Piece unlocks and stats (garage/Unlocks.cpp)
    int UnlockPage = 0;
    int UnlockSubpage = 0;
    int UnlockVisibleTier = 0;
    std::vector<BlockToUse> UnlockBlocksToShow;
    std::vector<engine::Ref<engine::GameObject>> UnlockObjectsToDestroy;
    int ConfirmUnlockType = -1;
    int ConfirmUnlockPiece = -1;
    std::shared_ptr<engine::Sprite> IconCurrency;   // diamonds
    std::shared_ptr<engine::Sprite> IconCurrency2;  // gold
    static std::string PieceUnlockKey(int Type, int Piece);
    bool PieceUnlocked(int Type, int Piece) const;
    void UnlockPiece(int Type, int Piece);
    // The first priced piece of a type not yet bought; its last piece when all are.
    int LowestSetLocked(int Type) const;
    // The car screen (garage/CarMenu.cpp).
    void ShowCar();
    // The pieces the unlock screen shows for a group, with the tier of a staggered group.
    std::vector<BlockToUse> UnlockPagePieces(int Page, int Subpage, int& visibleTier) const;
    void ShowUnlock(int Page);
    // What the buy button n of the shown page asks for.
    enum class UnlockOffer { Buy, OutOfOrder, NotEnough, NotForSale };
    UnlockOffer UnlockOfferFor(int n) const;
    void UnlockButtonPressed(int n);
    void ConfirmUnlock(bool Confirmed);
    engine::Routine RotateUnlocks();
    int StatValue(int Stat) const;
    int StatMax(int Stat) const;
    float StatValueNormalized(int Stat) const;
    int HighestPieceForLevel(int Type, int Lev) const;
    int MinimumCarStat(const BlockMap& Blocks, int Stat) const;

    // ---- Build and hourly challenges (garage/Challenges.cpp)
    engine::Ref<engine::GameObject> PlayChallengeObjectToDestroy;
    engine::Ref<engine::GameObject> InventoryChallengeObjectToDestroy;
    // The server clock (the device clock before the services exist).
    static engine::DateTime ServerNow();
    void GenerateChallenge();
    // False for a missing dictionary.
    static bool ChallengeCriteriaMet(const BlockMap* Dic);
    void SetupMenusForChallenge();
    engine::Routine RotateChallenge();
    void ChallengeTick();
    // A rest ends only when strictly more seconds than its period have passed.
    static bool RestOver(double elapsedSeconds, int period);
    // "Next - m:ss" from the truncated elapsed time; hours are not shown.
    static std::string ChallengeCountdownText(int period, double elapsedSeconds);
    // The build challenge is offered: not resting and the player not at the all-star cap.
    bool ChallengeShown() const;
    // The editor's challenge box: shown outside the tutorial while offered; the car's count of
    // the asked type against the asked count, and the tick.
    void ShowInventoryChallenge(const BlockMap* car);

    // ---- Share room and feature screen (garage/ShareRoom.cpp)
    // Touch tracking is the build editor's (SlidingFinger and the rest).
    engine::Vector2 ShareInertia;  // the turning routine's own inertia
    bool ShareShotTaken = false;   // the last TakeScreen wrote its picture
    // The persistent data folder + "/Blockbout": where the share room's picture goes.
    static std::string SharePicturePath();
    engine::Routine MoveToShare();
    engine::Routine ExitShare();
    engine::Routine MoveToFeature();
    // Always started and stopped by its name "ShareRoom".
    engine::Routine ShareRoom();
    // One frame of the turning: touches, pinch zoom, inertia and the turn of the car root.
    void ShareRoomFrame(float dt);
    // A picture of the next frame (without the share screen) at SharePicturePath.
    engine::Routine TakeScreen();

    // ---- Tutorial (garage/Tutorial.cpp). The step is TutorialState; SkipTutorial, TutorialActive
    // and BuildingTutorial sit with the controller's start-up.
    engine::Ref<engine::GameObject> FlashingButton;  // the control last made to flash
    engine::Ref<engine::GameObject> FlashingGrid;    // the build indicator being flashed
    std::shared_ptr<engine::Material> GridMat;       // that indicator's own material
    std::shared_ptr<engine::Material> GridFlashMat;  // set in the scene
    engine::Vector3 FlashGridPosition;               // the face the next "FlashGrid" looks for
    // The save key of a step that has run: "Tut" + step.
    static std::string TutorialKey(int Index);
    // The step a placement at Pos leads to while the editor's tutorial is at State; -1 when the
    // placement is refused.
    static int TutorialPlacementNext(int State, Vec3 Pos);
    // Not run yet on this installation, and the tutorial on.
    bool TutorialStepRuns(int Index) const;
    engine::Routine Tutorial(int Index);
    // Started by name ("FlashButton") with the control's object.
    engine::Routine FlashButton(engine::Ref<engine::GameObject> TheButton);
    void FlashButtonStop();
    // Started by name ("FlashGrid"); the face is FlashGridPosition.
    engine::Routine FlashGrid();
    void PopupAsdf1();
    void PopupAsdf2();
    void TutComplete();
    // A closing popup of the test drive whose button opens after 2 s and then calls `then`.
    void TutorialPopup(const std::string& text, void (Game::*then)());
    // The step's parts: an English hint, flashes by name, slot arrows and the flip shown at step 34.
    void TutorialHint(const std::string& text);
    void FlashNamed(const std::string& name);
    void FlashFace(engine::Vector3 Pos);
    void FlashSlot(int k);
    void ShowSlotArrow(int k);
    engine::Routine FlipDemonstration();
    // The purse covers the unlock screen's piece n.
    bool TutorialCanAffordUnlock(int n) const;

    // ---- Shop and daily prize (garage/Shop.cpp)
    std::vector<int> ShopPrizes = {5, 7, 10, 12, 15};
    engine::Ref<engine::AudioSource> CoinAudio;
    // Results values the video bonus reads and doubles; the results fill them.
    int GameOverCurrency1Earned = 0;
    int GameOverWeeklyEarned = 0;
    int GameOverCareerEarned = 0;
    bool GameOverBonusPaid = false;  // the bonus of the shown results was paid
    void ShowShop();
    // Whole seconds from the last claim to the game clock; a claim dated in the future is
    // moved to now, so the wait never exceeds one day.
    int64_t SecondsSinceLastPrize();
    // "1:02:05" for 3725 seconds.
    static std::string PrizeCountdownText(int64_t secondsLeft);
    engine::Routine PrizeCounter();
    void RestartPrizeCounter();
    void ClaimPrize();
    void FinishedRewardedVideo(bool DidComplete);
};
