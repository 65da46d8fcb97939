/*
 * Runs the reels through flags shared between coroutines and LateUpdate. StartMachine launches
 * Luck, which times the three reels in order and clears one running flag after another; StopWheel
 * can clear the current one sooner. While a flag is set, LateUpdate keeps painting symbols on that
 * reel, so the texture left when it clears is the reel's result. Luck then compares the three
 * textures, reports the outcome and starts Jackpot or NoLuck. Awake has to find all the parts
 * first, or StartMachine refuses to run.
 */
#include "modules/SlotMachine.h"

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

BLOCKBOUT_COMPONENT(SlotMachineProgram);
BLOCKBOUT_COMPONENT(SlotSpeedFlow);
BLOCKBOUT_COMPONENT(SlotM_DemoGUI);

namespace {
void Show(const Ref<GameObject>& obj, bool shown) {
    if (obj) obj->SetActive(shown);
}
void PlaceAt(const Ref<GameObject>& obj, const Ref<GameObject>& place) {
    if (obj && place) obj->transform()->SetPosition(place->transform()->position());
}
// Lit when (time mod period) has passed `from`.
bool Blink(float period, float from) { return std::fmod(Time::time, period) >= from; }
}  // namespace

SlotMachineProgram::SlotMachineProgram() {
    // WinBoard is registered by name because Jackpot has to stop it from outside; the other
    // routines are started directly and run to their end.
    OnRoutine("WinBoard", [this]() { return WinBoard(); });
}

void SlotMachineProgram::Fields(FieldIO& io) {
    io("icons", icons);
    io("slotSpeed", slotSpeed);
    io("minSpinSeconds", minSpinSeconds);
    io("maxSpinSeconds", maxSpinSeconds);
    io("useBackBlendColor", useBackBlendColor);
    io("secFadeColor", secFadeColor);
    io("colorBlendSpeed", colorBlendSpeed);
    io("back_Col1", back_Col1);
    io("leverPullClip", leverPullClip);
    io("buttonPress1Clip", buttonPress1Clip);
    io("buttonPress2Clip", buttonPress2Clip);
    io("rollStopClip", rollStopClip);
    io("lose1Clip", lose1Clip);
    io("lose2Clip", lose2Clip);
    io("winClip", winClip);
    io("freeGameClip", freeGameClip);
}

void SlotMachineProgram::Awake() {
    // Pairs each part name with the member it fills, so the search and the check for missing parts
    // below use the same list.
    const std::pair<const char*, Ref<GameObject>*> parts[] = {
        {"roll_1", &r1},       {"roll_2", &r2},       {"roll_3", &r3},         {"speed_1", &speed1},
        {"speed_2", &speed2},  {"speed_3", &speed3},  {"button_1", &button1},  {"button_2", &button2},
        {"button_3", &button3}, {"nr_board", &nrBoard}, {"nr_1", &nr1},        {"nr_2", &nr2},
        {"nr_3", &nr3},        {"nr_4", &nr4},        {"flashLight", &fLight}, {"arrow_board", &arrowBoard},
        {"slotM_back", &backG}};
    for (Transform* child : transform()->children())
        for (auto& [name, field] : parts)
            if (child->gameObject()->name == name) *field = child->gameObject();

    // Starts true and is only ever lowered below, so one pass logs all the problems instead of
    // ending at the first.
    complete_ = true;
    for (auto& [name, field] : parts)
        if (!*field) {
            Log::Error(std::string("SlotMachineProgram: no part \"") + name + "\" below \"" + this->name() + "\"");
            complete_ = false;
        }
    auto ownMaterial = [this](const Ref<GameObject>& part, const char* what) -> std::shared_ptr<Material> {
        Renderer* r = part ? part->GetComponent<Renderer>() : nullptr;
        if (!r) {
            // A missing part was already logged by the loop above, so only a part without a
            // renderer is reported here.
            if (part) Log::Error(std::string("SlotMachineProgram: the ") + what + " has no renderer");
            complete_ = false;
            return nullptr;
        }
        return r->material();
    };
    mat1 = ownMaterial(r1, "reel \"roll_1\"");
    mat2 = ownMaterial(r2, "reel \"roll_2\"");
    mat3 = ownMaterial(r3, "reel \"roll_3\"");
    flashMat_ = ownMaterial(fLight, "flash light");
    backMat_ = ownMaterial(backG, "background");
    // Jackpot reads icons[0] to icons[2] without a check of its own and relies on this minimum.
    if (icons.size() < 3) {
        Log::Error("SlotMachineProgram: " + std::to_string(icons.size()) + " symbols; a run needs at least three");
        complete_ = false;
    }
    // A missing source does not make the machine incomplete; PlaySound then does nothing and the
    // run is silent.
    source_ = GetComponent<AudioSource>();

    index = 0;
    Show(nrBoard, false);
    SetFlashColour(Color(0, 0, 0, 1));
    Show(speed1, false);
    Show(speed2, false);
    Show(speed3, false);
}

