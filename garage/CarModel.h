#pragma once
// The plain records and enumerations of the garage and the match: a car in play, a placed
// block, the rules of a block type and of one of its pieces, inventory entries, material sets
// and the driver figure handles of a car slot. They belong to the game controller: Game derives
// from CarModel, so code elsewhere names them Game::ABlock, Game::Types and so on.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/Vec3.h"
#include "garage/OrderedMap.h"

namespace engine {
class Animator;
class AudioSource;
class Image;
class Joint;
class LensFlare;
class Material;
class MeshCollider;
class ParticleSystem;
class Renderer;
class Rigidbody;
class Text;
class WheelCollider;
}  // namespace engine

class Gran;

struct CarModel {
    // Block types. The integer codes are stored in creation strings and save keys unchanged, and
    // the name of each value is the folder of its models under "Blocks/".
    enum class Types : int {
        Block = 0,
        Slant = 1,
        EdgePyramid = 2,
        Pyramid = 3,
        Half = 4,
        HalfQuarter = 5,
        TallQuarter = 6,
        Quarter = 7,
        FinLeft = 8,
        FinRight = 9,
        WindowBlock = 10,
        WindowRightAngle = 11,
        WindowRightAngleRoof = 12,
        WindowFlat = 13,
        WindowFlatGround = 14,
        WindowFlatAngleLeft = 15,
        WindowFlatAngleRight = 16,
        WindowSlant = 17,
        WindowEdgePyramid = 18,
        WindowSlantFront = 19,
        Seat = 20,
        Engine = 21,
        Wheel = 22,
        Nitro = 23,
        Exhaust = 24,
        Light = 25,
        Decal = 26,
        Plate = 27,
        Hat = 28,
    };
    static constexpr int TypeCount = 29;

    // Unlock groups, the pages of the unlock screen; a type outside every group has -1.
    enum class Groups : int {
        Body = 0,
        Engine = 1,
        Wheels = 2,
        Nitro = 3,
        Glass = 4,
        Lights = 5,
        Exhaust = 6,
        Decals = 7,
        Hats = 8,
        Extras = 9,
    };
    static constexpr Groups NoGroup = static_cast<Groups>(-1);

    // Currencies: diamonds are saved as "Currency", gold as "Currency2".
    enum class Curr : int { Diamonds = 0, Gold = 1 };

    // Why the save-slot menu is open.
    enum class SlotsStates : int { Play = 0, Build = 1, Share = 2 };

    // Physics layers of cars in a match.
    struct Layers {
        static constexpr int CarBlocks = 11;       // blocks and the wheels' mesh colliders
        static constexpr int FlippingWheels = 12;  // wheel blocks of a car being flipped
        static constexpr int WheelMounts = 14;     // the objects that carry the wheel colliders
        static constexpr int Ragdoll = 17;         // drivers thrown from their seats
        static constexpr int Wheels = 20;          // wheel blocks
        static constexpr int Detached = 23;        // blocks broken off
        static constexpr int Drivers = 24;         // seated drivers
        static constexpr int Arena = 26;
        static constexpr int Previews = 30;        // inventory previews
    };

    // Stat categories index ACreation::StatValues; cosmetic pieces have none.
    static constexpr int StatNone = -1;
    static constexpr int StatAttack = 0;
    static constexpr int StatSpeed = 1;
    static constexpr int StatGrip = 2;
    static constexpr int StatNitro = 3;

    // One placed block of a car.
    struct ABlock {
        ABlock() = default;
        ABlock(engine::GameObject* B, int T, int P, int C, int BI, int CI, engine::Vector3 N, Vec3 Posit)
            : Block(B), Pos(Posit), Type(T), Piece(P), Color(C), BlockIndex(BI), ConnectedBlockIndex(CI), Norm(N) {}

        engine::Ref<engine::GameObject> Block;  // none for a block read from text only
        Vec3 Pos{0, 0, 0};
        int Type = 0;
        int Piece = 0;
        int Color = 0;                // palette index (NDraw::kColors)
        int BlockIndex = 0;           // counted up as blocks are placed
        int ConnectedBlockIndex = -1;  // the block it was placed against; -1 on the floor
        engine::Vector3 Norm;         // local euler angles, degrees
        bool Attached = true;
        bool ScannedForAttachment = false;
        bool BuildContinuous = false;
        bool ScannedBuildContinuous = false;
        bool ParsedForJoint = false;
        std::vector<engine::Ref<engine::Joint>> Joints;
    };
    using ABlockPtr = std::shared_ptr<ABlock>;
    // A car's blocks by cell, in placement order. Both tables of a car share the same blocks.
    using BlockMap = OrderedMap<Vec3, ABlockPtr>;
    // The same blocks by the instance id of their model object.
    using BlockObjMap = OrderedMap<uint64_t, ABlockPtr>;

