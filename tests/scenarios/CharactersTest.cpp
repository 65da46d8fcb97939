// Driver figures in the real game scene: faces from outside, default faces, the character screen
// and its bonus, the face editor's save and report, and a seated driver's hands and feet.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/Gran.h"
#include "garage/NDraw.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Needs a live GameHarness: the cast result is dereferenced at once, so the scene's game script
// must already be in place. Take it again after a new harness is made, since the old reference
// dies with the old game.
Game& TheGame() { return *dynamic_cast<Game*>(Menus::GameScript.get()); }

// Builds a face of 64 equal entries. The first is written before the loop, so commas stand only
// between entries: FaceOf(18) is "18,18,...,18" with 63 commas.
std::string FaceOf(int fill) {
    std::string s = std::to_string(fill);
    for (int i = 1; i < 64; ++i) s += "," + std::to_string(fill);
    return s;
}

// Gives null when the slot has no face object, no renderer, no material or a texture of another
// type, so tests assert on the result before they read pixels. The slot must be a valid index into
// CharParams.
std::shared_ptr<Texture2D> FaceTexture(int slot) {
    const Game& g = TheGame();
    GameObject* face = g.CharParams[static_cast<size_t>(slot)].Face.get();
    if (!face) return nullptr;
    auto* r = face->GetComponent<MeshRenderer>();
    return r && r->sharedMaterial() ? std::dynamic_pointer_cast<Texture2D>(r->sharedMaterial()->mainTexture()) : nullptr;
}

// Past the first launch's name entry, on the avatar screen.
void OnAvatarScreen(GameHarness& h) {
    h.Step();
    h.CloseFirstRun();
    // No button is pressed on this way in, so the main menu has to be hidden by hand before the
    // avatar menu is shown.
    Menus::Hid("MainMenu");
    Menus::Sho("AvatarMenu");
    h.Step();
}

// The pupil value of a default face (entry 34, row 4 column 2).
int Pupil(const std::string& face) { return std::stoi(text::Split(face, ',')[34]); }

}  // namespace

