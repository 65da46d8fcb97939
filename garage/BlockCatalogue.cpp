// The block catalogue: the rules of every block type, its pieces with prices, stats and level
// requirements, and the template model and inventory preview of every piece.
#include <array>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "framework/Settings.h"
#include "garage/Game.h"

using namespace engine;

namespace {

using Types = CarModel::Types;
using Groups = CarModel::Groups;

// Indexed by type value, and also the folder name of each type's models, so the order must match
// the Types enum. A type added without a name here would leave a null pointer at the end, which
// TypeName must not turn into a string.
constexpr std::array<const char*, CarModel::TypeCount> kTypeNames = {
    "Block",         "Slant",           "EdgePyramid",          "Pyramid",        "Half",
    "HalfQuarter",   "TallQuarter",     "Quarter",              "FinLeft",        "FinRight",
    "WindowBlock",   "WindowRightAngle", "WindowRightAngleRoof", "WindowFlat",     "WindowFlatGround",
    "WindowFlatAngleLeft", "WindowFlatAngleRight", "WindowSlant", "WindowEdgePyramid", "WindowSlantFront",
    "Seat",          "Engine",          "Wheel",                "Nitro",          "Exhaust",
    "Light",         "Decal",           "Plate",                "Hat",
};

// Marks a table row only and is not copied into a CraftType: BuildCraftTypeTables skips the
// assignment, and BuildMaximum keeps its default.
constexpr int kNoLimit = -1;

// The rows of kRules fill these fields by position, so moving a field means rewriting every row.
// Two neighbouring bools or ints swapped by mistake would still compile.
struct TypeRule {
    bool stackable, setBased, staggered, noShadow;
    int priority, minimum, maximum;  // maximum kNoLimit: no limit
    Groups unlockGroup;
    // The piece count sizes the Pieces vector and divides MaxLevel for the level steps. For
    // Exhaust and Light it must not exceed the length of their cost arrays in PieceCost.
    int inventoryGroup, weight, pieces;
};

constexpr Groups kNone = CarModel::NoGroup;

// Per type, index = type value.
constexpr std::array<TypeRule, CarModel::TypeCount> kRules = {{
    {true, true, true, false, 0, 0, kNoLimit, Groups::Body, 0, 100, 6},    // Block
    {false, true, true, false, 5, 0, kNoLimit, Groups::Body, 0, 50, 6},    // Slant
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // EdgePyramid
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // Pyramid
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 50, 6},     // Half
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // HalfQuarter
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // TallQuarter
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 12, 6},     // Quarter
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // FinLeft
    {false, true, true, true, 5, 0, kNoLimit, Groups::Body, 0, 25, 6},     // FinRight
    {true, false, true, false, 0, 0, kNoLimit, Groups::Glass, 1, 100, 2},  // WindowBlock
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 25, 2},  // WindowRightAngle
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 30, 2},  // WindowRightAngleRoof
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 25, 2},  // WindowFlat
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 25, 2},  // WindowFlatGround
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 12, 2},  // WindowFlatAngleLeft
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 12, 2},  // WindowFlatAngleRight
    {false, false, true, true, 5, 0, kNoLimit, Groups::Glass, 1, 50, 2},   // WindowSlant
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 25, 2},  // WindowEdgePyramid
    {false, false, true, false, 5, 0, kNoLimit, Groups::Glass, 1, 18, 2},  // WindowSlantFront
    {true, false, false, false, 0, 1, 1, kNone, 2, 100, 1},                // Seat
    {true, true, true, false, 0, 1, 1, Groups::Engine, 2, 200, 6},         // Engine
    {false, true, true, false, 0, 1, kNoLimit, Groups::Wheels, 2, 70, 6},  // Wheel
    {false, true, true, true, 0, 0, 1, Groups::Nitro, 2, 20, 6},           // Nitro
    {false, false, false, true, 10, 0, 4, Groups::Exhaust, 2, 20, 4},      // Exhaust
    {false, false, false, true, 10, 0, 5, Groups::Lights, 2, 10, 6},       // Light
    {false, false, false, true, 10, 0, kNoLimit, Groups::Decals, 2, 1, 6}, // Decal
    {false, false, false, true, 10, 0, 1, Groups::Extras, 2, 10, 1},       // Plate
    {false, false, false, false, 10, 0, kNoLimit, Groups::Hats, 2, 20, 7}, // Hat
}};

