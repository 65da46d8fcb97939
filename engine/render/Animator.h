#pragma once
// Figure animation: an animator plays named states of a controller (key-framed bone rotations
// and positions, looping or not) on the bones of its figure, then lets components on the same
// object place hands and feet on targets and turn the head (OnAnimatorIK).
//
// Controller file (Resources::Load<AnimatorController>("Animations/Idle") reads
// Animations/Idle.json):
//   {"default": "Idle", "states": [{"name": "Idle", "length": 1, "loop": true, "speed": 1,
//     "curves": [{"path": "Root_jnt/Hips_jnt", "rotation": [[t, ex, ey, ez], ...],
//                 "position": [[t, x, y, z], ...]}]}]}
// Avatar file (Resources::Load<Avatar>("Avatars/Figure") reads Avatars/Figure.json): the bone
// of each body part as a path below the animator's object:
//   {"bones": {"Hips": "Root_jnt/Hips_jnt", "LeftHand": "Root_jnt/.../Hand_L_jnt", ...}}
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Asset.h"

namespace engine {

enum class HumanBodyBones {
    Hips,
    LeftUpperLeg,
    RightUpperLeg,
    LeftLowerLeg,
    RightLowerLeg,
    LeftFoot,
    RightFoot,
    Spine,
    Chest,
    Neck,
    Head,
    LeftShoulder,
    RightShoulder,
    LeftUpperArm,
    RightUpperArm,
    LeftLowerArm,
    RightLowerArm,
    LeftHand,
    RightHand,
    LastBone
};
const char* HumanBodyBoneName(HumanBodyBones bone);

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

class Avatar : public Asset {
public:
    std::array<std::string, static_cast<size_t>(HumanBodyBones::LastBone)> bonePaths;
};

class AnimatorController : public Asset {
public:
    struct Key {
        float time;
        Vector3 value;       // position, or euler degrees for rotations
        Quaternion rotation;  // rotations, from the euler angles
    };
    struct Curve {
        std::string path;
        std::vector<Key> rotation;
        std::vector<Key> position;
    };
    struct State {
        std::string name;
        int hash = 0;
        float length = 1;
        bool loop = true;
        float speed = 1;
        std::vector<Curve> curves;
    };
    std::vector<State> states;
    int defaultState = 0;

    const State* Find(int hash) const;
    // Builds a controller from file text; null (and a log line) when malformed.
    static std::shared_ptr<AnimatorController> FromJson(const std::string& text, const std::string& where);
};

template <>
struct ResourceLoader<AnimatorController> {
    static std::shared_ptr<AnimatorController> Load(const std::string& path);
};
template <>
struct ResourceLoader<Avatar> {
    static std::shared_ptr<Avatar> Load(const std::string& path);
};

struct AnimatorStateInfo {
    int shortNameHash = 0;
    float normalizedTime = 0;  // grows past 1 for looping states
    float length = 0;
    bool loop = false;
    bool IsName(const std::string& name) const;
};

// Components on the animator's object that place limbs implement this.
class AnimatorIKHandler {
public:
    virtual ~AnimatorIKHandler() = default;
    virtual void OnAnimatorIK(int layerIndex) = 0;
};

class Animator : public Behaviour {
public:
    static int StringToHash(const std::string& name);

    std::shared_ptr<AnimatorController> runtimeAnimatorController() const { return controller_; }
    // Starts the controller's default state.
    void SetController(std::shared_ptr<AnimatorController> controller);
    std::shared_ptr<Avatar> avatar;
    float speed = 1;
    bool applyRootMotion = false;

    // Unknown states log a warning and change nothing.
    void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
    void Play(int stateHash, int layer = -1, float normalizedTime = 0);
    // Blends from the current pose into the state over `duration` seconds.
    void CrossFade(const std::string& stateName, float duration);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;

    // The bone the avatar names for that body part; null when there is none.
    Transform* GetBoneTransform(HumanBodyBones bone);

    // Inverse kinematics; set inside OnAnimatorIK, cleared after every update.
    void SetIKPosition(AvatarIKGoal goal, Vector3 position);
    void SetIKRotation(AvatarIKGoal goal, Quaternion rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    void SetLookAtPosition(Vector3 position);
    void SetLookAtWeight(float weight);

    // Samples the state, runs OnAnimatorIK and applies the goals (Update does this).
    void Evaluate(float dt);

    void Update() override;
    void Fields(FieldIO& io) override;

private:
    struct Goal {
        Vector3 position;
        Quaternion rotation;
        float positionWeight = 0;
        float rotationWeight = 0;
    };
    struct Rest {
        Ref<Transform> bone;
        Vector3 localPosition;
        Quaternion localRotation;
    };
    void Bind();
    void Sample(const AnimatorController::State& state, float time, float blend);
    void SolveLimb(HumanBodyBones upper, HumanBodyBones lower, HumanBodyBones end, const Goal& goal, int goalIndex);
    void SolveLookAt();
    Transform* CurveTarget(const std::string& path);

    std::shared_ptr<AnimatorController> controller_;
    const AnimatorController::State* state_ = nullptr;
    float time_ = 0;
    const AnimatorController::State* fromState_ = nullptr;
    float fromTime_ = 0;
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    bool bound_ = false;
    std::vector<Rest> rest_;
    std::map<std::string, Ref<Transform>> curveTargets_;
    std::array<Quaternion, 4> goalRest_{};  // end bone relative to the figure at rest
    Quaternion headRest_;
    std::array<Goal, 4> goals_{};
    Vector3 lookAt_;
    float lookWeight_ = 0;
};

}  // namespace engine
