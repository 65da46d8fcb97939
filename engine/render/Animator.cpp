/*
 * Turns controller and avatar JSON into assets and poses a figure's bones from them. Evaluate
 * drives the work: it binds if needed, advances the clock, samples one state or two during a fade,
 * lets handlers set goals, then bends the limbs and turns the head on top of the sampled pose.
 * Binding has to come before the first sample, because it records the hand, foot and head
 * rotations that later goals are measured against. The state pointers point into the held
 * controller, so replacing it resets them. Goals last for a single evaluation.
 */
#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// Indexed by HumanBodyBones and matched against the keys of avatar files, so the order must follow
// the enum exactly.
constexpr const char* kBoneNames[] = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",     "RightFoot",
    "Spine",        "Chest",         "Neck",          "Head",         "LeftShoulder",  "RightShoulder", "LeftUpperArm",
    "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",     "RightHand"};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(sizeof(kBoneNames) / sizeof(kBoneNames[0]) == static_cast<size_t>(HumanBodyBones::LastBone));

// Upper bounds for one file: states per controller, curves per state and keys per track. Anything
// larger is rejected as malformed.
constexpr size_t kMaxStates = 256;
constexpr size_t kMaxCurves = 512;
constexpr size_t kMaxKeys = 4096;
constexpr float kMaxLookTurn = 80;  // degrees the head turns at most

struct Limb {
    HumanBodyBones upper, lower, end;
};
// In the order of AvatarIKGoal.
constexpr Limb kLimbs[4] = {
    {HumanBodyBones::LeftUpperLeg, HumanBodyBones::LeftLowerLeg, HumanBodyBones::LeftFoot},
    {HumanBodyBones::RightUpperLeg, HumanBodyBones::RightLowerLeg, HumanBodyBones::RightFoot},
    {HumanBodyBones::LeftUpperArm, HumanBodyBones::LeftLowerArm, HumanBodyBones::LeftHand},
    {HumanBodyBones::RightUpperArm, HumanBodyBones::RightLowerArm, HumanBodyBones::RightHand},
};

// Appends [time, x, y, z] entries to out. On failure out may already hold some keys, so the caller
// has to discard the curve.
bool ReadKeys(const nlohmann::json& j, std::vector<AnimatorController::Key>& out, bool rotation) {
    if (!j.is_array() || j.size() > kMaxKeys) return false;
    for (auto& k : j) {
        if (!k.is_array() || k.size() != 4) return false;
        // Checked first because get<float>() throws on a value that is not a number.
        for (auto& n : k)
            if (!n.is_number()) return false;
        AnimatorController::Key key;
        key.time = k[0].get<float>();
        key.value = {k[1].get<float>(), k[2].get<float>(), k[3].get<float>()};
        // Converted once at load, so sampling can slerp quaternions directly.
        if (rotation) key.rotation = Quaternion::Euler(key.value);
        out.push_back(key);
    }
    // SampleKeys does a binary search and needs ascending times. The stable sort keeps keys of
    // equal time in file order.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.time < b.time; });
    return true;
}

// Segment of the keys around t and the blend within it.
template <class F>
void SampleKeys(const std::vector<AnimatorController::Key>& keys, float t, F&& apply) {
    if (keys.empty()) return;
    // Before the first key and after the last the end key is held, with no extrapolation.
    if (keys.size() == 1 || t <= keys.front().time) return apply(keys.front(), keys.front(), 0.0f);
    if (t >= keys.back().time) return apply(keys.back(), keys.back(), 0.0f);
    // The two returns above leave t between the first and last times, so the first key later than
    // t exists and has a predecessor. With keys at 0 and 2 and t = 0.5, the blend is 0.25.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const auto& k) { return v < k.time; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    float span = b.time - a.time;
    apply(a, b, span > 0 ? (t - a.time) / span : 0.0f);
}
}  // namespace

const char* HumanBodyBoneName(HumanBodyBones bone) {
    size_t i = static_cast<size_t>(bone);
    return i < static_cast<size_t>(HumanBodyBones::LastBone) ? kBoneNames[i] : "";
}