    // One piece (variant) of a block type.
    struct CraftPiece {
        engine::Ref<engine::GameObject> Obj;  // hidden template the blocks are copied from
        engine::Ref<engine::GameObject> Inv;  // holder of the inventory preview
        int Cost = 0;                         // 0: always available
        int StatCategory = StatNone;
        int StatValue = 0;
        int LevelRequirement = 0;
        engine::Vector3 InvOffsetOffset;  // replaces the type's InvOffset when not zero
        bool HiddenUntilUnlocked = false;
        int CurrencyType = 1;  // 1 diamonds, anything else gold
    };

    // The rules of one block type; element i of Game::CraftTypes describes type i.
    struct CraftType {
        CraftType();

        Types TypeEnum = Types::Block;
        bool SetBased = false;  // piece n takes material set n
        bool StaggeredUnlocks = false;
        bool InventoryForceHighest = false;
        bool InventoryDefaultToHighest = false;
        int BuildMinimum = 0;
        int BuildMaximum = std::numeric_limits<int>::max();
        int PriorityForRemoval = 0;  // 0: never cut from an opponent; higher goes first
        std::vector<CraftPiece> Pieces;
        bool AllowHangover = false;
        std::vector<Vec3> DisallowedSurroundings;
        Groups UnlockGroup = NoGroup;
        int InventoryGroup = 0;  // 0 body, 1 glass, 2 parts
        int InventoryLastPiece = 0;
        bool NoShadow = false;  // no blob shadow; not counted in the car's size
        std::vector<Vec3> AllowedUps;
        std::vector<Vec3> AllowedForwards;
        bool Stackable = false;
        int MaxY = 9999;
        engine::Vector3 InvRot;
        engine::Vector3 InvOffset;
        float InvScale = 1;
        int Weight = 100;
    };

    // One inventory button: a type and the pieces it offers.
    struct BlockToUse {
        BlockToUse(int T, int P) : Type(T), Piece(P) {}
        int Type;
        int Piece;
        friend bool operator==(const BlockToUse& a, const BlockToUse& b) { return a.Type == b.Type && a.Piece == b.Piece; }
        // Comparing with nothing gives false.
        bool Equals(const BlockToUse* other) const { return other && *this == *other; }
    };
    struct InventoryType {
        explicit InventoryType(int T) : Type(T) {}
        int Type;
        std::vector<BlockToUse> BlocksToUse;
    };

    struct MatSet {
        std::vector<std::shared_ptr<engine::Material>> Mats;
    };

    // The driver figure of one car slot.
    struct CharParam {
        engine::Ref<engine::GameObject> Character;
        engine::Ref<engine::Animator> Anim;
        engine::Ref<engine::GameObject> Face;
        engine::Ref<engine::Transform> UpperLegLeft;
        engine::Ref<engine::Transform> UpperLegRight;
        engine::Ref<engine::Transform> Body;
    };

    // One car in play. The per-slot arrays get one entry per slot of Game::CData, so the table
    // is sized before any car is made.
    struct ACreation {
        ACreation();

        // ---- Identity
        std::string Name;
        std::string ClanTag;
        int ClanIcon = 0;
        std::string FaceData;
        std::string CarData;  // an opponent's creation string from matchmaking
        int DatabaseID = 0;
        int Level = 0;
        int Prestige = 0;
        bool IsYou = false;

        // ---- Built car
        engine::Ref<engine::Transform> Creation;
        BlockMap BlockDictionary;
        BlockObjMap BlockDictionaryObj;
        engine::Vector3 Dimensions;
        engine::Vector3 Center;
        engine::Vector3 CenterFootprint;
        engine::Vector3 CenterFromSeat;
        engine::Vector3 CenterFootprintFromSeat;
        std::vector<engine::Ref<engine::Transform>> Wheels;
        std::vector<engine::Ref<engine::Transform>> WheelsVisible;
        std::vector<bool> WheelIsFront;
        std::vector<bool> WheelIsLeft;
        std::vector<engine::Ref<engine::WheelCollider>> WheelColliders;
        std::vector<engine::Ref<engine::MeshCollider>> WheelMeshColliders;
        std::vector<engine::Ref<engine::Transform>> WheelVerticalAxles;
        std::vector<engine::Ref<engine::ParticleSystem>> WheelParticleEmitters;
        std::vector<engine::Ref<engine::LensFlare>> Lights;
        std::vector<engine::Ref<engine::ParticleSystem>> ExhaustParticles;
        engine::Ref<engine::Transform> Seat;
        engine::Ref<engine::Transform> Engine;
        engine::Ref<engine::Transform> SeatWheel;
        engine::Ref<engine::Rigidbody> SeatRigidbody;
        engine::Ref<engine::ParticleSystem> NitroParticleEmitter;
        int DecalColor = 0;
        std::vector<engine::Ref<engine::Transform>> Shadows;
        std::vector<engine::Ref<engine::Renderer>> ShadowRenderers;
        engine::Ref<Gran> GranScript;
        engine::Ref<engine::Transform> MaxXObj;
        engine::Ref<engine::Transform> MinXObj;
        float Mass = 0;
        engine::Ref<engine::Transform> AudioHolder;
        engine::Ref<engine::AudioSource> EngineAudioSource;
        engine::Ref<engine::AudioSource> NitroAudioSource;
        engine::Ref<engine::AudioSource> TireAudioSource;
        engine::Ref<engine::AudioSource> CrashAudioSource;
        engine::Ref<engine::AudioSource> DeathAudioSource;
        engine::Ref<engine::AudioSource> ThudAudioSource;

