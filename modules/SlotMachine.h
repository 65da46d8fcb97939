#pragma once
// A three-reel slot machine shown as a 3D model. A host pulls the lever (`StartMachine`) and may
// stop the reels early (`StopWheel`); the result goes to the main camera's components as the
// message "SlotMachineFinished" (the winning symbol's texture name, or "-1").
//   SlotMachineProgram  the machine, on the model's root (with an audio source and an animator
//                       whose default state is the lever pull)
//   SlotSpeedFlow       the scrolling motion strip in front of a spinning reel
//   SlotM_DemoGUI       the help label naming the scene's keys
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class AudioClip;
class AudioSource;
class GameObject;
class Material;
class Renderer;
class Texture2D;
class Text;
}  // namespace engine

class SlotMachineProgram : public engine::Behaviour {
public:
    SlotMachineProgram();

    // Settings.
    std::vector<std::shared_ptr<engine::Texture2D>> icons;
    float slotSpeed = 12;
    float minSpinSeconds = 1.5f;
    float maxSpinSeconds = 4;
    bool useBackBlendColor = true;
    engine::Color secFadeColor{1, 0, 1, 1};
    float colorBlendSpeed = 1;
    engine::Color back_Col1{1, 1, 1, 1};
    std::shared_ptr<engine::AudioClip> leverPullClip, buttonPress1Clip, buttonPress2Clip, rollStopClip, lose1Clip,
        lose2Clip, winClip, freeGameClip;

    // Working state.
    bool machineRuns = false;
    bool running1 = false, running2 = false, running3 = false;
    bool stop = false;
    int index = 0;
    int SlotChance = 0;
    bool GuaranteeWin = false;
    bool _jackPot = false;
    bool flashLightTurning = false;
    bool winBoardRuns = false;
    bool colorCoroutine = false;
    engine::Color back_Col2;
    engine::Color backRefCol{0, 0, 0, 0};
    engine::Color backMainCol{0, 0, 0, 0};
    std::shared_ptr<engine::Material> mat1, mat2, mat3;

    // Parts of the model, found among the direct children by exact name.
    engine::Ref<engine::GameObject> r1, r2, r3, speed1, speed2, speed3, button1, button2, button3, nrBoard, nr1, nr2,
        nr3, nr4, fLight, arrowBoard, backG;

    void Awake() override;
    void LateUpdate() override;
    void Fields(engine::FieldIO& io) override;

    // Pulls the lever; refused (logged) while a run is in progress or the machine is incomplete.
    void StartMachine(bool Guarantee);
    // Stops the first reel still spinning; nothing while idle.
    void StopWheel();
    // Whether the parts, materials and symbols a run needs are all there.
    bool CanRun() const { return complete_; }

    engine::Routine Luck();
    engine::Routine Jackpot();
    engine::Routine NoLuck();
    engine::Routine FreeGame();
    engine::Routine WinBoard();
    engine::Routine BackColorBlend();

private:
    // Every sound of the machine plays on its one source: a new one replaces the one playing.
    void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
    void SetFlashColour(engine::Color c);
    static std::string SymbolName(const std::shared_ptr<engine::Material>& m);

    engine::Ref<engine::AudioSource> source_;
    std::shared_ptr<engine::Material> flashMat_, backMat_;
    bool complete_ = false;
};

class SlotSpeedFlow : public engine::Behaviour {
public:
    engine::Vector2 uvAnim{0, 10};
    std::string tex = "_MainTex";
    engine::Vector2 uvCurrent;

    void OnEnable() override;
    void LateUpdate() override;
    void Fields(engine::FieldIO& io) override;

private:
    engine::Ref<engine::Renderer> renderer_;
    engine::Ref<engine::GameObject> object_;
};

// Without an immediate-mode interface, the label is a canvas text of its own.
class SlotM_DemoGUI : public engine::Behaviour {
public:
    static inline const char* const kHelp =
        " - Press ' Q ' to Start \n - ' E ' to Stop \n - ' Mouse ' to orbit camera";

    void Start() override;
    engine::Text* label() const { return label_.get(); }

private:
    engine::Ref<engine::Text> label_;
};
