// Break-up: which blocks still hang on the seat after joints go, blocks falling off and
// shrinking away, demolition with its smoke and kill credit, and the driver thrown out as a
// ragdoll that comes to rest and sinks into the floor.
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "framework/Loc.h"
#include "garage/Game.h"
#include "garage/Gran.h"

using namespace engine;

namespace {

using Layers = CarModel::Layers;

// Null covers both an index out of range and an empty slot. The result does not keep the car
// alive, so routines that wait also hold the shared pointer.
CarModel::ACreation* CarAt(int i) {
    if (i < 0 || i >= static_cast<int>(Game::CData.size())) return nullptr;
    return Game::CData[static_cast<size_t>(i)].get();
}

// Blocks are found by the instance id of their object, so anything that is not a block of this car
// gives null.
CarModel::ABlock* BlockOf(CarModel::ACreation& car, const Transform* t) {
    if (!t) return nullptr;
    const CarModel::ABlockPtr* b = car.BlockDictionaryObj.Find(t->gameObject()->GetInstanceID());
    return b ? b->get() : nullptr;
}

// Reads the flag left by the latest connection walk; it does not follow the joints itself. A
// destroyed or unknown part counts as not attached.
bool Attached(CarModel::ACreation& car, const Ref<Transform>& t) {
    const CarModel::ABlock* b = BlockOf(car, t.get());
    return b && b->Attached;
}

// The block object whose body a joint holds on to.
GameObject* ConnectedObject(const Joint& j) {
    Rigidbody* rb = j.connectedBody();
    return rb ? rb->gameObject() : nullptr;
}

// A joint goes at once for the physics (disabled) and at the end of the frame as an object, so a
// second physics step in the same frame never finds it holding.
bool Break(const Ref<Joint>& j) {
    // A joint that no longer holds gives false, so callers count only joints broken by this very
    // call.
    if (!Game::JointHolds(j.get())) return false;
    j->SetEnabled(false);
    Destroy(j.get());
    return true;
}

// Alpha is left alone because FightStep sets it every frame to show which control is pressed.
void Tint(const Ref<Image>& image) {
    if (!image) return;
    Color c = image->color;
    c.r = 1;
    c.g = 0;
    c.b = 0;
    image->color = c;
}

void StopFirstChildParticles(Transform* t) {
    if (!t || t->childCount() == 0) return;
    if (auto* ps = t->GetChild(0)->gameObject()->GetComponent<ParticleSystem>()) ps->Stop();
}

// Slot 0 is the player, who appears as a translated "You" in a fixed colour whatever colour the
// caller passes for opponents.
std::string FeedName(const CarModel::ACreation& car, int slot, const char* opponentColour) {
    return std::string("<color=#") + (slot == 0 ? "6283ff" : opponentColour) + ">" +
           (slot == 0 ? Loc::L("You") : car.Name) + "</color>";
}

}  // namespace

int Game::LastToucher(int i) const {
    ACreation* car = CarAt(i);
    if (!car) return -1;
    int best = -1;
    float latest = 0;
    // The contact list and the car list may differ in length, so both bound the loop.
    for (int j = 0; j < static_cast<int>(car->CollidedTimer.size()) && j < static_cast<int>(CData.size()); ++j) {
        if (j == i || !CData[static_cast<size_t>(j)]) continue;
        const float t = car->CollidedTimer[static_cast<size_t>(j)];
        if (best < 0 || t > latest) {
            best = j;
            latest = t;
        }
    }
    // A time of 0 stands for no contact, which matters in the first second of a match, when 0
    // would otherwise look recent.
    if (best < 0 || !(latest > 0) || MatchTime() - latest >= 1) return -1;
    return best;
}

// f and r are the front and rear wheels left. With one of each the base is 0.05 + 0.05 = 0.1, and
// with 4 of 8 cars in play that becomes 0.05. No wheels at all gives 0.8 before scaling, so fewer
// cars left means fewer retirements. A u above 0.95 rules retirement out in any case.
float Game::RetireChance(int f, int r, float u, int inPlay, int slots) {
    if (u > 0.95f) return 0;
    float chance = 0;
    if (f == 0 && r == 0) {
        chance = 0.8f;
    } else {
        chance = (f == 0 ? 0.25f : f == 1 ? 0.05f : 0.0f) + (r == 0 ? 0.1f : r == 1 ? 0.05f : 0.0f);
    }
    return chance * static_cast<float>(inPlay) / static_cast<float>(Mathf::Max(1, slots));
}