int Animator::StringToHash(const std::string& name) {
    // Unsigned arithmetic, so the multiplication wraps modulo 2^32 by definition. "a" gives
    // 0xE40C292C, which is negative once cast to int.
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

bool AnimatorStateInfo::IsName(const std::string& name) const { return Animator::StringToHash(name) == shortNameHash; }

// The first match wins if two states share a hash. The pointer goes into the states vector, so it
// holds only while the controller lives and that vector is unchanged.
const AnimatorController::State* AnimatorController::Find(int hash) const {
    for (auto& s : states)
        if (s.hash == hash) return &s;
    return nullptr;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const std::string& text, const std::string& where) {
    // With exceptions turned off a syntax error yields a discarded value, which fails the
    // is_object test below.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("states") || !j["states"].is_array() || j["states"].size() > kMaxStates) {
        Log::Error(where + ": animation controller is malformed");
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    for (auto& s : j["states"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
            Log::Error(where + ": state without a name");
            return nullptr;
        }
        State st;
        st.name = s["name"].get<std::string>();
        st.hash = Animator::StringToHash(st.name);
        // The floor keeps the length positive, since it is a divisor for normalized time and the
        // period of a loop.
        if (s.contains("length") && s["length"].is_number()) st.length = std::max(1e-3f, s["length"].get<float>());
        if (s.contains("loop") && s["loop"].is_boolean()) st.loop = s["loop"].get<bool>();
        if (s.contains("speed") && s["speed"].is_number()) st.speed = s["speed"].get<float>();
        // Curves are optional. A state without them still runs its clock but moves no bone.
        if (s.contains("curves")) {
            if (!s["curves"].is_array() || s["curves"].size() > kMaxCurves) {
                Log::Error(where + ": curves of state '" + st.name + "' are malformed");
                return nullptr;
            }
            for (auto& cv : s["curves"]) {
                Curve curve;
                if (!cv.is_object() || !cv.contains("path") || !cv["path"].is_string()) {
                    Log::Error(where + ": curve without a path in state '" + st.name + "'");
                    return nullptr;
                }
                curve.path = cv["path"].get<std::string>();
                if ((cv.contains("rotation") && !ReadKeys(cv["rotation"], curve.rotation, true)) ||
                    (cv.contains("position") && !ReadKeys(cv["position"], curve.position, false))) {
                    Log::Error(where + ": keys of '" + curve.path + "' in state '" + st.name + "' are malformed");
                    return nullptr;
                }
                st.curves.push_back(std::move(curve));
            }
        }
        c->states.push_back(std::move(st));
    }
    if (j.contains("default") && j["default"].is_string()) {
        // A default name that matches no state leaves index 0, the first state.
        int h = Animator::StringToHash(j["default"].get<std::string>());
        for (size_t i = 0; i < c->states.size(); ++i)
            if (c->states[i].hash == h) c->defaultState = static_cast<int>(i);
    }
    return c;
}

std::shared_ptr<AnimatorController> ResourceLoader<AnimatorController>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".json"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) return nullptr;
    auto c = AnimatorController::FromJson(text, *full);
    if (!c) return nullptr;
    c->name = std::filesystem::path(path).filename().string();
    // The path as requested, not the located file, is what fields write out and later load again.
    c->resourcePath = path;
    return c;
}

