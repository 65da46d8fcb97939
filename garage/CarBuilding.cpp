// Building cars in the scene from creation strings: the editor's car on the grid and the cars of
// the arena with their wheel assemblies, plus the size and centres of a car.
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/Gran.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

constexpr int kLayerCarBlocks = CarModel::Layers::CarBlocks;
constexpr int kLayerWheelCopies = CarModel::Layers::WheelMounts;
constexpr int kLayerWheels = CarModel::Layers::Wheels;
constexpr int kLayerDrivers = CarModel::Layers::Drivers;
constexpr float kArenaScale = 0.0115f;

// Takes the mesh colliders off an object now: they stop colliding at once and are gone at the
// end of the frame, so a copy made in between must be stripped as well.
void StripMeshColliders(GameObject* go) {
    for (MeshCollider* c : go->GetComponents<MeshCollider>()) {
        c->SetEnabled(false);
        Destroy(c);
    }
}

// Acts on the mesh renderer of the object itself; an object without one is passed over.
void SetRendererEnabled(GameObject* go, bool on) {
    if (auto* r = go->GetComponent<MeshRenderer>()) r->SetEnabled(on);
}

}  // namespace

// The out parameter is assigned only after the whole conversion has succeeded, so on a false
// return the caller still holds its earlier values.
bool Game::LoadPhysicMaterial(const std::string& path, PhysicMaterial& out) {
    auto asset = Resources::Load<TextAsset>(path);
    if (!asset) {
        Log::Warning("Missing physics material '" + path + "'");
        return false;
    }
    // With exceptions off, a syntax error yields a discarded value instead of a throw. That value
    // is not an object, so it ends in the same warning as a wrong top-level type.
    const auto j = nlohmann::json::parse(asset->text, nullptr, false);
    try {
        if (!j.is_object()) throw std::runtime_error("not an object");
        out = j.get<PhysicMaterial>();
        return true;
    } catch (const std::exception& e) {
        Log::Warning("Physics material '" + path + "' is malformed: " + e.what());
        return false;
    }
}

// Empties the car's tables and removes its root, but keeps the slot's own record, so BuildFromSave
// can fill it again. An invalid or empty slot is ignored.
void Game::DestroyCreation(int Index) {
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return;
    ACreation& car = *CData[static_cast<size_t>(Index)];
    car.BlockDictionary.Clear();
    // The object table would otherwise keep the torn-down blocks alive.
    car.BlockDictionaryObj.Clear();
    // The blocks are children of this root and go with it. Clearing the pointer afterwards makes
    // CreateBlock refuse the slot until a new root is set.
    if (car.Creation) Destroy(car.Creation->gameObject());
    car.Creation = nullptr;
}