// To be called after joints have gone. It marks what still hangs on the seat, lets the rest fall,
// and demolishes the car once it has lost its engine or its last wheel.
void Game::CheckAttachedBlocks(int i) {
    ACreation* found = CarAt(i);
    if (!found || !found->Creation) return;
    ACreation& car = *found;
    // Holds the record for the whole call, because the routines and messages started below could
    // otherwise drop it.
    const ACreationPtr keep = CData[static_cast<size_t>(i)];

    // Each check starts from nothing: the seat alone counts as attached, and the walk adds
    // whatever it can reach.
    for (const auto& [cell, block] : car.BlockDictionary) {
        block->ScannedForAttachment = false;
        block->Attached = block->Type == static_cast<int>(Types::Seat);
    }
    IterateThroughBlocks(i, car.Seat.get());

    bool detached = false;
    for (const auto& [cell, block] : car.BlockDictionary) {
        // The Detached layer marks blocks already falling, so a later check does not start a
        // second fall for them.
        if (block->Attached || !block->Block || block->Block->layer == Layers::Detached) continue;
        StartCoroutine(DetachBlock(i, block->Block->transform()));
        detached = true;
    }

    bool wheelOn = false;
    for (const auto& w : car.Wheels) wheelOn = wheelOn || Attached(car, w);
    // Dead is set inside this branch, so a car is demolished once, however often the check runs.
    if (!car.Dead && (!wheelOn || !Attached(car, car.Engine))) {
        // Has to start before Dead is set: DeathPart leaves out the smoke for a car that is
        // already dead.
        StartCoroutine(DeathPart(i));
        car.Dead = true;
        const float now = Time::time;
        car.FinishTime = now;
        if (i != 0) {
            if (car.HealthBar) car.HealthBar->gameObject()->SetActive(false);
        } else {
            StartNamed("GameOverBegin");
        }
        // Counted after this car was marked dead, so 1 means a sole survivor.
        int standing = 0;
        for (const auto& c : CData)
            if (c && !c->Dead) ++standing;
        if (standing <= 1)
            for (int k = 0; k < static_cast<int>(CData.size()); ++k) {
                ACreation* c = CarAt(k);
                if (!c || c->Dead) continue;
                // The survivor finishes 0.01 seconds after the last demolished car, which keeps
                // its time strictly later. If it is the player, the game over starts here, unless
                // it is already under way.
                c->FinishTime = now + 0.01f;
                if (k == 0 && !IsGameOver) StartNamed("GameOverBegin");
            }
        // The whole car falls apart.
        for (const auto& [cell, block] : car.BlockDictionary) {
            // Blocks cut off in the first pass have their fall already; this pass takes those that
            // were still joined.
            if (!block->Attached) continue;
            block->Attached = false;
            if (block->Block && block->Block->layer != Layers::Detached)
                StartCoroutine(DetachBlock(i, block->Block->transform()));
        }
        // Without a contact in the last second nobody gets the kill and no feed line appears.
        const int killer = LastToucher(i);
        if (killer >= 0) {
            ACreation& k = *CData[static_cast<size_t>(killer)];
            k.StatKills += 1;
            const std::string line =
                Loc::L("Demolished", FeedName(k, killer, "5cea3c"), FeedName(car, i, "fc2f2f"));
            gameObject()->SendMessage("ItemFeed", line);
            // A counter still jumping from the previous demolition is stopped first, so two runs
            // do not animate one label.
            if (killer == 0 && HasHandler("InGameDemolitionsJump")) {
                StopCoroutine("InGameDemolitionsJump");
                StartCoroutine("InGameDemolitionsJump");
            }
        }
        if (HasHandler("InGameRemainingJump")) {
            StopCoroutine("InGameRemainingJump");
            StartCoroutine("InGameRemainingJump");
        }
        gameObject()->SendMessage("RefreshInGameRemaining");
        StartCoroutine(Ragdoll(i));
    }
    if (detached) CalculateDimensions(i);
}