// A range test, so the ten body types must stay next to each other in the enum, from Block to
// FinRight. BuildCraftTypeTables relies on the same ten being types 0 to 9.
bool IsBodyType(int t) { return t >= static_cast<int>(Types::Block) && t <= static_cast<int>(Types::FinRight); }
bool IsGlassType(int t) {
    return t >= static_cast<int>(Types::WindowBlock) && t <= static_cast<int>(Types::WindowSlantFront);
}

// Price of piece p of type t; G is the late-game price.
int PieceCost(Types t, int p, int G) {
    const int ti = static_cast<int>(t);
    if (IsBodyType(ti)) {
        // With six pieces per body type, pieces 2 to 5 share the late-game price, whatever the
        // shape; the shape matters for piece 0 alone.
        if (p >= 2) return G;
        if (p == 1) return 100;
        // Block must start free because its removal priority is 0, and BuildCraftTypeTables logs
        // an error for a priced base piece with that priority. WindowBlock below is free for the
        // same reason.
        return t == Types::Block ? 0 : (t == Types::Slant ? 20 : 60);
    }
    if (IsGlassType(ti)) {
        if (p == 1) return 20;
        return t == Types::WindowBlock ? 0 : 2;
    }
    switch (t) {
        case Types::Engine:
        case Types::Wheel:
        case Types::Nitro:
            return p == 0 ? 0 : 50;
        case Types::Exhaust: {
            // Indexed by piece without a bounds check: four prices for the four pieces that kRules
            // gives Exhaust. Another piece needs another price here. The Light array, with six,
            // follows the same rule.
            constexpr int costs[] = {10, 15, 20, 20};
            return costs[p];
        }
        case Types::Light: {
            constexpr int costs[] = {10, 15, 20, 10, 15, 20};
            return costs[p];
        }
        case Types::Decal:
        case Types::Plate:
            return 5;
        case Types::Hat:
            return 30;
        default:
            return 0;  // Seat
    }
}

// StatNone has effects beyond the stat: such pieces get CurrencyType 2 and keep the default
// StatValue and LevelRequirement. That covers glass, Seat, Exhaust, Light, Decal, Plate and Hat.
int StatCategoryOf(Types t) {
    if (IsBodyType(static_cast<int>(t))) return CarModel::StatAttack;
    if (t == Types::Engine) return CarModel::StatSpeed;
    if (t == Types::Wheel) return CarModel::StatGrip;
    if (t == Types::Nitro) return CarModel::StatNitro;
    return CarModel::StatNone;
}

// Types not listed keep the defaults of CraftType. BuildCraftTypes applies InvRot to the preview
// copy inside its holder, and InvOffset unless the piece has an offset of its own.
void SetPose(CarModel::CraftType& ct, Types t) {
    switch (t) {
        case Types::Slant:
        case Types::WindowRightAngle:
        case Types::WindowRightAngleRoof:
        case Types::WindowSlant:
        case Types::Seat:
            ct.InvRot = {0, 90, 0};
            break;
        case Types::EdgePyramid:
        case Types::WindowEdgePyramid:
        case Types::WindowSlantFront:
            ct.InvRot = {0, 135, 0};
            break;
        case Types::Wheel:
            ct.InvRot = {270, 0, 0};
            ct.InvScale = 0.7f;
            break;
        case Types::Nitro:
            ct.InvRot = {270, 0, 0};
            ct.InvOffset = {0, 0, -0.3f};
            break;
        case Types::Exhaust:
            ct.InvRot = {270, 0, 0};
            ct.InvOffset = {0, 0, -0.3f};
            ct.InvScale = 1.5f;
            break;
        case Types::Light:
            ct.InvOffset = {0, 0.4f, 0};
            ct.InvScale = 1.6f;
            break;
        case Types::Decal:
        case Types::Plate:
            ct.InvRot = {270, 0, 0};
            ct.InvOffset = {0, 0, -0.5f};
            ct.InvScale = 1.3f;
            break;
        case Types::Hat:
            ct.InvOffset = {0, 0.2f, 0};
            ct.InvScale = 1;
            break;
        default:
            break;
    }
}