void SlotMachineProgram::PlaySound(const std::shared_ptr<AudioClip>& clip) {
    // A missing clip returns before Stop, so the sound already playing carries on.
    if (!clip || !source_) return;
    source_->Stop();
    source_->clip = clip;
    source_->Play();
}

void SlotMachineProgram::SetFlashColour(Color c) {
    if (flashMat_) flashMat_->SetColor("_Color", c);
}

std::string SlotMachineProgram::SymbolName(const std::shared_ptr<Material>& m) {
    auto t = m ? m->mainTexture() : nullptr;
    return t ? t->name : std::string();
}

void SlotMachineProgram::StartMachine(bool Guarantee) {
    if (machineRuns) {
        Log::Warning("SlotMachineProgram: the lever was pulled during a run; ignored");
        return;
    }
    if (!complete_) {
        Log::Error("SlotMachineProgram: the machine is incomplete; it does not start");
        return;
    }
    GuaranteeWin = Guarantee;
    StartCoroutine(Luck());
    // Drawn once per run: LateUpdate shows this symbol in most frames, which is what makes three
    // equal reels likely.
    SlotChance = Random::Range(0, 3);
    if (auto* animator = GetComponent<Animator>()) {
        auto controller = animator->runtimeAnimatorController();
        if (controller && !controller->states.empty())
            animator->Play(controller->states[static_cast<size_t>(controller->defaultState)].name, -1, 0);
    }
}

// Each call ends one reel. Clearing its running flag freezes the symbol at once, while `stop`
// tells Luck to leave its wait and move on to the next reel.
void SlotMachineProgram::StopWheel() {
    if (!machineRuns) return;
    if (running1) {
        stop = true;
        running1 = false;
        Show(speed1, false);
        Show(button1, true);
        PlaySound(buttonPress1Clip);
    } else if (running2) {
        stop = true;
        running2 = false;
        Show(speed2, false);
        Show(button2, true);
        PlaySound(buttonPress2Clip);
    } else if (running3) {
        stop = true;
        running3 = false;
        Show(speed3, false);
        Show(button3, true);
        Show(nrBoard, false);
        PlaySound(buttonPress1Clip);
    }
}

Routine SlotMachineProgram::Luck() {
    // Has to be set before WinBoard starts, since that routine's loop ends as soon as no run is in
    // progress.
    machineRuns = true;
    PlaySound(leverPullClip);
    // After a quick restart the marker routine of the last run may still be in the middle of a
    // pass. It sees machineRuns set again and carries on, so a second one would fight it over the
    // board.
    if (!winBoardRuns) StartCoroutine("WinBoard");
    running1 = running2 = running3 = true;
    Show(speed1, true);
    Show(speed2, true);
    Show(speed3, true);
    Show(nrBoard, true);

    for (int reel = 1; reel <= 3; ++reel) {
        const float spin = Random::Range(minSpinSeconds, maxSpinSeconds);
        float counter = 0;
        if (stop) {
            co_await WaitForSeconds(0.4f);
        } else {
            // The reel spins for its random time or until StopWheel sets `stop`, checked once a
            // frame.
            while (counter < spin && !stop) {
                counter += Time::deltaTime;
                co_await NextFrame();
            }
        }
        // Cleared for each reel, so one press does not also cut the next reel short.
        stop = false;
        // After StopWheel these settings are already in place and repeating them changes nothing;
        // after a timeout this is where they are made.
        Show(reel == 1 ? speed1 : reel == 2 ? speed2 : speed3, false);
        Show(reel == 1 ? button1 : reel == 2 ? button2 : button3, true);
        (reel == 1 ? running1 : reel == 2 ? running2 : running3) = false;
        PlaySound(rollStopClip);
    }

    // The result is read from what the reels show, not from SlotChance, so the message always
    // agrees with the picture.
    const std::string symbol = SymbolName(mat1);
    const bool win = symbol == SymbolName(mat2) && symbol == SymbolName(mat3);
    Camera* camera = Camera::main();
    if (camera)
        camera->gameObject()->SendMessage("SlotMachineFinished", win ? symbol : std::string("-1"), true);
    else
        Log::Error("SlotMachineProgram: no main camera to tell the result");
    if (win)
        StartCoroutine(Jackpot());
    else
        StartCoroutine(NoLuck());
    Show(nrBoard, false);
    // Jackpot keeps flashing for 4.5 seconds on its own, but the lever is free again from here.
    machineRuns = false;
}