TEST(Characters, FacesFromOutsideAndDefaultFaces) {
    GameHarness h;
    Game& g = TheGame();
    // Eight characters make 0 to 7 the valid numbers. The tests below rely on this when they use
    // 8, -1 and 99 as bad ones.
    ASSERT_EQ(g.CharactersUnlocked(), 8);

    // A good face shows as painted; a damaged one gets a default face.
    g.GenerateCharacter(1, 2, FaceOf(18));
    ASSERT_TRUE(g.CharParams[1].Character);
    ASSERT_TRUE(g.TheHead);
    EXPECT_EQ(g.CharParams[1].Face->transform()->parent(), g.TheHead.get());
    ASSERT_NE(FaceTexture(1), nullptr);
    // Both sides go through Color32, so the colours are compared as bytes and not as floats that
    // may differ slightly.
    EXPECT_EQ(Color32(FaceTexture(1)->GetPixel(3, 3)), Color32(NDraw::kColors[18]));
    // Cutting three characters removes "18,", which leaves 63 well-formed entries. The other two
    // damaged faces keep 64 entries but start with "a" or with 144.
    const std::string sixtyThree = FaceOf(18).substr(3);
    for (const std::string& bad : {sixtyThree, "a" + FaceOf(18).substr(2), "144" + FaceOf(18).substr(2)}) {
        g.GenerateCharacter(1, 2, bad);
        EXPECT_TRUE(NDraw::FaceStringValid(g.LastFaceString));
        // The damaged faces hold 18 in their other entries, so a leading -1 shows that the whole
        // face was replaced. Such an entry leaves its pixel fully transparent, as the alpha check
        // below expects.
        EXPECT_EQ(text::Split(g.LastFaceString, ',')[0], "-1") << "a default face for " << bad.substr(0, 12);
        EXPECT_EQ(FaceTexture(1)->GetPixel(0, 0).a, 0.0f);
    }

    // A character number from a damaged save builds character 0.
    {
        // The capture lives only in this block, so the warning it finds comes from this one build.
        LogCapture log;
        g.GenerateCharacter(1, 99, FaceOf(18));
        EXPECT_TRUE(log.Contains(LogType::Warning, "no character 99"));
        ASSERT_TRUE(g.CharParams[1].Character);
        // rfind with position 0 is a "starts with" test, which leaves room for a suffix on the
        // object's name.
        EXPECT_EQ(g.CharParams[1].Character->name.rfind("Character0", 0), 0u);
    }
    // Building a slot again removes its old figure.
    Ref<GameObject> before = g.CharParams[1].Character;
    g.GenerateCharacter(1, 3, FaceOf(18));
    // The old figure is looked for only after a frame has run, so a removal carried out at the end
    // of the frame counts too.
    h.Step();
    EXPECT_FALSE(before);
    EXPECT_TRUE(g.CharParams[1].Character);

    // Default faces: seeds whose remainder leaves row 1 only, and one with the full range.
    for (int seed : {25, 26, 0, -7, 12})
        for (int n = 0; n < 20; ++n) EXPECT_EQ(Pupil(g.GenerateDefaultFace(seed)), 21) << "seed " << seed;
    bool sawOther = false;
    for (int n = 0; n < 200; ++n) {
        const int p = Pupil(g.GenerateDefaultFace(35));
        // The allowed values are 9 + 12 * row for rows 1 to 10: row 1 gives 21, row 2 gives 33 and
        // row 10 gives 129.
        EXPECT_EQ((p - 9) % 12, 0);
        EXPECT_GE(p, 21);
        EXPECT_LE(p, 129);
        sawOther |= p != 21;
    }
    // A generator stuck on 21 would pass the range checks above, so at least one of the 200 draws
    // must differ.
    EXPECT_TRUE(sawOther);
    const std::string face = g.GenerateDefaultFace(25);
    EXPECT_TRUE(NDraw::FaceStringValid(face));
    // Eleven times "-1," is 33 characters and "21," makes 36, so the first painted entry is number
    // 11, which is row 1, column 3.
    EXPECT_EQ(face.substr(0, 36), "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,21,");
}

TEST(Characters, BonusText) {
    GameHarness h;
    Game& g = TheGame();
    // The bonus is one percent for each character beyond the first: 8 characters give 7, 31 give
    // 30 and a single one gives 0.
    EXPECT_EQ(g.CharacterBonusText(), "+7%");
    EXPECT_FLOAT_EQ(g.CharacterBonus(), 0.07f);
    // This is a copy, not a reference: assign below overwrites the list, and the real templates
    // are put back from here at the end.
    const auto templates = g.CharacterPrefabs;
    g.CharacterPrefabs.assign(31, templates[0]);
    EXPECT_EQ(g.CharacterBonusText(), "+30%");
    g.CharacterPrefabs.assign(1, templates[0]);
    EXPECT_EQ(g.CharacterBonus(), 0.0f);
    EXPECT_EQ(g.CharacterBonusText(), "+0%");
    g.CharacterPrefabs = templates;
}