// Both modes rebuild the root and its blocks from the text. The editor build stops there; the
// arena build goes on to collect parts, assemble wheels, seat a driver and centre the blocks. Data
// is taken by value because it may be swapped for the default car.
void Game::BuildFromSave(std::string Data, int Index, bool BuildForEdit) {
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) {
        Log::Error("BuildFromSave: car slot " + std::to_string(Index) + " holds no car");
        return;
    }
    DestroyCreation(Index);
    ACreation& car = *CData[static_cast<size_t>(Index)];
    GameObject* root = GameObject::Create("Creation" + std::to_string(Index));
    car.Creation = root->transform();
    if (BuildForEdit) {
        if (TheGrid) root->transform()->SetParent(TheGrid, false);
        root->transform()->SetLocalScale(Vector3::one());
        root->transform()->SetLocalPosition(Vector3::zero());
        root->transform()->SetLocalRotation(Quaternion::identity());
    }
    // CreateBlock raises this counter on each call, and the loop below lifts it to the highest
    // saved number, so it must start from zero for each build.
    CurrentBlockIndex = 0;

    std::string why;
    // The format is checked first because the minimum check has to parse the text. The editor
    // skips the minimums, so a half-finished car can still be opened there.
    if (!DataStringFormattedProperly(Data, why)) {
        Log::Warning("Car " + std::to_string(Index) + ": creation string refused (" + why + "); building the default car");
        Data = DefaultCarString;
    } else if (!BuildForEdit && !BuildMeetsMinimums(DataStringToDictionary(Data))) {
        Log::Warning("Car " + std::to_string(Index) + " lacks a seat, an engine or a wheel; building the default car");
        Data = DefaultCarString;
    }

    std::vector<BlockRecord> records;
    ReadBlockRecords(Data, &records, why);
    for (BlockRecord r : records) {
        // The records as the reader cleans them, so the build holds what the minimum check saw.
        if (!KnownPiece(r.Type, r.Piece)) continue;
        // The true argument makes CreateBlock read the vector as local angles in degrees and leave
        // out the unlock and placement checks.
        if (!CreateBlock(r.Type, r.Piece, r.Color, Vec3(r.X, r.Y, r.Z),
                         Vector3(static_cast<float>(r.RotX), static_cast<float>(r.RotY), static_cast<float>(r.RotZ)),
                         true, Index, r.BlockIndex, r.ConnectedBlockIndex))
            Log::Warning("Car " + std::to_string(Index) + ": the block of type " + std::to_string(r.Type) + " at (" +
                         std::to_string(r.X) + ", " + std::to_string(r.Y) + ", " + std::to_string(r.Z) +
                         ") was not built");
        CurrentBlockIndex = Mathf::Max(CurrentBlockIndex, r.BlockIndex);
    }
    // A block the text names but the scene could not hold (a second record for its cell, a
    // missing model) may take a minimum with it: the arena then gets the default car after all.
    if (!BuildForEdit && Data != DefaultCarString && !BuildMeetsMinimums(car.BlockDictionary)) {
        Log::Warning("Car " + std::to_string(Index) +
                     " was built without a seat, an engine or a wheel; building the default car");
        BuildFromSave(DefaultCarString, Index, BuildForEdit);
        return;
    }
    // The editor's next block gets a number above every block of the car.
    CurrentBlockIndex += 1;

    // CreateBlock does not register blocks of a saved build by object, so it is done here in one
    // pass. The wheel code and CalculateDimensions look up cells through this table and need it
    // filled first.
    for (const auto& [cell, block] : car.BlockDictionary)
        if (block->Block) car.BlockDictionaryObj.Set(block->Block->GetInstanceID(), block);

    if (BuildForEdit) return;

    // The root is scaled after the blocks are placed, which leaves their local positions in whole
    // cells.
    root->transform()->SetLocalScale(Vector3(kArenaScale, kArenaScale, kArenaScale));

    // Parts by type, in the order of the block table; a design with two seats uses the first.
    car.Seat = nullptr;
    // These references still describe the previous build of the slot, so they are reset before the
    // blocks are sorted again.
    car.Engine = nullptr;
    car.SeatWheel = nullptr;
    car.Wheels.clear();
    car.Lights.clear();
    for (const auto& [cell, block] : car.BlockDictionary) {
        if (!block->Block) continue;
        Transform* t = block->Block->transform();
        switch (static_cast<Types>(block->Type)) {
            case Types::Seat:
                if (!car.Seat) {
                    car.Seat = t;
                    // The seat model's first child is taken as its steering wheel; a seat without
                    // children leaves this null.
                    car.SeatWheel = t->childCount() > 0 ? t->GetChild(0) : nullptr;
                }
                break;
            case Types::Engine:
                if (!car.Engine) car.Engine = t;
                break;
            case Types::Wheel:
                // The order of this list fixes the index of each wheel in all the wheel lists
                // filled below.
                car.Wheels.push_back(t);
                break;
            case Types::Light:
                if (t->childCount() > 0) {
                    // A light whose first child has no lens flare adds no entry, so this list can
                    // be shorter than the number of light blocks.
                    if (auto* flare = t->GetChild(0)->gameObject()->GetComponent<LensFlare>()) car.Lights.push_back(flare);
                }
                break;
            default:
                break;
        }
    }

    // Wheel assemblies: the wheel block keeps the collision shape; a steering holder with a
    // vertical axis carries the visible copy; a dust emitter hangs behind.
    car.WheelsVisible.clear();
    car.WheelIsFront.clear();
    car.WheelIsLeft.clear();
    car.WheelMeshColliders.clear();
    car.WheelVerticalAxles.clear();
    car.WheelParticleEmitters.clear();
    // Gives the cell stored with the block, which later moves of the transform do not change.
    auto cellOf = [&](Transform* t) {
        const ABlockPtr* b = car.BlockDictionaryObj.Find(t->gameObject()->GetInstanceID());
        return b ? (*b)->Pos : Vec3();
    };
    int frontZ = std::numeric_limits<int>::min();
    // Only wheels in the foremost row count as front. With wheels at z 4, 1 and -3, just those at
    // 4 are marked.
    for (const auto& w : car.Wheels) frontZ = Mathf::Max(frontZ, cellOf(w).z);
    for (const auto& wheelRef : car.Wheels) {
        Transform* w = wheelRef.get();
        GameObject* wo = w->gameObject();
        // The side is read from the wheel's up axis, which points out of the car: towards negative
        // x is left. This has to happen before the local angles are zeroed below, since that wipes
        // out the saved rotation.
        const bool left = w->up().x < 0;
        car.WheelIsFront.push_back(cellOf(w).z == frontZ);
        car.WheelIsLeft.push_back(left);
        wo->layer = kLayerWheels;
        w->SetLocalEulerAngles(Vector3::zero());

        // The copy is taken while the wheel still has its renderer on and has no collision child;
        // taken later, it would be invisible and carry a second shape.
        GameObject* visible = Instantiate(wo, car.Creation);
        visible->name = "NewWheel";
        StripMeshColliders(visible);
        visible->transform()->SetLocalScale(w->localScale());
        // Both settings turn the copy's up axis outwards again. On the left, 90 degrees about z
        // takes up to negative x; on the right, the further half turn about y takes it to positive
        // x.
        visible->transform()->SetLocalEulerAngles(left ? Vector3(0, 0, 90) : Vector3(0, 180, 90));
        visible->transform()->SetLocalPosition(w->localPosition());

        GameObject* shape = GameObject::Create("WheelMeshCollider");
        shape->transform()->SetParent(w, false);
        shape->transform()->SetLocalScale(Vector3::one());
        shape->transform()->SetLocalEulerAngles(Vector3(0, 0, 90));
        // The shape sits a quarter of a unit inwards from the wheel's centre, so the sign depends
        // on the side. The half turn on the right mirrors the mesh, so that its up axis points
        // outwards there too.
        if (left) {
            shape->transform()->SetLocalPosition(Vector3(0.25f, 0, 0));
        } else {
            shape->transform()->SetLocalPosition(Vector3(-0.25f, 0, 0));
            shape->transform()->Rotate(Vector3(180, 0, 0), Space::Self);
        }
        auto* meshCollider = shape->AddComponent<MeshCollider>();
        meshCollider->SetSharedMesh(WheelMeshColliderMesh);
        meshCollider->SetMaterial(WheelPhysicsMaterial);
        // The shape is on the car block layer, although the wheel object that owns it is on the
        // wheel layer.
        shape->layer = kLayerCarBlocks;
        car.WheelMeshColliders.push_back(meshCollider);

        // Only the wheel's own colliders go; the new one belongs to the child object and stays.
        StripMeshColliders(wo);
        w->SetLocalScale(Vector3::one());
        SetRendererEnabled(wo, false);

        // Copied from the visible wheel and not from the wheel block, which by now has the
        // collision shape as a child that would be copied along.
        GameObject* holder = Instantiate(visible, w);
        holder->name = "WheelCollider";
        StripMeshColliders(holder);
        holder->transform()->SetLocalScale(Vector3::one());
        holder->transform()->SetPosition(w->position());
        // Zero world angles keep the holder upright, so the axis below it turns about the true
        // vertical.
        holder->transform()->SetEulerAngles(Vector3::zero());
        SetRendererEnabled(holder, false);
        holder->layer = kLayerWheelCopies;

        // The chain is wheel block, holder, axis, visible wheel. Turning the axis about y steers
        // what is seen without turning the wheel block or its collision shape.
        GameObject* axis = GameObject::Create("WheelVerticalAxis");
        axis->transform()->SetParent(holder->transform(), false);
        axis->transform()->SetPosition(w->position());
        axis->transform()->SetLocalEulerAngles(Vector3::zero());
        // Keeping the world pose preserves the outward orientation and position given to the copy
        // while it hung directly under the root.
        visible->transform()->SetParent(axis->transform(), true);
        car.WheelVerticalAxles.push_back(axis->transform());
        car.WheelsVisible.push_back(visible->transform());

        ParticleSystem* dust = nullptr;
        if (WheelParticleEmitterPrefab) {
            GameObject* emitter = Instantiate(WheelParticleEmitterPrefab.get());
            emitter->SetActive(true);
            dust = emitter->GetComponent<ParticleSystem>();
            // Emission starts switched off, so a newly built car raises no dust until something
            // enables it.
            if (dust) dust->emission.enabled = false;
            emitter->transform()->SetParent(w, false);
            emitter->transform()->SetLocalPosition(Vector3(0, -0.3f, -0.9f));
            emitter->transform()->SetLocalScale(Vector3::one());
            emitter->transform()->SetLocalRotation(Quaternion::identity());
            emitter->transform()->Rotate(Vector3(0, 180, 0), Space::Self);
        }
        // One entry per wheel, so the lists stay aligned even without a dust template.
        car.WheelParticleEmitters.push_back(dust);
    }

    // The driver, seated with hands on the steering handles.
    if (!car.Seat) {
        Log::Error("Car " + std::to_string(Index) + " has no seat; it gets no driver");
    } else {
        GenerateCharacter(Index, DriverCharacterIndex(Index), car.FaceData);
        // The slot may lie beyond the end of CharParams, so the pointer stays null in that case
        // and the car simply has no driver.
        const CharParam* param = Index < static_cast<int>(CharParams.size()) ? &CharParams[static_cast<size_t>(Index)] : nullptr;
        if (param && param->Character) {
            GameObject* figure = param->Character.get();
            ChangeLayersRecursively(figure->transform(), kLayerDrivers);
            Transform* ft = figure->transform();
            ft->SetParent(car.Seat, false);
            ft->SetLocalScale(Vector3::one());
            ft->SetLocalPosition(Vector3(0, -1.18f, 0));
            ft->SetLocalEulerAngles(Vector3::zero());
            CharParam& p = CharParams[static_cast<size_t>(Index)];
            p.UpperLegLeft = ft->Find("Root_jnt/Hips_jnt/UpperLeg_Left_jnt");
            p.UpperLegRight = ft->Find("Root_jnt/Hips_jnt/UpperLeg_Right_jnt");
            p.Body = ft->Find("Root_jnt/Hips_jnt/Body_jnt");
            Gran* gran = figure->AddComponent<Gran>();
            gran->animator = p.Anim;
            if (p.Anim) p.Anim->speed = 0;
            // The hands go to the first two children of the seat's first child. Each handle is
            // null on its own if the model lacks it.
            Transform* wheel = car.Seat->childCount() > 0 ? car.Seat->GetChild(0) : nullptr;
            gran->HandleLeft = wheel && wheel->childCount() > 0 ? wheel->GetChild(0) : nullptr;
            gran->HandleRight = wheel && wheel->childCount() > 1 ? wheel->GetChild(1) : nullptr;
            gran->Seat = car.Seat;
            car.GranScript = gran;
        }
    }

    // Bounds of the blocks' cells, each value cut to a whole cell as it is taken.
    int minX = 10, minY = 10, minZ = 10, maxX = -10, maxY = -10, maxZ = -10;
    car.MaxXObj = nullptr;
    car.MinXObj = nullptr;
    for (const auto& [cell, block] : car.BlockDictionary) {
        if (!block->Block) continue;
        Transform* t = block->Block->transform();
        const Vector3 p = t->localPosition();
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y), z = static_cast<int>(p.z);
        // The strict comparison keeps the first block met when several share the outermost column.
        if (x > maxX) {
            maxX = x;
            car.MaxXObj = t;
        }
        if (x < minX) {
            minX = x;
            car.MinXObj = t;
        }
        maxY = Mathf::Max(maxY, y);
        minY = Mathf::Min(minY, y);
        maxZ = Mathf::Max(maxZ, z);
        minZ = Mathf::Min(minZ, z);
    }
    // Has to run after the seat and the object table are set, as the centres measured from the
    // seat depend on both.
    CalculateDimensions(Index);
    // Moves the middle of the bounds to the root's origin. With x from -3 to 4 the shift is -0.5,
    // giving -3.5 to 3.5; the cast before dividing keeps the half.
    const Vector3 shift(-static_cast<float>(minX + maxX) / 2, -static_cast<float>(minY + maxY) / 2,
                        -static_cast<float>(minZ + maxZ) / 2);
    // Only the transforms move. The table keys and stored cells keep their original values, so
    // from here on they differ from the local positions by this shift.
    for (const auto& [cell, block] : car.BlockDictionary)
        if (block->Block) block->Block->transform()->SetLocalPosition(block->Block->transform()->localPosition() + shift);
}