// Types other than Seat and Wheel keep the default directions, and Wheel leaves AllowedForwards at
// its default too.
void SetDirections(CarModel::CraftType& ct, Types t) {
    if (t == Types::Seat) {
        ct.AllowedUps = {Vec3(0, 1, 0)};
        ct.AllowedForwards = {Vec3(0, 0, 1)};
        ct.DisallowedSurroundings = {Vec3(0, 1, 0)};
    } else if (t == Types::Wheel) {
        ct.AllowedUps = {Vec3(-1, 0, 0), Vec3(1, 0, 0)};
        // All eight neighbours in the wheel's own layer (y = 0), diagonals included; the cells
        // above and below are not listed.
        ct.DisallowedSurroundings = {Vec3(-1, 0, 0),  Vec3(1, 0, 0),  Vec3(0, 0, -1), Vec3(0, 0, 1),
                                     Vec3(-1, 0, -1), Vec3(-1, 0, 1), Vec3(1, 0, -1), Vec3(1, 0, 1)};
    }
}

}  // namespace

std::string Game::TypeName(int type) {
    // An out-of-range type gives an empty name instead of reading past the table.
    if (type < 0 || type >= TypeCount) return {};
    return kTypeNames[static_cast<size_t>(type)];
}

// Fills the rules and prices without loading a model, so it must run before BuildCraftTypes
// attaches Obj and Inv to the pieces. The vector is cleared first, so a second call replaces the
// entries instead of appending to them.
void Game::BuildCraftTypeTables(float scaleLateGameGrind) {
    // A scale of 1 gives a late-game price of 250, a scale of 0.5 gives 125.
    const int G = Mathf::RoundToInt(250 * scaleLateGameGrind);
    CraftTypes.clear();
    CraftTypes.reserve(TypeCount);
    HighestInventoryGroup = 0;
    for (int t = 0; t < TypeCount; ++t) {
        const Types type = static_cast<Types>(t);
        const TypeRule& rule = kRules[static_cast<size_t>(t)];
        CraftType& ct = CraftTypes.emplace_back();
        ct.Stackable = rule.stackable;
        ct.SetBased = rule.setBased;
        ct.StaggeredUnlocks = rule.staggered;
        ct.NoShadow = rule.noShadow;
        ct.PriorityForRemoval = rule.priority;
        ct.BuildMinimum = rule.minimum;
        if (rule.maximum != kNoLimit) ct.BuildMaximum = rule.maximum;
        ct.UnlockGroup = rule.unlockGroup;
        ct.InventoryGroup = rule.inventoryGroup;
        ct.Weight = rule.weight;
        SetPose(ct, type);
        SetDirections(ct, type);

        HighestInventoryGroup = Mathf::Max(HighestInventoryGroup, ct.InventoryGroup);
        const int n = rule.pieces;
        ct.Pieces.assign(static_cast<size_t>(n), CraftPiece());
        for (int p = 0; p < n; ++p) {
            CraftPiece& piece = ct.Pieces[static_cast<size_t>(p)];
            piece.Cost = PieceCost(type, p, G);
            piece.StatCategory = StatCategoryOf(type);
            if (IsBodyType(t)) {
                // Each body piece counts 1, the base piece included; for Engine, Wheel and Nitro
                // the base piece adds nothing and each later one counts 1.
                piece.StatValue = 1;
            } else if (piece.StatCategory != StatNone) {
                piece.StatValue = p == 0 ? 0 : 1;
                // The division is between integers and rounds down before the multiplication: if
                // MaxLevel were 100, six pieces would give steps of 16 and piece 5 would open at
                // 80, not 83.
                piece.LevelRequirement = p * (MaxLevel / n);
            }
            // This offset replaces the type's InvOffset in the preview and is not added to it:
            // Light pieces 3 and 4 sit at y = 0.1 while the others sit at 0.4.
            if (type == Types::Light && (p == 3 || p == 4)) piece.InvOffsetOffset = {0, 0.1f, 0};
            if (type == Types::Exhaust && p >= 1) piece.InvOffsetOffset = {0, 0, -0.1f};
            if (piece.StatCategory == StatNone) piece.CurrencyType = 2;

            const std::string where = std::to_string(t) + "," + std::to_string(p);
            // Both checks only log, with type and piece as "0,3" for Block's piece 3; the entry
            // stays in the table as it is.
            if (ct.Stackable && ct.PriorityForRemoval != 0)
                Log::Error(where + " is stackable so it can't be removable");
            if (ct.Pieces[0].Cost > 0 && ct.PriorityForRemoval == 0)
                Log::Error(where + " provides a stat upgrade so it must be removable");
        }
    }

    // Body pieces open one after another across all body types as the levels go by.
    int bodyPieces = 0;
    // With the present rules this counts 10 types of 6 pieces, 60 in all.
    for (const CraftType& ct : CraftTypes)
        if (ct.UnlockGroup == Groups::Body) bodyPieces += static_cast<int>(ct.Pieces.size());
    LevelsPerBodyUpgrade = bodyPieces > 0 ? static_cast<float>(MaxLevel) / static_cast<float>(bodyPieces) : 0.0f;
    // Must equal the number of types in the Body group, since it is the stride that interleaves
    // them below.
    constexpr int bodyTypes = 10;
    for (int t = 0; t < bodyTypes; ++t) {
        auto& pieces = CraftTypes[static_cast<size_t>(t)].Pieces;
        // Pieces 0 and 1 are left out and keep the default level requirement.
        for (int j = 2; j < static_cast<int>(pieces.size()); ++j) {
            // The index runs through all ten types for one piece number before it moves to the
            // next. If MaxLevel were 120, a step would be 2 levels: Block's piece 2 gives 2 * 20 -
            // 20 = 20, Slant's piece 2 gives 22, and FinRight's piece 5 gives 2 * 59 - 20 = 98.
            const float product = LevelsPerBodyUpgrade * static_cast<float>(t + bodyTypes * j);
            pieces[static_cast<size_t>(j)].LevelRequirement = static_cast<int>(product) - 20;
        }
    }
}