TEST(Characters, CharacterScreenPicksAndSpinsTheDriver) {
    GameHarness h;
    Game& g = TheGame();
    Saver::Set("SlotData0", g.DefaultCarString);
    OnAvatarScreen(h);
    ASSERT_TRUE(h.Press("AvatarSkin"));
    EXPECT_TRUE(h.IsShown("CharacterMenu"));
    ASSERT_TRUE(h.Press("CharacterButton3"));
    EXPECT_EQ(Saver::GetInt("YourCharacter"), 3);
    EXPECT_EQ(g.VisibleCharacter, 3);
    EXPECT_EQ(h.TextOf("CharacterRecoveryValue"), "+7%");
    EXPECT_FALSE(h.TextOf("CharacterName").empty());
    ASSERT_TRUE(g.CharParams[0].Character);
    EXPECT_EQ(g.CharParams[0].Character->layer, 5);
    EXPECT_EQ(g.CharParams[0].Character->transform()->parent(), g.CharacterMenu->transform());

    // The spin: 158 degrees, then 50 a second.
    g.ShowCharacter(3);
    // ShowCharacter has just restarted the turn, so one second later the angle is 158 + 50 = 208.
    // The tolerance of 1.5 degrees equals 0.03 seconds of turning.
    h.StepSeconds(1.0f);
    const float y = g.CharParams[0].Character->transform()->localEulerAngles().y;
    EXPECT_NEAR(y, 208, 1.5f);

    // A bad number changes nothing (it would be saved).
    g.ShowCharacter(8);
    g.ShowCharacter(-1);
    // 8 is the first number past the end and -1 the first below the range. The saved pick must
    // survive both.
    EXPECT_EQ(Saver::GetInt("YourCharacter"), 3);

    // The picked character drives the next test drive.
    ASSERT_TRUE(h.Press("CharacterBack"));
    g.TestDrive = true;
    g.TestDriveData = g.DefaultCarString;
    g.StartCoroutine(Menus::Menu->LoadGame(1));
    // In the menus CData has Game::CarSlots entries, so a size of 1 marks the loaded drive. The
    // tests run left to right, so no element is read before its list is known to hold it.
    ASSERT_TRUE(h.StepUntil(
        [&] { return Game::CData.size() == 1 && Game::CData[0] && !g.CharParams.empty() && g.CharParams[0].Character; },
        20));
    EXPECT_EQ(g.CharParams[0].Character->transform()->parent(), Game::CData[0]->Seat.get());
    EXPECT_EQ(g.CharParams[0].Character->name.rfind("Character3", 0), 0u) << g.CharParams[0].Character->name;
}

TEST(Characters, FaceEditorSavesShowsTheAvatarMenuAndReports) {
    for (bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "server up" : "server refusing");
        GameHarness h;
        Game& g = TheGame();
        // The saved face starts empty, so an 18 in entry 0 later on can only come from the stroke
        // made in the editor.
        Saver::Set("flag_Draw", FaceOf(-1));
        OnAvatarScreen(h);
        ASSERT_TRUE(h.Press("AvatarFace"));
        EXPECT_TRUE(h.IsShown("DrawMenu"));
        EXPECT_FALSE(h.IsShown("AvatarMenu"));
        ASSERT_TRUE(g.CharParams[0].Face);
        // The editor paints into the face the figure shows.
        auto* r = g.CharParams[0].Face->GetComponent<MeshRenderer>();
        // The same material object is expected, not an equal one: this is what makes a stroke in
        // the editor visible on the figure.
        EXPECT_EQ(g.nDraw->DrawPreviewMaterial, r->sharedMaterial());
        g.nDraw->DrawSetPixel(0, 18);
        g.nDraw->UpdatedDrawing();
        EXPECT_EQ(r->sharedMaterial()->mainTexture(), g.nDraw->curTex);
        // Refusing starts only now, after the game has booted and the face is painted, so it is
        // the report that meets it.
        if (!serverUp) h.server()->SetRefuse(true);
        const int before = h.server()->RequestCount("RacerReport.php");
        ASSERT_TRUE(h.Press("DrawDone"));
        EXPECT_TRUE(h.IsShown("AvatarMenu"));
        EXPECT_FALSE(h.IsShown("DrawMenu"));
        EXPECT_EQ(text::Split(Saver::Get("flag_Draw"), ',')[0], "18");
        if (serverUp) {
            EXPECT_TRUE(h.StepUntil([&] { return h.server()->RequestCount("RacerReport.php") == before + 1; }, 10));
            // The first wait ends as soon as one report is counted. The extra second would reveal
            // a second one.
            h.StepSeconds(1);
            EXPECT_EQ(h.server()->RequestCount("RacerReport.php"), before + 1);
        } else {
            // The report gets time to fail. The face was saved locally before that and must not be
            // rolled back.
            h.StepSeconds(2);
            h.server()->SetRefuse(false);
            EXPECT_EQ(text::Split(Saver::Get("flag_Draw"), ',')[0], "18");
        }
        // The character screen afterwards keeps its own face texture.
        g.ShowCharacter(0);
        ASSERT_NE(FaceTexture(0), nullptr);
        EXPECT_EQ(Color32(FaceTexture(0)->GetPixel(0, 0)), Color32(NDraw::kColors[18]));
        EXPECT_EQ(g.nDraw->DrawPreviewMaterial, g.CharParams[0].Face->GetComponent<MeshRenderer>()->sharedMaterial());
    }
}