// A depth-first walk over joints that still hold. A joint is stored with one of its two blocks, so
// both directions are searched: the block's own joints, then joints of other blocks that end here.
// If the seat holds a joint to B, and A holds one to the seat, the first search finds B and the
// second A.
void Game::IterateThroughBlocks(int i, Transform* trans) {
    ACreation* found = CarAt(i);
    if (!found || !trans) return;
    ACreation& car = *found;
    ABlock* here = BlockOf(car, trans);
    // The scanned mark ends the walk on loops, such as four blocks joined in a square, which would
    // otherwise recurse for ever.
    if (!here || here->ScannedForAttachment) return;
    here->ScannedForAttachment = true;

    std::vector<Transform*> next;
    auto list = [&](ABlock& b) {
        b.Attached = true;
        if (b.Block) next.push_back(b.Block->transform());
    };
    for (const auto& j : here->Joints) {
        if (!JointHolds(j.get())) continue;
        if (GameObject* to = ConnectedObject(*j))
            if (ABlock* b = BlockOf(car, to->transform())) list(*b);
    }
    // Every visited block searches the whole car, so the work grows with the square of the block
    // count: 50 blocks mean up to 2500 looks.
    for (const auto& [cell, block] : car.BlockDictionary) {
        for (const auto& j : block->Joints)
            if (JointHolds(j.get()) && ConnectedObject(*j) == trans->gameObject()) {
                list(*block);
                break;
            }
    }
    for (Transform* t : next) IterateThroughBlocks(i, t);
}

// Frees a block from both sides, since a neighbour's joint would hold it as firmly as its own.
// Returns true if at least one joint was broken now.
bool Game::BreakBlockJoints(int Index, GameObject* Obj) {
    ACreation* found = CarAt(Index);
    if (!found || !Obj) return false;
    ACreation& car = *found;
    bool any = false;
    // Break stands left of the "or" on purpose: the other way round, the first success would skip
    // the remaining joints.
    if (ABlock* own = BlockOf(car, Obj->transform()))
        for (const auto& j : own->Joints) any = Break(j) || any;
    for (const auto& [cell, block] : car.BlockDictionary)
        for (const auto& j : block->Joints)
            if (JointHolds(j.get()) && ConnectedObject(*j) == Obj) any = Break(j) || any;
    return any;
}

