// Driver figures: building and removing a slot's figure with its painted face, the character
// screen, the payout bonus of the characters, default faces, and the face editor's opening on
// the player's figure and its completion.
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/net/HttpRequest.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

constexpr int kLayerInterface = 5;
// Bone path below the figure's root. A character model whose hierarchy differs gets no face, since
// Find returns nothing for it.
constexpr const char* kHeadPath = "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/Head_jnt";

// Null when the face or its renderer is missing, so callers test the result before using it.
std::shared_ptr<Material> FaceMaterial(GameObject* face) {
    auto* r = face ? face->GetComponent<MeshRenderer>() : nullptr;
    return r ? r->material() : nullptr;
}

}  // namespace

// Looks up just the fields that are still empty, so screens can call it on every opening, and
// references that are already set are kept. A failed lookup leaves the field empty and is tried
// again next time.
void Game::ResolveCharacterParts() {
    auto find = [](Ref<GameObject>& field, const char* name) {
        if (!field) field = SceneObject(name);
    };
    find(FacePrefab, "FacePrefab");
    find(DrawPreviewRotatingObject, "DrawPreviewRotatingObject");
    find(CharacterMenu, "CharacterMenu");
    find(AvatarMenu, "AvatarMenu");
    if (!CharacterName) CharacterName = ui::TextOf("CharacterName");
    if (!CharacterRecoveryValue) CharacterRecoveryValue = ui::TextOf("CharacterRecoveryValue");
    if (!IdleController) IdleController = Resources::Load<AnimatorController>("Animations/Idle");
}

// Empties the slot, then builds the figure and hangs the face on its head bone. A failure on the
// way logs and returns, leaving the slot without a figure or with a figure that has no face, so
// users of CharParams must test both.
void Game::GenerateCharacter(int CharacterSlot, int CharacterIndex, std::string FaceString) {
    if (CharacterSlot < 0 || CharacterSlot >= CarSlots) {
        Log::Error("GenerateCharacter: no car slot " + std::to_string(CharacterSlot));
        return;
    }
    if (static_cast<int>(CharParams.size()) <= CharacterSlot) CharParams.resize(static_cast<size_t>(CharacterSlot) + 1);
    DestroyCharacter(CharacterSlot);
    // Taken after the resize, because growing the vector may move its elements and leave an
    // earlier reference dangling.
    CharParam& param = CharParams[static_cast<size_t>(CharacterSlot)];
    if (CharacterPrefabs.empty()) {
        Log::Error("GenerateCharacter: the scene has no character models; car slot " + std::to_string(CharacterSlot) +
                   " gets no driver");
        return;
    }
    // A bad index, such as one saved when there were more characters, falls back to character 0;
    // that model may be missing too, hence the second test below.
    if (CharacterIndex < 0 || CharacterIndex >= static_cast<int>(CharacterPrefabs.size()) ||
        !CharacterPrefabs[static_cast<size_t>(CharacterIndex)]) {
        Log::Warning("GenerateCharacter: no character " + std::to_string(CharacterIndex) + "; building character 0");
        CharacterIndex = 0;
    }
    GameObject* model = CharacterPrefabs[static_cast<size_t>(CharacterIndex)].get();
    if (!model) {
        Log::Error("GenerateCharacter: character 0 has no model; car slot " + std::to_string(CharacterSlot) +
                   " gets no driver");
        return;
    }
    GameObject* figure = Instantiate(model);
    figure->SetActive(true);
    param.Character = figure;
    param.Anim = figure->GetComponent<Animator>();
    if (param.Anim) param.Anim->applyRootMotion = false;

    // One field shared by all slots: it holds the head of the figure built last, whichever slot
    // that was for.
    TheHead = figure->transform()->Find(kHeadPath);
    RunningAnimationHash = Animator::StringToHash("Stepping");
    if (Transform* root = figure->transform()->Find("Root_jnt")) root->gameObject()->SetActive(true);

    if (!NDraw::FaceStringValid(FaceString)) FaceString = GenerateDefaultFace(Random::Range(0, 99));
    // Records the face after any replacement. ShowDraw loads this string into the editor, so
    // figure and editor start from the same drawing.
    LastFaceString = FaceString;
    if (!TheHead) {
        Log::Error("GenerateCharacter: character " + std::to_string(CharacterIndex) + " has no head bone; no face");
        return;
    }
    if (!FacePrefab) {
        Log::Error("GenerateCharacter: no face template (FacePrefab); the driver has no face");
        return;
    }
    GameObject* face = Instantiate(FacePrefab.get());
    face->SetActive(true);
    param.Face = face;
    Transform* ft = face->transform();
    // As a child of the head bone the face follows the animation. The scale, angles and position
    // that come next are relative to that bone, so parenting comes first.
    ft->SetParent(TheHead, false);
    ft->SetLocalScale(Vector3(0.7124f, 0.7124f, 0.0038f));
    ft->SetLocalEulerAngles(Vector3(180, 0, 90));
    ft->SetLocalPosition(Vector3(-0.35f, 0, 0.36f));
    if (auto mat = FaceMaterial(face)) mat->SetMainTexture(NDraw::DrawStrToTexture(FaceString));
}