Routine SlotMachineProgram::Jackpot() {
    _jackPot = true;
    flashLightTurning = true;
    SetFlashColour(Color(1, 1, 1, 1));
    StopCoroutine("WinBoard");
    // The stopped routine never reaches its own reset of this flag. Left true, it would keep Luck
    // from starting the marker in later runs.
    winBoardRuns = false;
    PlaySound(winClip);
    const auto shown = mat1 ? mat1->mainTexture() : nullptr;
    // Moves the marker to the place belonging to the winning symbol. A symbol after the third has
    // no place, so the marker stays where the last pass left it.
    if (shown && shown == icons[0]) PlaceAt(nrBoard, nr2);
    else if (shown && shown == icons[1]) PlaceAt(nrBoard, nr4);
    else if (shown && shown == icons[2]) PlaceAt(nrBoard, nr1);
    co_await WaitForSeconds(4.5f);
    SetFlashColour(Color(0, 0, 0, 1));
    flashLightTurning = false;
    _jackPot = false;
}

Routine SlotMachineProgram::NoLuck() {
    // The clock picks the sound: at 7.4 seconds the remainder is 1.4, so lose2Clip plays. Without
    // both clips there is no sound.
    if (lose1Clip && lose2Clip) PlaySound(std::fmod(Time::time, 2.0f) < 1 ? lose1Clip : lose2Clip);
    co_await WaitForSeconds(0.3f);
}

Routine SlotMachineProgram::FreeGame() {
    // Gives way to a jackpot, which drives the same flash light.
    if (_jackPot) co_return;
    flashLightTurning = true;
    SetFlashColour(Color(1, 1, 1, 1));
    PlaySound(freeGameClip);
    co_await WaitForSeconds(2.5f);
    SetFlashColour(Color(0, 0, 0, 1));
    flashLightTurning = false;
}

// Steps the marker through four places, 0.3 seconds each. The conditions are tested only between
// passes, so a pass can outlast the run by up to 1.2 seconds; winBoardRuns tells Luck about that.
Routine SlotMachineProgram::WinBoard() {
    while (!_jackPot && machineRuns) {
        winBoardRuns = true;
        for (const Ref<GameObject>* place : {&nr4, &nr3, &nr2, &nr1}) {
            PlaceAt(nrBoard, *place);
            co_await WaitForSeconds(0.3f);
        }
        winBoardRuns = false;
    }
}

// Sets two target colours in turn, each held for 1.5 to 2.5 seconds, while LateUpdate fades
// towards them. With back_Col1 white, secFadeColor magenta and a draw of 0.5, the first target is
// (1, 0.5, 1).
Routine SlotMachineProgram::BackColorBlend() {
    colorCoroutine = true;
    back_Col2 = secFadeColor;
    backRefCol = Color::Lerp(back_Col1, back_Col2, Random::Range(0.0f, 1.0f));
    co_await WaitForSeconds(Random::Range(1.5f, 2.5f));
    back_Col2 = Color(1, 1, 1, 1);
    backRefCol = Color::Lerp(back_Col1, back_Col2, Random::Range(0.0f, 1.0f));
    co_await WaitForSeconds(Random::Range(1.5f, 2.5f));
    colorCoroutine = false;
}

