/*
 * Connects keys and mouse to a slot machine and shows its result. Q and E call StartMachine and
 * StopWheel, and the outcome comes back later as a message, which the machine sends to the main
 * camera's object; this component therefore belongs on that camera, whose transform it also moves
 * around OrbitTarget.
 */
#include "modules/SlotMachineHost.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "modules/SlotMachine.h"

using namespace engine;

BLOCKBOUT_COMPONENT(SlotMachineHost);

SlotMachineHost::SlotMachineHost() {
    OnMessage("SlotMachineFinished", [this](const MsgArg& arg) {
        lastResult_ = arg.AsString();
        ++results_;
        // The handler is registered at construction but the text only exists after Start, hence
        // the check.
        if (resultText_) resultText_->text = Loc::L(lastResult_ == "-1" ? "SlotNoLuck" : "SlotJackpot");
    });
}

void SlotMachineHost::Fields(FieldIO& io) {
    io("Machine", Machine);
    io("OrbitTarget", OrbitTarget);
    io("OrbitDistance", OrbitDistance);
    io("OrbitSpeed", OrbitSpeed);
}

void SlotMachineHost::Start() {
    // No framework runs in this scene: the language table is read here (Settings chose it).
    if (Loc::LocalizationDictionary.empty()) Loc::LoadResource();
    // The result line, top right.
    GameObject* canvasObject = GameObject::Create("SlotResult");
    canvasObject->UseTransform<RectTransform>();
    canvasObject->AddComponent<Canvas>()->sortingOrder = 10;
    GameObject* line = GameObject::Create("SlotResultText");
    auto* rect = line->UseTransform<RectTransform>();
    rect->SetParent(canvasObject->transform(), false);
    rect->SetAnchors(Vector2(1, 1), Vector2(1, 1));
    rect->SetPivot(Vector2(1, 1));
    rect->SetAnchoredPosition(Vector2(-20, -20));
    rect->SetSizeDelta(Vector2(300, 40));
    auto* text = line->AddComponent<Text>();
    text->fontSize = 24;
    text->alignment = TextAnchor::UpperRight;
    resultText_ = text;
    PlaceCamera();
}

void SlotMachineHost::PlaceCamera() {
    const Quaternion turn = Quaternion::Euler(pitch_, yaw_, 0);
    // Steps back from the target along the view direction, so the target stays centred: with both
    // angles 0 and a distance of 5, the camera sits 5 units behind it on z.
    transform()->SetPosition(OrbitTarget + turn * Vector3(0, 0, -OrbitDistance));
    transform()->SetRotation(turn);
}

void SlotMachineHost::Update() {
    if (Machine) {
        // The machineRuns test avoids the warning StartMachine logs during a run. StopWheel needs
        // none, as it ignores calls while idle.
        if (Input::GetKeyDown(KeyCode::Q) && !Machine->machineRuns) Machine->StartMachine(false);
        if (Input::GetKeyDown(KeyCode::E)) Machine->StopWheel();
    }
    const Vector3 mouse = Input::mousePosition();
    if (Input::GetMouseButton(0)) {
        // The first frame of a press only records the position, so the view does not jump.
        if (dragging_) {
            yaw_ += (mouse.x - lastMouse_.x) * OrbitSpeed;
            // The limit keeps the camera from tipping over the top: from 55 degrees, a 50 pixel
            // drag down at speed 0.3 would reach 70 and is held at 60.
            pitch_ = Mathf::Clamp(pitch_ - (mouse.y - lastMouse_.y) * OrbitSpeed, -60.0f, 60.0f);
            PlaceCamera();
        }
        dragging_ = true;
    } else {
        dragging_ = false;
    }
    lastMouse_ = mouse;
}