std::shared_ptr<Avatar> ResourceLoader<Avatar>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".json"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) return nullptr;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("bones") || !j["bones"].is_object()) {
        Log::Error(*full + ": avatar is malformed");
        return nullptr;
    }
    auto a = std::make_shared<Avatar>();
    for (auto& [key, value] : j["bones"].items()) {
        // An entry that is not a string is skipped and an unknown name only warns, so one bad
        // entry does not cost the whole avatar.
        if (!value.is_string()) continue;
        bool known = false;
        for (size_t i = 0; i < a->bonePaths.size(); ++i)
            if (key == kBoneNames[i]) {
                a->bonePaths[i] = value.get<std::string>();
                known = true;
            }
        if (!known) Log::Warning(*full + ": unknown body part '" + key + "'");
    }
    a->name = std::filesystem::path(path).filename().string();
    a->resourcePath = path;
    return a;
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    // Both pointers may refer to states of the controller just released, so they are cleared
    // before anything can read them.
    state_ = nullptr;
    fromState_ = nullptr;
    time_ = 0;
    bound_ = false;
    // An empty list is excluded first, because clamping to an upper bound of -1 would be invalid.
    if (controller_ && !controller_->states.empty())
        state_ = &controller_->states[static_cast<size_t>(std::clamp<int>(controller_->defaultState, 0,
                                                                           static_cast<int>(controller_->states.size()) - 1))];
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int stateHash, int /*layer*/, float normalizedTime) {
    const AnimatorController::State* s = controller_ ? controller_->Find(stateHash) : nullptr;
    if (!s) {
        Log::Warning("Animator on '" + (gameObject() ? gameObject()->name : std::string()) + "': no state " +
                     std::to_string(stateHash));
        return;
    }
    state_ = s;
    time_ = normalizedTime * s->length;
    fromState_ = nullptr;
}

void Animator::CrossFade(const std::string& stateName, float duration) {
    const AnimatorController::State* s = controller_ ? controller_->Find(StringToHash(stateName)) : nullptr;
    if (!s) {
        Log::Warning("Animator: no state '" + stateName + "'");
        return;
    }
    // With nothing to fade from, or no time to do it in, this is a plain cut. It also keeps a zero
    // duration out of the division in Evaluate.
    if (duration <= 0 || !state_) {
        Play(stateName);
        return;
    }
    // The old state keeps its own clock so that it goes on moving while it fades out.
    fromState_ = state_;
    fromTime_ = time_;
    state_ = s;
    time_ = 0;
    fadeDuration_ = duration;
    fadeElapsed_ = 0;
}

// During a fade this describes the state being entered. After 2.5 seconds of a 1 second state it
// reports 2.5 when looping and 1 when not.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
    AnimatorStateInfo info;
    if (!state_) return info;
    info.shortNameHash = state_->hash;
    info.length = state_->length;
    info.loop = state_->loop;
    info.normalizedTime = state_->length > 0 ? time_ / state_->length : 0;
    if (!state_->loop) info.normalizedTime = std::min(info.normalizedTime, 1.0f);
    return info;
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
    size_t i = static_cast<size_t>(bone);
    if (!avatar || i >= avatar->bonePaths.size() || avatar->bonePaths[i].empty()) return nullptr;
    // The path is searched on each call, not cached, so changes to the hierarchy are picked up.
    return transform()->Find(avatar->bonePaths[i]);
}

// The mask keeps the index within the four goals.
void Animator::SetIKPosition(AvatarIKGoal goal, Vector3 position) { goals_[static_cast<size_t>(goal) & 3].position = position; }
void Animator::SetIKRotation(AvatarIKGoal goal, Quaternion rotation) { goals_[static_cast<size_t>(goal) & 3].rotation = rotation; }
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    goals_[static_cast<size_t>(goal) & 3].positionWeight = Mathf::Clamp01(weight);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[static_cast<size_t>(goal) & 3].rotationWeight = Mathf::Clamp01(weight);
}
void Animator::SetLookAtPosition(Vector3 position) { lookAt_ = position; }
void Animator::SetLookAtWeight(float weight) { lookWeight_ = Mathf::Clamp01(weight); }

Transform* Animator::CurveTarget(const std::string& path) {
    auto it = curveTargets_.find(path);
    // An entry that no longer refers to a transform is searched again, which also covers a bone
    // that was not there the first time.
    if (it != curveTargets_.end() && it->second) return it->second.get();
    Transform* t = path.empty() ? transform() : transform()->Find(path);
    curveTargets_[path] = t;
    return t;
}