void SlotMachineProgram::LateUpdate() {
    const float dt = Time::deltaTime;
    if (useBackBlendColor) {
        // The flag keeps this from starting a new routine every frame.
        if (!colorCoroutine) StartCoroutine(BackColorBlend());
        // Covers a share of the remaining gap each frame: at speed 1 and 60 frames per second, one
        // sixtieth.
        backMainCol = Color::Lerp(backMainCol, backRefCol, dt * colorBlendSpeed);
        if (backMat_) backMat_->SetColor(backMainCol);
    }

    // Reels stop in the order 1, 2, 3, so running3 lasts as long as any reel spins and the checks
    // for the others can nest inside it.
    if (running3 && icons.size() >= 3) {
        const float u = Random::Range(0.0f, 1.0f);
        const int n = static_cast<int>(icons.size());
        // A guaranteed win paints the first symbol in every frame, so the reels match whenever
        // they stop. Otherwise about three frames in four show SlotChance and the rest step
        // through the list: slotSpeed 12 with 5 symbols gives index 2, the next frame 3.
        if (GuaranteeWin) index = 0;
        else if (u > 0.25f) index = SlotChance;
        else index = static_cast<int>(std::trunc(std::fmod(dt + slotSpeed, static_cast<float>(n))));
        // A negative slotSpeed from the settings would give a negative remainder, which must not
        // index the list.
        index = std::clamp(index, 0, n - 1);
        const auto& icon = icons[static_cast<size_t>(index)];
        if (mat3) mat3->SetMainTexture(icon);
        slotSpeed += 1;
        // The periods 1.9, 1.7 and 1.6 differ, so the buttons drift out of step while their reels
        // spin.
        Show(button3, Blink(1.9f, 1));
        if (running2) {
            Show(button2, Blink(1.7f, 1));
            if (mat2) mat2->SetMainTexture(icon);
            if (running1) {
                Show(button1, Blink(1.6f, 1));
                if (mat1) mat1->SetMainTexture(icon);
            }
        }
        if (slotSpeed > 1000) slotSpeed = 100;
    }

    if (flashLightTurning) {
        // At 600 degrees per second, a 4.5 second jackpot makes seven and a half turns.
        if (fLight) fLight->transform()->Rotate(Vector3::up(), 600 * dt, Space::Self);
        if (_jackPot) {
            Show(nrBoard, std::fmod(Time::time, 2.0f) < 1);
            const bool lit = Blink(1.7f, 1);
            Show(button1, lit);
            Show(button2, lit);
            Show(button3, lit);
        }
    }

    Show(arrowBoard, std::fmod(Time::time, 2.0f) < 1 && !machineRuns);
}

void SlotSpeedFlow::Fields(FieldIO& io) {
    io("uvAnim", uvAnim);
    io("tex", tex);
}

void SlotSpeedFlow::OnEnable() {
    renderer_ = GetComponent<Renderer>();
    object_ = gameObject();
}

void SlotSpeedFlow::LateUpdate() {
    // A hidden strip keeps its offset and scrolls on from there when shown again.
    if (!object_ || !object_->activeInHierarchy() || !renderer_) return;
    uvCurrent = uvCurrent + uvAnim * Time::deltaTime;
    if (auto m = renderer_->sharedMaterial()) m->SetTextureOffset(tex, uvCurrent);
}

void SlotM_DemoGUI::Start() {
    GameObject* canvasObject = GameObject::Create("SlotHelp");
    canvasObject->UseTransform<RectTransform>();
    auto* canvas = canvasObject->AddComponent<Canvas>();
    canvas->sortingOrder = 10;
    GameObject* labelObject = GameObject::Create("SlotHelpLabel");
    auto* rect = labelObject->UseTransform<RectTransform>();
    rect->SetParent(canvasObject->transform(), false);
    // (20, 20) from the top left, 200 x 200.
    rect->SetAnchors(Vector2(0, 1), Vector2(0, 1));
    // With the pivot in the same corner as the anchor, the position below places the label's own
    // top left corner; y is negative because it counts upwards.
    rect->SetPivot(Vector2(0, 1));
    rect->SetAnchoredPosition(Vector2(20, -20));
    rect->SetSizeDelta(Vector2(200, 200));
    auto* text = labelObject->AddComponent<Text>();
    text->text = kHelp;
    text->fontSize = 14;
    text->color = Color(1, 1, 1, 1);
    label_ = text;
}