        // ---- Driving
        float SteerAngle = 0;
        int AccelerationValue = 0;
        float NitroBoost = 0;
        bool NitroOnCooldown = false;
        int NitrosRemaining = 0;
        float Pitch = 0;
        float RPMPitchLimit = 0;
        float BodyLean = 0;
        float HeadLean = 0;
        engine::Vector3 VelocityLastFrame;
        bool Flipping = false;
        float TimeNeedingFlip = 0;
        float LastFlip = engine::Mathf::Infinity;

        // ---- Damage
        float Health = 1;
        bool Dead = false;
        bool Quit = false;
        bool Quitting = false;
        bool SoonToQuit = false;
        bool NeedToCheckAttachedBlocks = false;
        float JointStrengthSmoothed = 10000;
        std::vector<float> CollidedForce;   // per car slot
        std::vector<float> CollidedTimer;   // per car slot
        std::vector<engine::Vector3> CollidedNormal;                  // per car slot
        std::vector<engine::Vector3> CollidedPos;                     // per car slot
        std::vector<engine::Vector3> VelocityOfThisBeforeCollision;   // per car slot
        std::vector<engine::Vector3> VelocityOfOtherBeforeCollision;  // per car slot
        std::vector<engine::Ref<engine::GameObject>> CollidedObj;     // per car slot
        float LastImpactCloud = 0;
        float LastCrashSound = 0;
        float LastThudSound = 0;
        bool Ragdolled = false;
        std::vector<engine::Ref<engine::Rigidbody>> RagdollRigidbodies;
        engine::Ref<engine::Image> HealthBar;
        engine::Ref<engine::Transform> HealthBarRed;
        engine::Ref<engine::Transform> HealthBarWhite;
        engine::RoutineHandle HealthBarAnimation;
        bool HealthBarFlashing = false;  // its flash at no health is running
        engine::Ref<engine::Image> FlipIndicator;
        engine::Ref<engine::Text> DebugText;

        // ---- Opponent driver
        int Seed = 0;
        float Aggression = 0;
        int Target = 0;
        bool TouchingTarget = false;
        bool Separating = false;
        bool SeparatingForward = false;
        bool Stuck = false;
        bool StuckOnWall = false;
        bool Idle = false;
        float TouchTime = 0, TouchRand = 0;
        float SeparateForwardTime = 0, SeparateForwardRand = 0;
        float ReengageTime = 0, ReengageRand = 0, ReengageSeparationRand = 0;
        float SeekingTime = 0, SeekingRand = 0;
        float StuckTime = 0, StuckRand = 0;
        float SuperStuckTime = 0, SuperStuckRand = 0;
        float StuckOnWallRand = 0;
        float UnstickTime = 0, UnstickRand = 0;
        float IdleTime = 0, IdleRand = 0;
        float LastRetargetTime = 0;
        float FrontWheelRaisedTime = 0, FrontWheelRaisedRand = 0;
        float IncapacitatedTime = 0;

        // ---- Powerup
        bool AlreadyCollectingPowerup = false;
        int ActivePowerup = -1;  // -1 none; 0 attack, 1 speed, 2 grip
        int ActivePowerupBoost = 0;
        engine::RoutineHandle ActivePowerupRoutine;

        // ---- Stats and results
        int StatValues[4] = {0, 0, 0, 0};
        float FinishTime = engine::Mathf::Infinity;
        float StatDamageDealt = 0;
        int StatHits = 0;
        int StatKills = 0;
        int StatFinish = 0;
        int StatTotal = 0;

        // The engine's rev limit.
        float MaxRPM() const { return static_cast<float>(StatValues[StatSpeed] * 50 + 300); }
    };
    using ACreationPtr = std::shared_ptr<ACreation>;
};