// Leaves the slot itself in place with its handles cleared, so it can be called for an empty slot,
// and GenerateCharacter can refill it. A slot beyond the vector is ignored.
void Game::DestroyCharacter(int CharacterSlot) {
    if (CharacterSlot < 0 || CharacterSlot >= static_cast<int>(CharParams.size())) return;
    CharParam& param = CharParams[static_cast<size_t>(CharacterSlot)];
    if (param.Character) Destroy(param.Character.get());
    if (param.Face) {
        // The painted texture is taken off the material before the face is destroyed.
        if (auto* r = param.Face->GetComponent<MeshRenderer>())
            if (auto m = r->sharedMaterial()) m->SetMainTexture(nullptr);
        Destroy(param.Face.get());
    }
    param.Character = nullptr;
    param.Anim = nullptr;
    param.Face = nullptr;
}

// Puts slot 0's figure on an interface screen: interface layer, idle animation, under `holder`.
static GameObject* PlaceOnScreen(Game& game, Transform* holder, Vector3 pos, Vector3 euler, float scale) {
    // Needs GenerateCharacter to have filled slot 0; otherwise nothing is placed and null is
    // returned.
    if (game.CharParams.empty() || !game.CharParams[0].Character) return nullptr;
    GameObject* figure = game.CharParams[0].Character.get();
    figure->layer = kLayerInterface;
    Game::ChangeLayersRecursively(figure->transform(), kLayerInterface);
    if (game.CharParams[0].Anim && game.IdleController) game.CharParams[0].Anim->SetController(game.IdleController);
    Transform* t = figure->transform();
    if (holder) t->SetParent(holder, false);
    // Position, angles and scale are local, so they count from the holder when there is one.
    t->SetLocalPosition(pos);
    t->SetLocalEulerAngles(euler);
    t->SetLocalScale(Vector3(scale, scale, scale));
    return figure;
}

// Showing a character also chooses it: the index is saved as YourCharacter, which ShowDraw reads
// later. An index out of range returns before anything changes.
void Game::ShowCharacter(int Index) {
    if (Index < 0 || Index >= CharactersUnlocked()) {
        Log::Warning("ShowCharacter: no character " + std::to_string(Index));
        return;
    }
    ResolveCharacterParts();
    VisibleCharacter = Index;
    if (CharacterName) CharacterName->text = Loc::L("Character" + std::to_string(Index));

    // The figure is rebuilt on each call, so the placement and the editor's material below have to
    // be set again.
    GenerateCharacter(0, Index, Saver::Get("flag_Draw"));
    PlaceOnScreen(*this, CharacterMenu ? CharacterMenu->transform() : nullptr, Vector3(349, -271, -58.6f), Vector3::zero(),
                  129);
    // The editor paints into the material the face shows.
    if (nDraw && !CharParams.empty())
        if (auto mat = FaceMaterial(CharParams[0].Face.get())) nDraw->DrawPreviewMaterial = mat;

    if (CharacterRecoveryValue) CharacterRecoveryValue->text = CharacterBonusText();
    for (int n = 0; n < CharactersUnlocked(); ++n) ui::SetInteractable("CharacterButton" + std::to_string(n), true);
    Saver::SetInt("YourCharacter", Index);
    Saver::Save();
    // The old routine looks up the current figure every frame and would go on turning the new one;
    // without the stop, each call would add another 50 degrees per second.
    StopCoroutine("RotateCharacterModel");
    StartCoroutine("RotateCharacterModel");
}

// Every character model in the scene counts as unlocked.
int Game::CharactersUnlocked() const { return static_cast<int>(CharacterPrefabs.size()); }

