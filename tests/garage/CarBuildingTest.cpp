/*
 * Turns the text form of a car into blocks in a numbered slot and checks the result, both for
 * driving in the arena and for editing on the grid; later tests cover single block placement and
 * the catalogue's templates. The text is a list of records joined by a double comma, with eleven
 * fields each: cell, rotation, type, piece, block index, connected block index and colour. Most
 * tests call BuildFromSave and then read the slot back through Car and At. Tests that look for
 * destroyed objects run Engine::Step first, because removal is deferred.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"
#include "garage/NDraw.h"

using namespace engine;
using Types = Game::Types;

namespace {

class CarBuildingTest : public BuildTest {
protected:
    // Replaces the first match only, so the pattern must be long enough to belong to a single
    // record. If it is absent, the expectation fails and replace throws std::out_of_range for
    // npos, which ends the test instead of building an unaltered car.
    std::string DefaultWith(const std::string& from, const std::string& to) {
        std::string s = g->DefaultCarString;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos);
        return s.replace(at, from.size(), to);
    }
};

}  // namespace

TEST_F(CarBuildingTest, DefaultCarForTheArena) {
    g->BuildFromSave(g->DefaultCarString, 1, false);
    auto& car = Car(1);
    ASSERT_TRUE(car.Creation);
    EXPECT_EQ(car.Creation->gameObject()->name, "Creation1");
    EXPECT_EQ(car.Creation->localScale(), Vector3(0.0115f, 0.0115f, 0.0115f));
    EXPECT_EQ(car.BlockDictionary.Count(), 11);
    EXPECT_EQ(car.BlockDictionaryObj.Count(), 11);
    // Dimensions count cells, so z from -1 to 2 gives 4. The middle of the cells is (0, 0.5, 0.5),
    // and seen from the seat at (0, 1, -1) that is (0, -0.5, 1.5), the value both centres must
    // have.
    EXPECT_EQ(car.Dimensions, Vector3(3, 2, 4));
    EXPECT_EQ(car.CenterFromSeat, Vector3(0, -0.5f, 1.5f));
    EXPECT_EQ(car.CenterFootprintFromSeat, Vector3(0, -0.5f, 1.5f));

    // Wheels in table order: (-1,0,-1), (-1,0,2), (1,0,-1), (1,0,2).
    ASSERT_EQ(car.Wheels.size(), 4u);
    // The larger z is the front and negative x is the left, so the first wheel is rear left and
    // the last is front right. All the wheel lists share one index.
    EXPECT_EQ(car.WheelIsFront, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(car.WheelIsLeft, (std::vector<bool>{true, true, false, false}));
    ASSERT_EQ(car.WheelsVisible.size(), 4u);
    ASSERT_EQ(car.WheelMeshColliders.size(), 4u);
    ASSERT_EQ(car.WheelVerticalAxles.size(), 4u);
    ASSERT_EQ(car.WheelParticleEmitters.size(), 4u);
    for (size_t w = 0; w < 4; ++w) {
        Transform* wheel = car.Wheels[w];
        SCOPED_TRACE(w);
        EXPECT_EQ(wheel->gameObject()->layer, 20);
        EXPECT_EQ(wheel->gameObject()->name, "22");
        EXPECT_EQ(wheel->localEulerAngles(), Vector3());
        EXPECT_FALSE(wheel->gameObject()->GetComponent<MeshRenderer>()->enabled());
        Transform* visible = car.WheelsVisible[w];
        EXPECT_EQ(visible->gameObject()->name, "NewWheel");
        // The chain runs from the block through WheelCollider and the vertical axle to NewWheel,
        // so turning the axle turns the visible wheel and leaves the block and the holder still.
        EXPECT_EQ(visible->parent(), car.WheelVerticalAxles[w].get());
        Transform* holder = car.WheelVerticalAxles[w]->parent();
        EXPECT_EQ(holder->gameObject()->name, "WheelCollider");
        EXPECT_EQ(holder->gameObject()->layer, 14);
        EXPECT_EQ(holder->parent(), wheel);
        EXPECT_EQ(visible->position(), wheel->position());
        // The visible wheel's axle lies across the car.
        EXPECT_NEAR(std::fabs(visible->up().x), 1, 1e-4f);
        auto* shape = car.WheelMeshColliders[w].get();
        EXPECT_EQ(shape->gameObject()->name, "WheelMeshCollider");
        EXPECT_EQ(shape->gameObject()->layer, 11);
        EXPECT_EQ(shape->sharedMesh(), g->WheelMeshColliderMesh);
        ASSERT_TRUE(car.WheelParticleEmitters[w]);
        EXPECT_FALSE(car.WheelParticleEmitters[w]->emission.enabled);
        EXPECT_TRUE(car.WheelParticleEmitters[w]->gameObject()->activeSelf());
    }
    ASSERT_TRUE(car.Seat);
    EXPECT_EQ(car.Seat->gameObject()->name, "20");
    ASSERT_TRUE(car.SeatWheel);
    EXPECT_EQ(car.SeatWheel->gameObject()->name, "SteeringWheel");
    ASSERT_TRUE(car.Engine);
    EXPECT_EQ(car.Engine->gameObject()->name, "21");

    // Block bounds centred on the root: cells x -1..1, y 0..1, z -1..2 move by (0, -0.5, -0.5).
    EXPECT_EQ(car.Seat->localPosition(), Vector3(0, 0.5f, -1.5f));
    EXPECT_EQ(At(1, 0, 2, 1)->Block->transform()->localPosition(), Vector3(1, -0.5f, 1.5f));
    ASSERT_TRUE(car.MaxXObj && car.MinXObj);
    EXPECT_EQ(car.MaxXObj->localPosition().x, 1);
    EXPECT_EQ(car.MinXObj->localPosition().x, -1);

    // The wheels' own hulls go away at the end of the frame; the copies never keep one.
    Engine::Step(0.02f);
    for (size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(car.Wheels[w]->gameObject()->GetComponent<MeshCollider>(), nullptr);
        EXPECT_EQ(car.WheelsVisible[w]->gameObject()->GetComponent<MeshCollider>(), nullptr);
    }
}

// With edit on, the car hangs under TheGrid at full size and its blocks keep their cell
// coordinates instead of being centred. The wheel lists stay empty, because wheels remain ordinary
// blocks here.
TEST_F(CarBuildingTest, EditBuildSitsOnTheGridWithTheTemplatesShown) {
    g->BuildFromSave(g->DefaultCarString, 0, true);
    auto& car = Car(0);
    EXPECT_EQ(car.Creation->parent(), g->TheGrid.get());
    EXPECT_EQ(car.Creation->localScale(), Vector3(1, 1, 1));
    EXPECT_EQ(car.BlockDictionary.Count(), 11);
    EXPECT_TRUE(car.Wheels.empty());
    const auto seat = At(0, 1, -1);
    ASSERT_TRUE(seat);
    EXPECT_TRUE(seat->Block->activeInHierarchy());
    EXPECT_EQ(seat->Block->layer, 11);
    EXPECT_EQ(seat->Block->transform()->localPosition(), Vector3(0, 1, -1));
    EXPECT_EQ(seat->Norm, Vector3(0, 0, 0));
    EXPECT_EQ(At(-1, 0, -1)->Norm, Vector3(270, 90, 0));
    EXPECT_EQ(g->LastBlockPosition, Vector3(0, 1, 1));
    EXPECT_EQ(car.Dimensions, Vector3(3, 2, 4));
    // Set-based pieces wear their tier.
    auto* r = At(0, 0, 0)->Block->GetComponent<MeshRenderer>();
    EXPECT_EQ(r->sharedMaterials()[0], g->Sets[0].Mats[0]);
    // The next block the editor places is numbered above every block of the car.
    EXPECT_EQ(g->CurrentBlockIndex, 13);
    // Keeping the car unchanged writes back the text it was built from.
    EXPECT_EQ(Game::DataDictionaryToString(car.BlockDictionary), g->DefaultCarString);
}

// Empty text is valid in the editor, where it gives a car without blocks and numbering that starts
// at 1, but not in the arena. Unusable text leads to a warning and an eleven-block car, the size
// of the default one, so the slot still holds something to work with.
TEST_F(CarBuildingTest, EmptyAndRefusedTexts) {
    g->BuildFromSave("", 0, true);
    EXPECT_EQ(Car(0).BlockDictionary.Count(), 0);
    EXPECT_EQ(g->CurrentBlockIndex, 1);
    EXPECT_EQ(Car(0).Dimensions, Vector3());

    struct Case {
        std::string text;
        bool edit;
        const char* log;
    };
    std::string many;
    // The separator goes before each record except the first, because a trailing one would be a
    // separate ground for refusal. The records share one cell, and a repeated cell alone is
    // accepted in another test, so it is their number that is tested here.
    for (int i = 0; i < 101; ++i) many += (i ? ",," : "") + std::string("0,0,0,0,0,0,0,0,1,-1,0");
    const Case cases[] = {
        {"", false, "lacks a seat"},                                   // nothing to drive
        {"0,0,0,0,0,0,0,0,1,-1,0", false, "lacks a seat"},
        {"0,0,0,0,0,0,0,0,1,-1,0,,", true, "refused"},
        {"garbage", false, "refused"},
        {many, false, "refused"},                                       // more bodies than any grid holds
        {"0,0,5000,0,0,0,0,0,1,-1,0", true, "refused"},                 // far outside the grid
    };
    for (const Case& c : cases) {
        LogCapture log;
        g->BuildFromSave(c.text, 0, c.edit);
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(Car(0).BlockDictionary.Count(), 11);
        EXPECT_TRUE(log.Contains(LogType::Warning, c.log));
    }
}

// The index is the ninth field. In the default car the nitro record has the highest, 12, so the
// next is 13; raising it to 40 must give 41, or a new block could share its index with an existing
// one.
TEST_F(CarBuildingTest, NextBlockIndexFollowsTheLargestInTheText) {
    g->BuildFromSave(DefaultWith("0,0,0,23,0,12,3,0", "0,0,0,23,0,40,3,0"), 0, true);
    EXPECT_EQ(g->CurrentBlockIndex, 41);
}

// Three records follow the default eleven and only one adds a block. The engine meets a taken
// cell, type 35 is not in the catalogue, and the plain block with piece 9 is built as piece 5,
// which makes 12.
TEST_F(CarBuildingTest, FirstBlockOnACellAndOnlyCatalogueBlocksAreBuilt) {
    const std::string extra = ",,0,0,0,0,0,0,21,3,20,-1,0,,0,2,0,0,0,0,35,0,21,-1,0,,0,3,0,0,0,0,0,9,22,-1,0";
    g->BuildFromSave(g->DefaultCarString + extra, 0, true);
    EXPECT_EQ(At(0, 0, 0)->Type, 0);  // the later engine on the same cell is not built
    EXPECT_EQ(At(0, 2, 0), nullptr);  // unknown type
    // Piece 9 of six is built as the reader reads it: the last piece.
    ASSERT_NE(At(0, 3, 0), nullptr);
    EXPECT_EQ(At(0, 3, 0)->Piece, 5);
    EXPECT_EQ(Car(0).BlockDictionary.Count(), 12);
    // The reader describes the same car.
    EXPECT_EQ(g->DataStringToDictionary(g->DefaultCarString + extra).Count(), 12);
    EXPECT_EQ((*g->DataStringToDictionary(g->DefaultCarString + extra).Find(Vec3(0, 0, 0)))->Type, 0);
}

TEST_F(CarBuildingTest, DecalColourComesFromThePaletteAndStaysInside) {
    for (auto [colour, used] : {std::pair{30, 30}, {500, 0}, {-2, 0}}) {
        // Rebuilding the empty car frees cell (0, 0, 0); otherwise the second decal would be
        // refused for landing on a taken cell.
        g->BuildFromSave("", 0, true);
        GameObject* decal = g->CreateBlock(26, 1, colour, Vec3(0, 0, 0), Vector3(), true, 0, 1, -1);
        ASSERT_NE(decal, nullptr);
        EXPECT_EQ(At(0, 0, 0)->Color, used);
        const Color p = NDraw::kColors[static_cast<size_t>(used)];
        // The material takes half of each channel and a fixed alpha, so white, colour 0, becomes
        // (0.5, 0.5, 0.5, 0.75).
        EXPECT_EQ(decal->GetComponent<MeshRenderer>()->material()->color(), Color(p.r / 2, p.g / 2, p.b / 2, 0.75f));
    }
}

TEST_F(CarBuildingTest, CreateBlockRefusals) {
    g->BuildFromSave("", 0, true);
    const int before = g->CurrentBlockIndex;
    EXPECT_EQ(g->CreateBlock(29, 0, 0, Vec3(0, 0, 0), Vector3(), true, 0, 1, -1), nullptr);
    EXPECT_EQ(g->CreateBlock(20, 1, 0, Vec3(0, 0, 0), Vector3(), true, 0, 1, -1), nullptr);
    EXPECT_EQ(g->CreateBlock(0, 0, 0, Vec3(0, 0, 0), Vector3(), true, 9, 1, -1), nullptr);
    // The refusals above left the cell free, so this call succeeds, and the next one is turned
    // down because it aims at the same cell.
    EXPECT_NE(g->CreateBlock(0, 0, 0, Vec3(0, 0, 0), Vector3(), true, 0, 1, -1), nullptr);
    EXPECT_EQ(g->CreateBlock(0, 1, 0, Vec3(0, 0, 0), Vector3(), true, 0, 2, -1), nullptr);
    // Each call counts, placed or not.
    EXPECT_EQ(g->CurrentBlockIndex, before + 5);
}

// BlockRotation turns a block so that its up axis follows the normal of the tapped face. The turn
// about that normal is still open, so forward becomes x for the top and bottom faces and y for the
// side faces, where y cannot be parallel to the normal.
TEST_F(CarBuildingTest, EditorRotationFromTheTappedFace) {
    struct Case {
        Vector3 normal, forward, up;
    };
    const Case cases[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const Quaternion q = Game::BlockRotation(c.normal);
        EXPECT_EQ(q * Vector3::forward(), c.forward);
        EXPECT_EQ(q * Vector3::up(), c.up);
    }
}

// Cells 0 and 2 along x span three, with the gap at 1 included. The decal at (2, 1, 0) would raise
// the height to 2 if it counted. The build uses edit mode, since the arena does not accept a car
// without a seat.
TEST_F(CarBuildingTest, DimensionsWithoutASeatKeepTheCentres) {
    g->BuildFromSave("0,0,0,0,0,0,0,0,1,-1,0,,2,0,0,0,0,0,0,0,2,-1,0,,2,1,0,0,0,0,26,0,3,-1,0", 0, true);
    // The marker value shows whether the call writes the centre, which it must not do with no seat
    // to measure from.
    Car(0).CenterFromSeat = Vector3(7, 7, 7);
    g->CalculateDimensions(0);
    EXPECT_EQ(Car(0).Dimensions, Vector3(3, 1, 1));  // the decal is not counted
    EXPECT_EQ(Car(0).CenterFromSeat, Vector3(7, 7, 7));
    // A detached block no longer counts.
    At(2, 0, 0)->Attached = false;
    g->CalculateDimensions(0);
    EXPECT_EQ(Car(0).Dimensions, Vector3(1, 1, 1));
}

TEST_F(CarBuildingTest, DestroyCreationClearsTheCar) {
    g->BuildFromSave(g->DefaultCarString, 2, false);
    // These references turn false once their object is gone, so they can still be tested after the
    // destruction.
    Ref<GameObject> root = Car(2).Creation->gameObject();
    Ref<GameObject> seat = Car(2).Seat->gameObject();
    g->DestroyCreation(2);
    EXPECT_TRUE(Car(2).BlockDictionary.Empty());
    EXPECT_TRUE(Car(2).BlockDictionaryObj.Empty());
    Engine::Step(0.02f);
    EXPECT_FALSE(root);
    EXPECT_FALSE(seat);
    g->DestroyCreation(7);  // a slot without a built car
    Game::CData[7] = nullptr;
    g->DestroyCreation(7);  // an empty slot
}

// The second build must replace the lists of the first and not append to them. Leftover entries
// would give eight wheels, four of them belonging to the car that was replaced.
TEST_F(CarBuildingTest, RebuildingForTheArenaStartsTheWheelListsAfresh) {
    g->BuildFromSave(g->DefaultCarString, 0, false);
    g->BuildFromSave(g->DefaultCarString, 0, false);
    EXPECT_EQ(Car(0).Wheels.size(), 4u);
    EXPECT_EQ(Car(0).WheelIsFront.size(), 4u);
    EXPECT_EQ(Car(0).WheelMeshColliders.size(), 4u);
    for (const auto& w : Car(0).Wheels) EXPECT_TRUE(w);
}

TEST_F(CarBuildingTest, DriverCharacterOfEachSlot) {
    g->CharacterPrefabs.assign(33, nullptr);
    Saver::Set("YourCharacter", 5);
    EXPECT_EQ(g->DriverCharacterIndex(0), 5);
    struct Case {
        int id, character;
    };
    // Ids 99, 199 and -99 give the same character, so neither the hundreds nor the sign matters in
    // these cases.
    for (const Case c : {Case{99, 8}, {0, 0}, {199, 8}, {-99, 8}, {50, 2}}) {
        Car(1).DatabaseID = c.id;
        EXPECT_EQ(g->DriverCharacterIndex(1), c.character) << c.id;
    }
}

TEST_F(CarBuildingTest, CatalogueMakesHiddenTemplatesAndPreviews) {
    ASSERT_TRUE(g->InventoryHolder);
    EXPECT_EQ(g->InventoryHolder->name, "Inv Holder");
    for (int t = 0; t < Game::TypeCount; ++t) {
        const auto& type = g->CraftTypes[static_cast<size_t>(t)];
        for (size_t p = 0; p < type.Pieces.size(); ++p) {
            const auto& piece = type.Pieces[p];
            SCOPED_TRACE(testing::Message() << Game::TypeName(t) << " " << p);
            ASSERT_TRUE(piece.Obj);
            ASSERT_TRUE(piece.Inv);
            EXPECT_FALSE(piece.Obj->activeSelf());
            EXPECT_FALSE(piece.Inv->activeSelf());
            EXPECT_EQ(piece.Obj->transform()->parent(), g->InventoryHolder->transform());
            EXPECT_EQ(piece.Inv->transform()->parent(), g->InventoryHolder->transform());
            EXPECT_EQ(piece.Inv->transform()->localPosition(), Vector3(0, -140, 100));
            ASSERT_EQ(piece.Inv->transform()->childCount(), 1);
            Transform* preview = piece.Inv->transform()->GetChild(0);
            EXPECT_NE(dynamic_cast<RectTransform*>(preview), nullptr);
            EXPECT_EQ(preview->gameObject()->layer, 30);
            for (Transform* c : preview->children()) EXPECT_EQ(c->gameObject()->layer, 30);
            // A preview is never something the editor's ray can hit.
            for (Collider* c : preview->gameObject()->GetComponentsInChildren<Collider>(true)) EXPECT_FALSE(c->enabled());
            // A piece's own offset replaces the type's and is not added to it: light piece 3 sits
            // at (0, 0.1, 0), not (0, 0.5, 0). A zero offset means the piece has none of its own.
            const Vector3 offset = piece.InvOffsetOffset != Vector3() ? piece.InvOffsetOffset : type.InvOffset;
            EXPECT_EQ(preview->localPosition(), offset);
            EXPECT_EQ(preview->localRotation(), Quaternion::Euler(type.InvRot));
            if (type.SetBased) {
                EXPECT_EQ(piece.Obj->GetComponent<MeshRenderer>()->sharedMaterials()[0], g->Sets[p].Mats[0]);
            }
        }
    }
    // Exhaust smoke in the small preview is scaled up to stay visible; the template keeps its own.
    const auto& exhaust = g->CraftTypes[static_cast<size_t>(Types::Exhaust)].Pieces[0];
    auto* smoke = exhaust.Obj->transform()->GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
    auto* previewSmoke =
        exhaust.Inv->transform()->GetChild(0)->GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
    EXPECT_FLOAT_EQ(previewSmoke->main.startSize.constantMax, smoke->main.startSize.constantMax * 32);
    EXPECT_FLOAT_EQ(previewSmoke->velocityOverLifetime.velocity.y, smoke->velocityOverLifetime.velocity.y * 32);
    // The decal preview is drawn as a faint shadow of the motif.
    auto* decal = g->CraftTypes[static_cast<size_t>(Types::Decal)].Pieces[0].Inv->transform()->GetChild(0)->gameObject();
    auto m = decal->GetComponent<MeshRenderer>()->material();
    EXPECT_EQ(m->shader(), g->AlphaBlendedShader);
    EXPECT_EQ(m->GetColor("_TintColor"), Color(0, 0, 0, 0.35f));
}

TEST_F(CarBuildingTest, EditorPlacementTurnsTheBlockOffTheTappedFace) {
    // The default car without its front plain block: the lamp goes on the front face inside the grid.
    g->BuildFromSave(DefaultWith("0,0,2,0,0,0,0,0,5,-1,0,,", ""), 0, true);
    const int index = g->CurrentBlockIndex;
    g->UnlockPiece(25, 2);  // the editor places only pieces the player owns
    // The false flag marks a placement by the editor, so the vector is the normal of the tapped
    // face, where a build from text passes Euler angles. Its length is slightly off one, and the
    // lamp must still point straight along z.
    GameObject* light = g->CreateBlock(25, 2, 0, Vec3(0, 0, 2), Vector3(0, 0, 1.00001f), false, 0, index, 4);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->tag, "NewBlock");
    EXPECT_EQ(light->transform()->up(), Vector3(0, 0, 1));  // the lamp looks out of the front face
    const auto block = At(0, 0, 2);
    EXPECT_EQ(block->BlockIndex, index);
    EXPECT_EQ(block->ConnectedBlockIndex, 4);
    EXPECT_EQ(Quaternion::Euler(block->Norm), light->transform()->localRotation());
    // The front wheels at z 2 hold the length at 4 although the block between them is gone.
    EXPECT_EQ(Car(0).Dimensions, Vector3(3, 2, 4));  // lights are not counted in the size
}