Routine Game::DetachBlock(int i, Transform* CreationChild) {
    ACreation* found = CarAt(i);
    if (!found || !CreationChild) co_return;
    // The routine lives for seconds, and the shared pointer keeps the car's record valid even if
    // its slot is given away meanwhile.
    const ACreationPtr keep = CData[static_cast<size_t>(i)];
    ACreation& car = *keep;
    ABlock* block = BlockOf(car, CreationChild);
    // The Ref turns empty when the object is destroyed, which the shrinking loop tests after every
    // wait.
    const Ref<Transform> self(CreationChild);
    GameObject* go = CreationChild->gameObject();
    go->layer = Layers::Detached;
    Rigidbody* rb = go->GetComponent<Rigidbody>();
    if (rb) rb->SetMass(0.5f);

    const int pusher = LastToucher(i);
    // A recent attacker drags the block along: if it moved at 10 along x in the last frame, the
    // block gains 5 along x and 2 upwards.
    if (pusher >= 0 && rb)
        rb->SetVelocity(rb->velocity() + CData[static_cast<size_t>(pusher)]->VelocityLastFrame * 0.5f + Vector3(0, 2, 0));

    // A part missing from the block dictionary gets type -1, falls into the default case and still
    // drops and shrinks.
    const int type = block ? block->Type : -1;
    switch (static_cast<Types>(type)) {
        case Types::Wheel: {
            int f = 0, r = 0;
            // One loop does two jobs: it turns off the fallen wheel's colliders and counts the
            // wheels still attached, front in f and rear in r.
            for (size_t w = 0; w < car.Wheels.size(); ++w) {
                if (car.Wheels[w].get() == CreationChild) {
                    if (w < car.WheelColliders.size() && car.WheelColliders[w]) car.WheelColliders[w]->SetEnabled(false);
                    if (w < car.WheelMeshColliders.size() && car.WheelMeshColliders[w])
                        car.WheelMeshColliders[w]->gameObject()->layer = Layers::Detached;
                }
                if (!Attached(car, car.Wheels[w])) continue;
                const bool front = w < car.WheelIsFront.size() && car.WheelIsFront[w];
                (front ? f : r) += 1;
            }
            if (i != 0) {
                // Drawn from the match's own random stream, which keeps seeded matches repeatable.
                // This first draw goes to RetireChance; the second, below, decides.
                const float u = MatchRandom.Range(0.0f, 1.0f);
                int inPlay = 0;
                for (const auto& c : CData)
                    if (c && !c->Dead && !c->Quit) ++inPlay;
                const float chance = RetireChance(f, r, u, inPlay, static_cast<int>(CData.size()));
                // Both draws are made whatever comes of them, so the match's stream stays in step.
                if (MatchRandom.Range(0.0f, 1.0f) < chance)
                    StartCoroutine(CarQuit(i, "QuitWheelLoss", f > 0 ? 1.0f : 0.5f));
            } else {
                // The player does not retire by chance. Without front wheels the steering zones
                // turn red, and without any wheels the pedals do too.
                if (f == 0) {
                    StartNamed("CheckIncap");
                    Tint(InGameLeftImage);
                    Tint(InGameRightImage);
                    if (r == 0) {
                        Tint(InGameGoImage);
                        Tint(InGameStopImage);
                    }
                }
            }
            break;
        }
        case Types::Light:
            if (CreationChild->childCount() > 0) CreationChild->GetChild(0)->gameObject()->SetActive(false);
            break;
        case Types::Exhaust:
            StopFirstChildParticles(CreationChild);
            break;
        case Types::Engine:
            // Exhausts may still sit on the car, but without an engine they stop smoking.
            for (const auto& [cell, b] : car.BlockDictionary)
                if (b->Type == static_cast<int>(Types::Exhaust) && b->Block) StopFirstChildParticles(b->Block->transform());
            if (i == 0) StartNamed("CheckIncap");
            break;
        case Types::Nitro:
            if (i == 0)
                if (GameObject* nitro = UIObject("InGameNitro")) nitro->SetActive(false);
            break;
        default:
            break;
    }

    // The joints go only now, after the type's own handling, and the centre of mass is worked out
    // again for the block by itself.
    BreakBlockJoints(i, go);
    if (rb) rb->ResetCenterOfMass();
    const float S = CreationChild->localScale().x;
    float p = 0;
    while (self && p < 1) {
        // Shrinks in a straight line from the starting scale to 0.05 over four seconds; from a
        // scale of 1 it is 0.525 halfway. The block is then switched off, not destroyed, so
        // references to it stay valid.
        const float sc = S + (0.05f - S) * p;
        self->SetLocalScale(Vector3(sc, sc, sc));
        co_await NextFrame();
        p += Time::deltaTime * 0.25f;
    }
    if (self) self->gameObject()->SetActive(false);
}

Routine Game::DeathPart(int ThisIndex) {
    ACreation* found = CarAt(ThisIndex);
    if (!found) co_return;
    const ACreationPtr keep = CData[static_cast<size_t>(ThisIndex)];
    if (AudioSource* death = keep->DeathAudioSource.get()) {
        death->volume = 0.4f;
        death->pitch = MatchRandom.Range(0.95f, 1.05f);
        death->Play();
    }
    // A car that quit, or was already dead, gets the sound but no smoke. This test is why
    // CheckAttachedBlocks starts the routine before setting Dead.
    if (keep->Quit || keep->Dead || !DeathParticles) co_return;
    GameObject* made = Instantiate(DeathParticles.get());
    if (FragmentsHolder) made->transform()->SetParent(FragmentsHolder->transform(), true);
    made->SetActive(true);
    const Ref<GameObject> smoke(made);
    // The smoke follows the seat for five seconds and ends sooner if the seat or the smoke itself
    // is gone.
    for (float s = 0; smoke && keep->Seat && s < 1; s += Time::deltaTime * 0.2f) {
        smoke->transform()->SetPosition(keep->Seat->position() + Vector3(0, 0.5f, 0));
        co_await NextFrame();
    }
    if (smoke) Destroy(smoke.get());
}

