#pragma once
// The game controller on the FrameworkObject: garage, match and crew state. Members are grouped
// by concern; each group's functions live in the file named in its heading.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/physics/Collider.h"
#include "garage/CarModel.h"

namespace engine {
class Button;
class Mesh;
class Shader;
}  // namespace engine

class Game : public engine::Behaviour, public CarModel {
public:
    Game();
    void Fields(engine::FieldIO& io) override;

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

    // ---- Progression values read here (owned by progression)
    int MaxLevel = 100;

    // ---- Creation strings and save slots (garage/CreationStrings.cpp)
    std::string DefaultCarString =
        "0,0,-1,0,0,0,0,0,1,-1,0,,0,0,0,0,0,0,0,0,2,-1,0,,0,0,1,0,0,0,0,0,3,-1,0,,0,0,2,0,0,0,0,0,5,-1,0,,"
        "-1,0,-1,270,90,0,22,0,6,1,0,,-1,0,2,270,90,0,22,0,7,5,0,,1,0,-1,270,270,0,22,0,8,1,0,,"
        "1,0,2,270,270,0,22,0,9,5,0,,0,1,-1,0,0,0,20,0,10,1,0,,0,1,2,0,0,0,21,0,11,5,0,,"
        "0,1,1,0,0,0,23,0,12,3,0";
    std::vector<int> SlotsCosts = {0, 20, 200, 300, 400};  // diamonds per save slot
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
};