void Animator::Bind() {
    bound_ = true;
    curveTargets_.clear();
    // Rotations are stored relative to the figure, so the rest values stay valid when the whole
    // figure turns.
    Quaternion rootInv = Quaternion::Inverse(transform()->rotation());
    for (size_t g = 0; g < 4; ++g) {
        Transform* end = GetBoneTransform(kLimbs[g].end);
        goalRest_[g] = end ? rootInv * end->rotation() : Quaternion::identity();
    }
    Transform* head = GetBoneTransform(HumanBodyBones::Head);
    headRest_ = head ? rootInv * head->rotation() : Quaternion::identity();
}

void Animator::Sample(const AnimatorController::State& state, float time, float blend) {
    // Looping wraps, so 2.5 in a 1 second state samples at 0.5. Otherwise the time is held at the
    // nearer end.
    float t = state.loop ? Mathf::Repeat(time, state.length) : Mathf::Clamp(time, 0.0f, state.length);
    for (const auto& curve : state.curves) {
        Transform* bone = CurveTarget(curve.path);
        if (!bone) continue;
        SampleKeys(curve.rotation, t, [&](const auto& a, const auto& b, float f) {
            Quaternion q = Quaternion::Slerp(a.rotation, b.rotation, f);
            // Below full weight the new value is mixed into the pose already on the bone, which is
            // why Evaluate samples the outgoing state first. Bones without keys here are left as
            // they are.
            bone->SetLocalRotation(blend >= 1 ? q : Quaternion::Slerp(bone->localRotation(), q, blend));
        });
        SampleKeys(curve.position, t, [&](const auto& a, const auto& b, float f) {
            Vector3 p = Vector3::Lerp(a.value, b.value, f);
            bone->SetLocalPosition(blend >= 1 ? p : Vector3::Lerp(bone->localPosition(), p, blend));
        });
    }
}

// Two-bone solver: the upper bone is turned to place the middle joint, then the lower bone to
// bring the end to the target. A limb with a missing bone is skipped.
void Animator::SolveLimb(HumanBodyBones upperBone, HumanBodyBones lowerBone, HumanBodyBones endBone, const Goal& goal,
                         int goalIndex) {
    Transform* upper = GetBoneTransform(upperBone);
    Transform* lower = GetBoneTransform(lowerBone);
    Transform* end = GetBoneTransform(endBone);
    if (!upper || !lower || !end) return;
    if (goal.positionWeight > 0) {
        Vector3 a = upper->position(), b = lower->position(), c = end->position();
        float l1 = (b - a).magnitude(), l2 = (c - b).magnitude();
        if (l1 > 1e-5f && l2 > 1e-5f) {
            Vector3 target = Vector3::Lerp(c, goal.position, goal.positionWeight);
            Vector3 toTarget = target - a;
            // Limits the distance to what the two bones can span without folding flat or locking
            // straight. Lengths 3 and 4 allow 1.0001 to 6.9999, so a target 10 away is only
            // reached toward.
            float d = Mathf::Clamp(toTarget.magnitude(), std::fabs(l1 - l2) + 1e-4f, l1 + l2 - 1e-4f);
            Vector3 dir = toTarget.sqrMagnitude() > 1e-12f ? toTarget.normalized() : (c - a).normalized();
            // Keep the joint bending the way it bends now.
            Vector3 bend = (b - a) - Vector3::Project(b - a, dir);
            // A straight limb has no bend to keep, so a direction is taken from the figure's axes.
            // The second is for a limb lying along the first.
            if (bend.sqrMagnitude() < 1e-10f) bend = Vector3::Cross(dir, transform()->right());
            if (bend.sqrMagnitude() < 1e-10f) bend = Vector3::Cross(dir, transform()->forward());
            bend = bend.normalized();
            // Law of cosines for the angle at the upper joint. Lengths 3 and 4 at distance 5 give
            // cosine 0.6 and sine 0.8, putting the joint 1.8 along the target line and 2.4 out
            // along the bend.
            float cosA = Mathf::Clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f);
            float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
            Vector3 joint = a + (dir * cosA + bend * sinA) * l1;
            upper->SetRotation(Quaternion::FromToRotation(b - a, joint - a) * upper->rotation());
            // Read again because turning the upper bone has moved the bones below it.
            Vector3 b2 = lower->position(), c2 = end->position();
            Vector3 reach = a + dir * d;
            lower->SetRotation(Quaternion::FromToRotation(c2 - b2, reach - b2) * lower->rotation());
        }
    }
    if (goal.rotationWeight > 0) {
        // Applied after the position, since turning the limb carries the end bone along. A goal
        // equal to the figure's own rotation gives the end bone its rotation from binding.
        Quaternion want = goal.rotation * goalRest_[static_cast<size_t>(goalIndex)];
        end->SetRotation(Quaternion::Slerp(end->rotation(), want, goal.rotationWeight));
    }
}