// Serves both loading and tapping in the editor. When loading, Norm holds local angles; otherwise
// it is the normal of the face built upon. Returns null whenever no block was added, and the
// tables are then unchanged.
GameObject* Game::CreateBlock(int Type, int Piece, int Col, Vec3 Pos, Vector3 Norm, bool BuildingFromSave, int Index,
                              int BlockIndex, int ConnectedBlockIndex) {
    // Counts calls, including refused ones, so numbers may have gaps. The block itself stores the
    // BlockIndex it was passed.
    CurrentBlockIndex += 1;
    // Removes small errors from a normal, so (0, 0.9999, 0) becomes exactly up; saved angles
    // become whole degrees.
    Norm = Vector3(Mathf::Round(Norm.x), Mathf::Round(Norm.y), Mathf::Round(Norm.z));

    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size())) return nullptr;
    const CraftType& type = CraftTypes[static_cast<size_t>(Type)];
    if (Piece < 0 || Piece >= static_cast<int>(type.Pieces.size())) return nullptr;
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return nullptr;
    // Only placing by hand in slot 0 is tied to unlocking; a saved car is built with whatever
    // pieces it names.
    if (Index == 0 && !BuildingFromSave && !PieceUnlocked(Type, Piece)) {
        // The editor tried a piece the player has not bought: offer it instead.
        UnlockCameFromInventory = true;
        Menus::Hid("InventoryMenu");
        Menus::Sho("TickerMenu");
        UnlockSubpage = 0;
        ShowUnlock(static_cast<int>(type.UnlockGroup));
        if (Menus* m = Menu.get())
            m->Popup(Settings::Language == "English" ? "You have not unlocked this item" : Loc::L("Item locked"));
        return nullptr;
    }
    ACreation& car = *CData[static_cast<size_t>(Index)];
    if (!car.Creation) return nullptr;
    const CraftPiece& piece = type.Pieces[static_cast<size_t>(Piece)];
    if (!piece.Obj) {
        Log::Warning("No model for block type " + std::to_string(Type) + " piece " + std::to_string(Piece));
        return nullptr;
    }
    // A colour outside the palette never reaches it.
    if (Col < 0 || Col >= static_cast<int>(NDraw::kColors.size())) Col = 0;

    // One block per cell, and the first one wins. Testing before the model is made leaves nothing
    // to clean up.
    if (car.BlockDictionary.ContainsKey(Pos)) return nullptr;

    GameObject* model = Instantiate(piece.Obj.get(), Vector3::zero(), Quaternion::identity());
    model->SetActive(true);
    model->name = std::to_string(Type);
    model->layer = kLayerCarBlocks;
    model->transform()->SetParent(car.Creation, false);
    model->transform()->SetLocalPosition(Vector3(static_cast<float>(Pos.x), static_cast<float>(Pos.y),
                                                 static_cast<float>(Pos.z)));
    model->transform()->SetLocalScale(Vector3::one());
    if (BuildingFromSave) {
        model->transform()->SetLocalEulerAngles(Norm);
    } else {
        model->transform()->SetRotation(BlockRotation(Norm));
        // The check takes the model's transform, so the model must already be placed and turned
        // when it runs.
        if (!BlockAllowed(model->transform(), Pos, Type)) {
            // Out of the scene at once: the refused model must not catch a tap this frame.
            model->SetActive(false);
            Destroy(model);
            return nullptr;
        }
    }

    // The angles are read back from the transform, so a block placed by its normal is stored in
    // the same form as a loaded one.
    auto block = std::make_shared<ABlock>(model, Type, Piece, Col, BlockIndex, ConnectedBlockIndex,
                                          model->transform()->localEulerAngles(), Pos);
    car.BlockDictionary.Set(Pos, block);
    LastBlockPosition = model->transform()->localPosition();

    if (!BuildingFromSave) {
        // Loaded blocks are registered together at the end of BuildFromSave; one placed by hand
        // must be findable at once.
        car.BlockDictionaryObj.Set(model->GetInstanceID(), block);
        CalculateSturdiness();
        model->tag = "NewBlock";
        ShowBuildIndicators();
        for (int i = 0; i < static_cast<int>(InventoryMinimumArrows.size()); ++i) {
            // Arrows and inventory entries are paired by position. An arrow is hidden when its
            // type has enough blocks or when it has no entry; none is switched on here.
            const auto entry =
                i < static_cast<int>(InventoryBlocksToShow.size()) ? InventoryBlocksToShow[static_cast<size_t>(i)] : nullptr;
            if (InventoryMinimumArrows[static_cast<size_t>(i)] &&
                (!entry || !NotEnoughBlocksOfType(&car.BlockDictionary, entry->Type)))
                InventoryMinimumArrows[static_cast<size_t>(i)]->SetActive(false);
        }
    }
    if (Index == 0) CalculateDimensions(0);

    if (static_cast<Types>(Type) == Types::Plate) SetLicensePlateText(model, Index);

    if (static_cast<Types>(Type) == Types::Decal) {
        if (auto* r = model->GetComponent<MeshRenderer>()) {
            const Color c = NDraw::kColors[static_cast<size_t>(Col)];
            // Decals get their palette colour at half brightness and three-quarter opacity: a
            // channel of 0.8 becomes 0.4.
            if (auto m = r->material()) m->SetColor(Color(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.75f));
        }
    }
    return model;
}