Routine Game::Ragdoll(int i) {
    ACreation* found = CarAt(i);
    if (!found || found->Ragdolled) co_return;
    const ACreationPtr keep = CData[static_cast<size_t>(i)];
    // Set before the early returns below, so a second call does nothing even when the car has no
    // figure.
    keep->Ragdolled = true;
    if (i >= static_cast<int>(CharParams.size())) co_return;
    const CharParam& figure = CharParams[static_cast<size_t>(i)];
    const Ref<GameObject> character = figure.Character;
    // A car without a driver figure has nobody to throw.
    if (!character) co_return;
    // Taken off the seat with its world pose kept, so that later movement and switching off of the
    // car's parts no longer affect the driver.
    character->transform()->SetParent(nullptr, true);
    // The figure's pose script lets go of the wheel and the seat.
    if (Gran* pose = keep->GranScript.get()) pose->Dead = true;
    // A running animation would overwrite the bone poses that physics is about to set.
    if (figure.Anim) figure.Anim->SetEnabled(false);

    if (keep->Seat) {
        GameObject* seat = keep->Seat->gameObject();
        // A full block would enclose the driver and push the body out violently. The box becomes a
        // slab from -0.5 to -0.25 in height, and a second one of the same thickness forms the
        // backrest.
        if (auto* box = seat->GetComponent<BoxCollider>()) {
            box->SetCenter(Vector3(0, -0.375f, 0));
            box->SetSize(Vector3(1, 0.25f, 1));
        }
        auto* back = seat->AddComponent<BoxCollider>();
        back->SetCenter(Vector3(0, 0, -0.375f));
        back->SetSize(Vector3(1, 1, 0.25f));
    }
    Transform* root = character->transform();
    // The bones move away from the figure's root, so each skin has to keep updating even when its
    // last known bounds are out of view.
    for (int c = 0; c < root->childCount(); ++c)
        if (auto* skin = root->GetChild(c)->gameObject()->GetComponent<SkinnedMeshRenderer>())
            skin->updateWhenOffscreen = true;
    for (const auto& rb : keep->RagdollRigidbodies) {
        if (!rb) continue;
        // Until now the bodies followed the figure; from here gravity and contacts move them.
        rb->SetKinematic(false);
        rb->gameObject()->layer = Layers::Ragdoll;
    }

    // The wait comes before the test for rest, because a driver may be nearly still at the start
    // or at the top of the flight.
    co_await WaitForSeconds(4);
    const float floorY = Arena ? Arena->position().y : 100.0f;
    while (!keep->RagdollRigidbodies.empty()) {
        // The front entry is the hips, as RagdollPaths lists them first; their speed stands for
        // the whole body's.
        const Ref<Rigidbody>& hips = keep->RagdollRigidbodies.front();
        if (!hips || hips->velocity().magnitude() <= 0.5f) break;
        // A driver thrown off the arena never comes to rest.
        if (hips->position().y < floorY - 5) break;
        co_await NextFrame();
    }

    // Bodies are frozen and their boxes switched off, so the figure can be lowered through the
    // floor without physics pushing back.
    for (const auto& rb : keep->RagdollRigidbodies) {
        if (!rb) continue;
        rb->SetKinematic(true);
        if (auto* box = rb->gameObject()->GetComponent<BoxCollider>()) box->SetEnabled(false);
    }
    // Sinks one unit a second until five below the floor, about five seconds from floor level. A
    // driver who fell off the arena is already lower and is switched off without sinking.
    const Ref<Transform> body = figure.Body ? figure.Body : Ref<Transform>(root);
    while (body && character && body->position().y > floorY - 5) {
        character->transform()->SetPosition(character->transform()->position() - Vector3(0, Time::deltaTime, 0));
        co_await NextFrame();
    }
    if (character) character->SetActive(false);
}

