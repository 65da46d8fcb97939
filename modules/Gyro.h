#pragma once
// The look controller of the gun module, on the same camera object as `Guns` and `Menus`: either
// the device's gyroscope sets the view (with an optional left-thumb walk and turn), or dragging
// a finger on the left half of the screen turns it. `Guns::UpdateGun` calls `UpdateGyro` once a
// frame; the recoil kicks the view up in both modes.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class Menus;

class Gyro : public engine::Behaviour {
public:
    Gyro();

    // Configuration.
    float DefaultYRotation = 0;
    bool SwipeIsInverted = false;
    bool CameraKickback = true;
    bool AllowMovement = false;
    bool AllowTurning = false;

    Menus* Menu = nullptr;

    // Shared state.
    static inline engine::Quaternion RotFix{0, 0, 1, 0};
    static inline engine::Vector2 Rotation;
    static inline engine::Vector2 SwipeStart;
    static inline engine::Vector2 SwipePositionLastFrame;
    static inline float Movement = 0;
    static inline engine::Quaternion TargetRotation = engine::Quaternion::identity();
    static inline bool UseGyro = false;
    static inline bool HasGyro = false;  // the device's gyroscope was taken at creation
    static inline float TiltOffset = 24;
    static inline float SwipeSensitivity = 1;
    static inline bool InvertSwipe = false, AllowingMovement = false, AllowingTurning = false;

    void Awake() override;
    void Start() override;
    void OnApplicationFocus(bool focused) override;
    void Fields(engine::FieldIO& io) override;

    void UpdateGyro();
    static void ToggleGyro(bool ShouldUse);
    static void AdjustSwipeSensitivity(float Value);
    void ResetVariables();
    engine::Routine ReorientGyro();
};