// Builds a rotation whose up axis is the given normal. World up serves as the forward direction,
// except when the normal is itself vertical: the two would be parallel and fix no rotation, so
// world right is used instead.
Quaternion Game::BlockRotation(Vector3 Norm) {
    if ((Norm - Vector3::up()).sqrMagnitude() < 1e-10f) return Quaternion::LookRotation(Vector3::right(), Vector3::up());
    if ((Norm - Vector3::down()).sqrMagnitude() < 1e-10f)
        return Quaternion::LookRotation(Vector3::right(), Vector3::down());
    return Quaternion::LookRotation(Vector3::up(), Norm);
}

// Works from the table's cells and not from the transforms, so the result is the same before and
// after an arena car is centred.
void Game::CalculateDimensions(int Index) {
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return;
    ACreation& car = *CData[static_cast<size_t>(Index)];
    int mn[3] = {10, 10, 10}, mx[3] = {-10, -10, -10};
    int fmn[3] = {10, 10, 10}, fmx[3] = {-10, -10, -10};
    bool footprint = false;
    for (const auto& [cell, block] : car.BlockDictionary) {
        const bool known = block->Type >= 0 && block->Type < static_cast<int>(CraftTypes.size());
        const bool seat = block->Type == static_cast<int>(Types::Seat);
        // The seat counts regardless; other blocks must be of a known type that casts a shadow and
        // be attached.
        if (!seat && (!known || CraftTypes[static_cast<size_t>(block->Type)].NoShadow || !block->Attached)) continue;
        const int c[3] = {cell.x, cell.y, cell.z};
        for (int a = 0; a < 3; ++a) {
            mn[a] = Mathf::Min(mn[a], c[a]);
            mx[a] = Mathf::Max(mx[a], c[a]);
        }
        // The two lowest usual rows, y 0 and 1, and anything beneath them form the footprint.
        if (cell.y < 2) {
            footprint = true;
            for (int a = 0; a < 3; ++a) {
                fmn[a] = Mathf::Min(fmn[a], c[a]);
                fmx[a] = Mathf::Max(fmx[a], c[a]);
            }
        }
    }
    // Without a registered seat the two centres keep their earlier values, while the dimensions
    // are still updated.
    if (car.Seat) {
        const ABlockPtr* seat = car.BlockDictionaryObj.Find(car.Seat->gameObject()->GetInstanceID());
        if (seat) {
            const Vec3 s = (*seat)->Pos;
            const float sc[3] = {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z)};
            // Midpoint of the bounds relative to the seat, per axis: from -1 to 4 with the seat at
            // 1 gives 1.5 - 1 = 0.5.
            auto centre = [&](const int* lo, const int* hi) {
                Vector3 v;
                for (int a = 0; a < 3; ++a)
                    v[a] = (static_cast<float>(hi[a] - lo[a]) / 2 + static_cast<float>(lo[a])) - sc[a];
                return v;
            };
            car.CenterFromSeat = centre(mn, mx);
            car.CenterFootprintFromSeat = footprint ? centre(fmn, fmx) : car.CenterFromSeat;
        }
    }
    // An empty table is handled apart because the untouched starting bounds would give -19 on each
    // axis. Otherwise both end cells count: -1 to 2 is 4 wide.
    if (car.BlockDictionary.Empty())
        car.Dimensions = Vector3::zero();
    else
        car.Dimensions = Vector3(static_cast<float>(mx[0] - mn[0] + 1), static_cast<float>(mx[1] - mn[1] + 1),
                                 static_cast<float>(mx[2] - mn[2] + 1));
}

int Game::DriverCharacterIndex(int Index) const {
    if (Index == 0) return Saver::GetInt("YourCharacter");
    const int characters = static_cast<int>(CharacterPrefabs.size());
    if (characters <= 1 || Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)])
        return 0;
    // The last two digits of the ID pick the driver, so a given car gets the same one each time.
    // Squaring favours low indices and keeps a negative ID from giving a negative index. With 11
    // characters, ID 80 gives 0.4, then 0.16 * 10 = 1.6, so index 2; the factor stays below a
    // quarter, so later characters are not reached.
    const float f = static_cast<float>(CData[static_cast<size_t>(Index)]->DatabaseID % 100) / 100.0f * 0.5f;
    return Mathf::RoundToInt(f * f * static_cast<float>(characters - 1));
}