// The order matters: hips come first for Ragdoll, and each parent precedes its children, so that a
// child's joint finds a parent that already has its body.
const std::vector<std::string>& Game::RagdollPaths() {
    static const std::vector<std::string> paths = {
        "Root_jnt/Hips_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/Head_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/UpperArm_Left_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/UpperArm_Right_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/UpperArm_Left_jnt/LowerArm_Left_jnt",
        "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt/UpperArm_Right_jnt/LowerArm_Right_jnt",
        "Root_jnt/Hips_jnt/UpperLeg_Left_jnt",
        "Root_jnt/Hips_jnt/UpperLeg_Right_jnt",
        "Root_jnt/Hips_jnt/UpperLeg_Left_jnt/LowerLeg_Left_jnt",
        "Root_jnt/Hips_jnt/UpperLeg_Right_jnt/LowerLeg_Right_jnt",
    };
    return paths;
}

void Game::DuplicateRigidbodyPart(int Index, const std::string& Path) {
    ACreation* car = CarAt(Index);
    if (!car || Index >= static_cast<int>(CharParams.size()) || !RagdolPrefab) return;
    GameObject* character = CharParams[static_cast<size_t>(Index)].Character.get();
    if (!character) return;
    // The same path is looked up in the template and in the figure, so both need the same bone
    // names. A part missing from either is logged and skipped, and the other parts still get their
    // bodies.
    Transform* tpl = RagdolPrefab->transform()->Find(Path);
    Transform* part = character->transform()->Find(Path);
    if (!tpl || !part) {
        Log::Warning("Driver figure of car " + std::to_string(Index) + " has no part " + Path);
        return;
    }
    const bool heavy = Path == "Root_jnt/Hips_jnt/Body_jnt/Spine_jnt" || Path == "Root_jnt/Hips_jnt";
    auto* rb = part->gameObject()->AddComponent<Rigidbody>();
    // Hips and spine weigh 0.125, the other parts 0.0625.
    rb->SetMass((heavy ? 0.5f : 0.25f) * 0.25f);
    // The bodies stay kinematic through the fight, so the driver keeps the seated pose until
    // Ragdoll releases them.
    rb->SetKinematic(true);
    car->RagdollRigidbodies.emplace_back(rb);
    if (auto* box = tpl->gameObject()->GetComponent<BoxCollider>()) {
        auto* copy = part->gameObject()->AddComponent<BoxCollider>();
        copy->SetCenter(box->center());
        copy->SetSize(box->size());
    }
    if (auto* joint = tpl->gameObject()->GetComponent<CharacterJoint>()) {
        auto* copy = part->gameObject()->AddComponent<CharacterJoint>();
        if (Transform* parentPart = part->parent()) {
            // The parent part is the nearest ancestor that has a body (the spine skips the body bone).
            Transform* up = parentPart;
            while (up && !up->gameObject()->GetComponent<Rigidbody>()) up = up->parent();
            if (up) copy->SetConnectedBody(up->gameObject()->GetComponent<Rigidbody>());
        }
        copy->SetAxis(joint->axis());
        // Automatic anchoring is switched off first; left on, it would work out its own anchor in
        // place of the template's.
        copy->SetAutoConfigureConnectedAnchor(false);
        copy->SetConnectedAnchor(joint->connectedAnchor());
        copy->SetSwingAxis(joint->swingAxis());
        // Of each limit only the angle is taken from the template; the new joint keeps its own
        // values for the other fields.
        SoftJointLimit l = copy->lowTwistLimit();
        l.limit = joint->lowTwistLimit().limit;
        copy->SetLowTwistLimit(l);
        l = copy->highTwistLimit();
        l.limit = joint->highTwistLimit().limit;
        copy->SetHighTwistLimit(l);
        l = copy->swing1Limit();
        l.limit = joint->swing1Limit().limit;
        copy->SetSwing1Limit(l);
    }
}