GameObject* Game::LoadPieceModel(int type, int piece) {
    const std::string folder = "Blocks/" + TypeName(type) + "/";
    auto prefab = Resources::Load<Prefab>(folder + std::to_string(piece));
    // A piece without its own model borrows that of piece 0, so null comes back only when both are
    // missing.
    if (!prefab) prefab = Resources::Load<Prefab>(folder + "0");
    if (!prefab) return nullptr;
    return engine::Instantiate(*prefab);
}

namespace {

void ScaleCurve(MinMaxCurve& c, float k) {
    c.constantMin *= k;
    c.constantMax *= k;
}

}  // namespace

// Each piece gets two objects: Obj, the inactive template, and Inv, a holder around a posed copy
// for the inventory. The template takes its set material before it is copied, so the copy is made
// from the finished model.
void Game::BuildCraftTypes() {
    // The tunables are registered by the framework's start-up, which runs first.
    BuildCraftTypeTables(TuneOrDefault("ScaleLateGameGrind"));

    // The holder and the shader are created or looked up once and kept for later calls.
    if (!InventoryHolder) InventoryHolder = GameObject::Create("Inv Holder");
    if (!AlphaBlendedShader) AlphaBlendedShader = Shader::Find("Particles/Alpha Blended");
    Transform* holder = InventoryHolder->transform();

    for (int t = 0; t < TypeCount; ++t) {
        CraftType& type = CraftTypes[static_cast<size_t>(t)];
        for (int p = 0; p < static_cast<int>(type.Pieces.size()); ++p) {
            CraftPiece& piece = type.Pieces[static_cast<size_t>(p)];
            GameObject* obj = LoadPieceModel(t, p);
            if (!obj) {
                Log::Error("Block model missing: Blocks/" + TypeName(t) + "/" + std::to_string(p));
                // The piece stays in the table with its price and stats, but Obj and Inv are not
                // set, so their readers must allow for that.
                continue;
            }
            obj->SetActive(false);
            piece.Obj = obj;
            if (type.SetBased) {
                auto* r = obj->GetComponent<MeshRenderer>();
                // The piece number doubles as the set number: piece 3 of any set-based type takes
                // the first material of Sets[3].
                const bool hasSet = p < static_cast<int>(Sets.size()) && !Sets[static_cast<size_t>(p)].Mats.empty();
                if (r && hasSet) {
                    auto mats = r->sharedMaterials();
                    // Only slot 0 is replaced, and further materials of the model stay; a renderer
                    // without materials gets one slot first, so the write below is in range.
                    if (mats.empty()) mats.resize(1);
                    mats[0] = Sets[static_cast<size_t>(p)].Mats[0];
                    r->SetSharedMaterials(mats);
                } else if (!hasSet) {
                    Log::Warning("No material set " + std::to_string(p) + " for " + TypeName(t));
                }
            }

            // Inventory preview: a copy that can sit in the interface, under its own holder.
            GameObject* copy = engine::Instantiate(obj);
            // Done before the copy's transform is fetched below, so that the parenting and pose
            // calls act on the transform the copy ends up with.
            copy->UseTransform<RectTransform>();
            // A preview is never tapped or hit: without this the editor's ray could land on one.
            for (Collider* c : copy->GetComponentsInChildren<Collider>(true)) {
                // Disabled first, so the collider is out of play even if its removal is deferred.
                c->SetEnabled(false);
                Destroy(c);
            }
            if (static_cast<Types>(t) == Types::Decal) {
                if (auto* r = copy->GetComponent<MeshRenderer>()) {
                    if (auto m = r->material()) {
                        m->SetShader(AlphaBlendedShader);
                        m->SetColor("_TintColor", Color(0, 0, 0, 0.35f));
                    }
                }
            }
            obj->transform()->SetParent(holder);
            GameObject* previewHolder = GameObject::Create(TypeName(t) + std::to_string(p));
            Transform* c = copy->transform();
            c->SetParent(previewHolder->transform());
            // Rotation and scale of the prefab are cleared before InvRot is applied, so the table
            // alone decides how the preview is turned. The parent is set earlier because these
            // values are local to the preview holder.
            c->SetLocalEulerAngles(Vector3::zero());
            c->SetLocalScale(Vector3::one());
            c->Rotate(type.InvRot, Space::Self);
            // The squared length is compared with 1e-10, that is a length of 0.00001, to ask
            // whether the piece has its own offset. Exhaust piece 0 has none and takes z = -0.3
            // from its type; pieces 1 to 3 take their own -0.1.
            c->SetLocalPosition((piece.InvOffsetOffset - Vector3::zero()).sqrMagnitude() >= 1e-10f ? piece.InvOffsetOffset
                                                                                                   : type.InvOffset);
            constexpr int kPreviewLayer = 30;
            copy->layer = kPreviewLayer;
            for (Transform* child : c->children()) {
                child->gameObject()->layer = kPreviewLayer;
                if (static_cast<Types>(t) != Types::Exhaust) continue;
                // The preview is drawn far smaller than a car block; its smoke keeps up.
                if (auto* ps = child->gameObject()->GetComponent<ParticleSystem>()) {
                    // Size, velocity and force grow by the same factor, which keeps the
                    // proportions of the plume.
                    ScaleCurve(ps->main.startSize, 32);
                    ps->velocityOverLifetime.velocity.y *= 32;
                    ps->forceOverLifetime.force.y *= 32;
                }
            }
            // The copy is on while its holder is switched off below, so one SetActive on piece.Inv
            // shows or hides the whole preview.
            copy->SetActive(true);
            piece.Inv = previewHolder;
            // The common viewing tilt sits on the holder, apart from the per-type rotation of the
            // copy inside it, so either can change without the other.
            previewHolder->transform()->SetEulerAngles(Vector3(340.6f, 48.5f, 340.6f));
            previewHolder->transform()->SetParent(holder);
            // The drop follows the interface scale: a scale of 2 puts the preview at y = -280. It
            // is set after the parenting because it is local to the inventory holder.
            previewHolder->transform()->SetLocalPosition(Vector3(0, Settings::Scale * -140, 100));
            previewHolder->SetActive(false);
        }
    }
}