void Animator::SolveLookAt() {
    Transform* head = GetBoneTransform(HumanBodyBones::Head);
    if (!head || lookWeight_ <= 0) return;
    // At rest the head looks along the figure's forward.
    Vector3 facing = head->rotation() * (Quaternion::Inverse(headRest_) * Vector3::forward());
    Vector3 want = lookAt_ - head->position();
    if (want.sqrMagnitude() < 1e-10f || facing.sqrMagnitude() < 1e-10f) return;
    Quaternion turn = Quaternion::FromToRotation(facing, want);
    float angle = Quaternion::Angle(Quaternion::identity(), turn);
    // Scales the turn down to the limit: 120 degrees gives 80 / 120, so full weight turns the head
    // 80 degrees and half weight 40.
    float limit = angle > kMaxLookTurn ? kMaxLookTurn / angle : 1.0f;
    head->SetRotation(Quaternion::Slerp(Quaternion::identity(), turn, lookWeight_ * limit) * head->rotation());
}

void Animator::Evaluate(float dt) {
    if (!bound_) Bind();
    if (state_) {
        time_ += dt * speed * state_->speed;
        if (fromState_ && fadeElapsed_ < fadeDuration_) {
            fromTime_ += dt * speed * fromState_->speed;
            // The fade runs on dt alone, while the clips also scale with both speeds. A 0.5 second
            // fade stepped by 0.25 has weights 0.5 and then 1, and the next call drops the old
            // state.
            fadeElapsed_ += dt;
            Sample(*fromState_, fromTime_, 1);
            Sample(*state_, time_, Mathf::Clamp01(fadeElapsed_ / fadeDuration_));
        } else {
            fromState_ = nullptr;
            Sample(*state_, time_, 1);
        }
    }
    if (gameObject()) {
        // Handlers run after sampling, so they see the animated pose, and before solving, so their
        // goals count in this same call. Destroyed and disabled components are passed over.
        for (auto& c : gameObject()->components()) {
            auto* handler = dynamic_cast<AnimatorIKHandler*>(c.get());
            if (!handler || c->IsDestroyed()) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
            handler->OnAnimatorIK(0);
        }
    }
    for (size_t g = 0; g < 4; ++g) SolveLimb(kLimbs[g].upper, kLimbs[g].lower, kLimbs[g].end, goals_[g], static_cast<int>(g));
    SolveLookAt();
    // Weights return to zero, so a handler has to set its goals again on each evaluation or the
    // limb goes back to plain animation.
    goals_ = {};
    lookWeight_ = 0;
}

void Animator::Update() { Evaluate(Time::deltaTime); }

void Animator::Fields(FieldIO& io) {
    // Works on a copy so that a read can be compared with the current value. Setting the same
    // controller again would restart its state.
    std::shared_ptr<AnimatorController> c = controller_;
    io("controller", c);
    if (io.reading() && c != controller_) SetController(c);
    std::shared_ptr<Avatar> a = avatar;
    io("avatar", a);
    if (io.reading() && a != avatar) {
        avatar = a;
        bound_ = false;
    }
    io("speed", speed);
    io("applyRootMotion", applyRootMotion);
}

BLOCKBOUT_COMPONENT(Animator);

}  // namespace engine