TEST(Characters, SeatedDriverHoldsTheWheelAndSitsOnTheSeat) {
    GameHarness h;
    Game& g = TheGame();
    Game::CData[1] = std::make_shared<Game::ACreation>();
    // The face has to be in the slot before BuildFromSave, because that call also builds the
    // driver who wears it.
    Game::CData[1]->FaceData = FaceOf(30);
    g.BuildFromSave(g.DefaultCarString, 1, false);
    Game::ACreation& car = *Game::CData[1];
    ASSERT_TRUE(car.Seat);
    const Game::CharParam& p = g.CharParams[1];
    ASSERT_TRUE(p.Character && p.Anim && p.Body && p.UpperLegLeft && p.UpperLegRight);
    ASSERT_TRUE(car.GranScript);
    EXPECT_EQ(p.Character->transform()->parent(), car.Seat.get());
    // With the animator at speed 0 no clip moves the limbs, so the positions measured below come
    // from the placing of hands and feet.
    EXPECT_EQ(p.Anim->speed, 0.0f);
    EXPECT_EQ(p.Character->transform()->GetChild(0)->gameObject()->layer, 24);
    Gran& gran = *car.GranScript;
    h.Step(3);

    const float scale = car.Seat->lossyScale().x;
    // Distances are divided by the seat's scale, so the limits 0.02 and 0.05 are in seat units and
    // hold for a car of another size. Only x is read, which takes the scale to be uniform.
    auto near = [scale](Vector3 a, Vector3 b) { return (a - b).magnitude() / scale; };
    Transform* handL = p.Anim->GetBoneTransform(HumanBodyBones::LeftHand);
    Transform* handR = p.Anim->GetBoneTransform(HumanBodyBones::RightHand);
    Transform* footL = p.Anim->GetBoneTransform(HumanBodyBones::LeftFoot);
    Transform* footR = p.Anim->GetBoneTransform(HumanBodyBones::RightFoot);
    ASSERT_TRUE(handL && handR && footL && footR);
    EXPECT_LT(near(handL->position(), gran.HandleLeft->position()), 0.02f);
    EXPECT_LT(near(handR->position(), gran.HandleRight->position()), 0.02f);
    // The feet have fixed targets in the seat's own space: 0.25 to either side, 0.3 below and 0.7
    // in front of it.
    EXPECT_LT(near(footL->position(), car.Seat->TransformPoint(Vector3(-0.25f, -0.3f, 0.7f))), 0.02f);
    EXPECT_LT(near(footR->position(), car.Seat->TransformPoint(Vector3(0.25f, -0.3f, 0.7f))), 0.02f);

    // Thrown out: the hands and feet are no longer pulled to the car (physics takes the figure).
    gran.Dead = true;
    h.Step(2);
    EXPECT_GT(near(handL->position(), gran.HandleLeft->position()), 0.05f);
    EXPECT_GT(near(footL->position(), car.Seat->TransformPoint(Vector3(-0.25f, -0.3f, 0.7f))), 0.05f);
}