// The first character adds nothing: with an amount of 0.05 and 5 characters the bonus is 0.05 * 4
// = 0.2.
float Game::CharacterBonus() const { return CharacterBonusAmount * static_cast<float>(CharactersUnlocked() - 1); }

// The same product times 100, so a bonus of 0.2 reads as +20%.
std::string Game::CharacterBonusText() const {
    const float percent = CharacterBonusAmount * static_cast<float>(CharactersUnlocked() - 1) * 100.0f;
    return "+" + text::FormatGeneral(static_cast<double>(percent), 7) + "%";
}

// Starts at a fixed angle of 158 degrees and ends by itself once the figure is gone or hidden. The
// figure is looked up again after each frame because it can be destroyed or replaced in between.
Routine Game::RotateCharacterModel() {
    auto figure = [this]() -> GameObject* {
        if (CharParams.empty() || !CharParams[0].Character) return nullptr;
        GameObject* go = CharParams[0].Character.get();
        return go->activeInHierarchy() ? go : nullptr;
    };
    if (GameObject* go = figure()) go->transform()->SetLocalEulerAngles(Vector3(0, 158, 0));
    while (GameObject* go = figure()) {
        go->transform()->Rotate(Vector3(0, Time::deltaTime * 50, 0), Space::Self);
        co_await NextFrame();
    }
}

std::string Game::GenerateDefaultFace() { return GenerateDefaultFace(Random::Range(0, 99)); }

// Puts one random grid cell in place of each X of the template. The seed just limits the row; the
// row itself is drawn at random, so the same seed can give different faces.
std::string Game::GenerateDefaultFace(int RandomSeed) {
    const int G = nDraw ? nDraw->ColorGridSize : 12;
    // The test on G avoids a division by zero when the editor reports an empty grid.
    const int rest = G > 0 ? RandomSeed % G : 0;
    // A remainder of 1 or less (0, negative numbers) leaves no range to draw from: row 1.
    const int k = rest <= 1 ? 1 : Random::Range(1, rest);
    // Cell number from column and row. With G 12 the column is floor(11 * 0.9) = 9; a seed of 29
    // leaves 5, so k is 1 to 4, and k = 3 gives 9 + 36 = 45. As k stays below G, the cell lies
    // inside the grid.
    const int pupil = static_cast<int>(std::floor(static_cast<float>(G - 1) * 0.9f)) + G * k;
    std::string face = DefaultFaceTemplate;
    const std::string x = std::to_string(pupil);
    // The search resumes behind the inserted number, so each X is replaced once.
    for (size_t at = face.find('X'); at != std::string::npos; at = face.find('X', at + x.size())) face.replace(at, 1, x);
    return face;
}

// Builds the figure first because the editor needs its face material and its LastFaceString.
// Without an editor the figure is still placed, but nothing opens.
void Game::ShowDraw() {
    ResolveCharacterParts();
    GenerateCharacter(0, Saver::GetInt("YourCharacter"), Saver::Get("flag_Draw"));
    PlaceOnScreen(*this, DrawPreviewRotatingObject ? DrawPreviewRotatingObject->transform() : nullptr,
                  Vector3(-0.084f, 0.049f, -0.892f), Vector3(-90, 90, 90), 0.735f);
    if (!nDraw) {
        Log::Error("ShowDraw: no face editor on the framework object");
        return;
    }
    if (!CharParams.empty())
        if (auto mat = FaceMaterial(CharParams[0].Face.get())) nDraw->DrawPreviewMaterial = mat;
    // The face the figure shows: a damaged saved face was replaced by a default one.
    nDraw->LoadDraw(LastFaceString);
    // The callback holds a bare pointer to this Game, which must therefore outlive the editing
    // session.
    nDraw->ShowDraw([this] { DrawCallback(); });
}

// Stores the face on the device before starting the upload, so the drawing is kept even if the
// request fails. With no editor the saved face is written back unchanged and sent.
void Game::DrawCallback() {
    const std::string face = nDraw ? nDraw->CurDrawString() : Saver::Get("flag_Draw");
    Saver::Set("flag_Draw", face);
    Saver::Save();
    Menus::Sho("AvatarMenu");
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("PlayerName", Menus::NEscapeURL(Menus::PlayerName));
    form.AddField("FaceData", face);
    // The form is moved into the request and must not be used afterwards. The upload runs as a
    // coroutine, so the menu does not wait for it.
    StartCoroutine(Menus::PostScript(Menus::GameScriptPath("RacerReport.php"), std::move(form)));
}
