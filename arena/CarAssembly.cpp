// Turning a built car into a physics vehicle for a match: a body per block, wheel colliders,
// the car's sound sources and blob shadows, and the joints that hold the blocks together.
#include <limits>
#include <string>

#include "arena/Coll.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "garage/Game.h"

using namespace engine;

namespace {

using Layers = CarModel::Layers;
constexpr float kShadowScale = 2.7f;

// The range test comes first because a type number may lie outside the table. Such a type counts
// as not stackable, so AssembleCar gives its block a single joint and AddJoint passes it over.
bool Stackable(const std::vector<CarModel::CraftType>& types, int type) {
    return type >= 0 && type < static_cast<int>(types.size()) && types[static_cast<size_t>(type)].Stackable;
}

// Looks at the first child only, so particles placed deeper or on a later child give nullptr.
// Callers have to allow for that result.
ParticleSystem* FirstChildParticles(Transform* t) {
    if (!t || t->childCount() == 0) return nullptr;
    return t->GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
}

}  // namespace

void Game::SetMatchCollisionMatrix() {
    // Car blocks, ragdolls, detached parts and the arena meet as listed; the carried layers
    // (flipped wheels, wheel collider mounts, seated drivers, previews) meet nothing, so a seated
    // driver's parts never push the seat. Other layers keep their defaults (crate triggers on 0
    // still meet the car blocks).
    const int matchLayers[] = {Layers::CarBlocks, Layers::Ragdoll, Layers::Wheels, Layers::Detached, Layers::Arena};
    // Each unordered pair is listed once. A pair of match layers that is missing here gets
    // switched off below: Layers::Wheels appears in no entry, so it ignores all five layers,
    // itself included.
    const std::pair<int, int> meet[] = {
        {Layers::CarBlocks, Layers::CarBlocks}, {Layers::CarBlocks, Layers::Arena},  {Layers::CarBlocks, Layers::Ragdoll},
        {Layers::CarBlocks, Layers::Detached},  {Layers::Ragdoll, Layers::Ragdoll},  {Layers::Ragdoll, Layers::Arena},
        {Layers::Ragdoll, Layers::Detached},    {Layers::Detached, Layers::Detached}, {Layers::Detached, Layers::Arena},
    };
    for (int a : matchLayers)
        for (int b : matchLayers) {
            bool collide = false;
            // Tests both orders, because the outer loops reach (a, b) and (b, a) while the table
            // holds one of them.
            for (const auto& [x, y] : meet)
                if ((x == a && y == b) || (x == b && y == a)) collide = true;
            Physics::IgnoreLayerCollision(a, b, !collide);
        }
    // Covers all 32 layer numbers, the carried layer itself included, so two objects on the same
    // carried layer pass through each other as well.
    for (int carried : {Layers::FlippingWheels, Layers::WheelMounts, Layers::Drivers, Layers::Previews})
        for (int other = 0; other < 32; ++other) Physics::IgnoreLayerCollision(carried, other, true);
}

// The order matters. Bodies come first, since joints look up the Rigidbody of other blocks and the
// wheel springs need the finished car.Mass. AddJoint runs last, spreading from the seat over
// bodies that all exist by then. Components are added without a check for earlier ones, so the
// block objects must be newly built.
void Game::AssembleCar(int Index) {
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return;
    ACreation& car = *CData[static_cast<size_t>(Index)];
    auto weightOf = [this](int type) {
        return type >= 0 && type < static_cast<int>(CraftTypes.size()) ? CraftTypes[static_cast<size_t>(type)].Weight
                                                                        : 0;
    };
    // An unknown type casts no shadow. The counting pass and the creating pass share this test, so
    // the reserved size fits the shadows made.
    auto noShadow = [this](int type) {
        return type < 0 || type >= static_cast<int>(CraftTypes.size()) || CraftTypes[static_cast<size_t>(type)].NoShadow;
    };

    // Bodies. A restart builds the car again from the same record, so the mass starts over.
    car.Mass = 0;
    int shadowCount = 0;
    for (const auto& [cell, block] : car.BlockDictionary) {
        GameObject* go = block->Block.get();
        if (!go) continue;
        // Weight units become physics mass here: a block of weight 20 gets 20 * 0.15 = 3.
        const float mass = static_cast<float>(weightOf(block->Type)) * 0.15f;
        Rigidbody* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        rb->SetMaxAngularVelocity(100);
        // Slot 0 gets group 1, slot 1 group 2, so no car ends up in group 0.
        rb->SetCollisionGroup(Index + 1);
        car.Mass += mass;
        // Half a block below the block's origin, as the car stands now.
        Transform* t = go->transform();
        // World down is turned into the block's own axes, so a block mounted sideways still has
        // its centre of mass towards the ground. At scale 1 the offset is 0.5. The x scale stands
        // for all three axes, which assumes uniformly scaled blocks.
        rb->SetCenterOfMass(t->InverseTransformDirection(Vector3::down()) * t->localScale().x * 0.5f);
        // Coll passes this block's contacts to Collided and its joint breaks to JointBroke.
        // ObjIndex defaults to 0, so without the assignment the hits would be booked to slot 0.
        Coll* coll = go->AddComponent<Coll>();
        coll->Gam = this;
        coll->ObjIndex = Index;
        if (!noShadow(block->Type)) ++shadowCount;
    }

    // Blob shadows.
    car.Shadows.clear();
    car.ShadowRenderers.clear();
    car.Shadows.reserve(static_cast<size_t>(shadowCount));
    car.ShadowRenderers.reserve(static_cast<size_t>(shadowCount));
    if (CreationShadowPrefab) {
        for (const auto& [cell, block] : car.BlockDictionary) {
            if (!block->Block || noShadow(block->Type)) continue;
            GameObject* shadow = Instantiate(CreationShadowPrefab.get());
            shadow->SetActive(true);
            shadow->transform()->SetParent(block->Block->transform(), false);
            shadow->transform()->SetLocalPosition(Vector3::zero());
            shadow->transform()->SetLocalScale(Vector3(kShadowScale, kShadowScale, kShadowScale));
            car.Shadows.push_back(shadow->transform());
            // Pushed even when no renderer is found, so ShadowRenderers[i] keeps belonging to
            // Shadows[i]. The true argument also finds renderers on inactive children.
            car.ShadowRenderers.push_back(shadow->GetComponentInChildren<Renderer>(true));
        }
    }

    // The wheels' mass counts a second time.
    const int wheelCount = static_cast<int>(car.Wheels.size());
    const float wheelMass = static_cast<float>(weightOf(static_cast<int>(Types::Wheel))) * 0.15f;
    // The body loop has already added the wheel blocks once. With a wheel weight of 20, four
    // wheels add another 4 * 3 = 12. This has to precede the suspension setup, which divides
    // car.Mass among the wheels.
    car.Mass += wheelMass * static_cast<float>(wheelCount);

    // Wheel colliders on each wheel's "WheelCollider" mount, one entry per wheel.
    car.WheelColliders.clear();
    // WheelColliders[w] must match WheelsVisible[w] and WheelIsFront[w]. That is why a wheel
    // without a mount gets a null entry instead of being left out.
    for (size_t w = 0; w < car.WheelsVisible.size(); ++w) {
        Transform* visible = car.WheelsVisible[w].get();
        // The mount is two levels above the visible wheel; a missing parent at either level gives
        // nullptr.
        Transform* mount = visible && visible->parent() ? visible->parent()->parent() : nullptr;
        if (!mount) {
            Log::Warning("Car " + std::to_string(Index) + ": wheel " + std::to_string(w) + " has no mount; it gets no wheel collider");
            car.WheelColliders.emplace_back(nullptr);
            continue;
        }
        // A wheel without an entry in WheelIsFront is treated as a rear wheel.
        const bool front = w < car.WheelIsFront.size() && car.WheelIsFront[w];
        WheelCollider* wc = mount->gameObject()->AddComponent<WheelCollider>();
        wc->SetRadius(WheelColliderRadius);
        JointSpring spring = wc->suspensionSpring();
        // The spring carries an equal share of the car: mass 200 on four wheels gives 200 / 4 *
        // 500 = 25000. Max guards the division, because car.Wheels can be empty while
        // WheelsVisible is not. The struct is a local copy, so it takes effect through
        // SetSuspensionSpring.
        spring.spring = car.Mass / static_cast<float>(Mathf::Max(1, wheelCount)) * 500;
        spring.damper = 400;
        wc->SetSuspensionSpring(spring);
        wc->SetWheelDampingRate(2);
        wc->SetMass(wheelMass);
        wc->SetForwardFriction({0.4f, 1, 0.8f, 0.5f, 4});
        wc->SetSidewaysFriction({front ? 0.3f : 0.2f, 2, 0.75f, front ? 1.5f : 1.8f, 1});
        // One bit per layer: the wheels find ground on the arena and on car blocks, but not on
        // ragdolls or detached parts.
        wc->SetLayerMask((1 << Layers::CarBlocks) | (1 << Layers::Arena));
        car.WheelColliders.emplace_back(wc);
    }

    // Sound sources, in their fixed order.
    if (car.Creation) {
        GameObject* holder = GameObject::Create("AudioHolder");
        holder->transform()->SetParent(car.Creation, false);
        car.AudioHolder = holder->transform();
        // A missing template yields nullptr, so users of these fields test them before playing, as
        // ProcessContactSlot does for crash and thud.
        auto source = [&](const Ref<GameObject>& tpl) -> AudioSource* {
            if (!tpl) return nullptr;
            GameObject* copy = Instantiate(tpl.get());
            copy->SetActive(true);
            copy->transform()->SetParent(holder->transform(), false);
            copy->transform()->SetLocalPosition(Vector3::zero());
            return copy->GetComponent<AudioSource>();
        };
        car.EngineAudioSource = source(EngineSourcePrefab);
        car.NitroAudioSource = source(NitroSourcePrefab);
        car.TireAudioSource = source(TireSourcePrefab);
        car.CrashAudioSource = source(CrashSourcePrefab);
        car.ThudAudioSource = source(ThudSourcePrefab);
        car.DeathAudioSource = source(DeathSourcePrefab);
    }

    // Parts with a job, and the one joint of every block that does not stack.
    bool haveSeat = false;
    Vec3 seatCell;
    // A second pass over the blocks, because a joint may point to a block that comes later in the
    // dictionary and its body must already exist.
    for (const auto& [cell, block] : car.BlockDictionary) {
        GameObject* go = block->Block.get();
        if (!go) continue;
        Transform* t = go->transform();
        switch (static_cast<Types>(block->Type)) {
            case Types::Exhaust:
                if (ParticleSystem* ps = FirstChildParticles(t)) ps->Play();
                break;
            case Types::Nitro:
                // Only stored here, whereas the exhaust starts at once. With several nitro blocks
                // the last one visited is kept.
                car.NitroParticleEmitter = FirstChildParticles(t);
                break;
            case Types::Seat:
                // A design with two seats drives from the first (the car's Seat).
                if (!haveSeat && (!car.Seat || car.Seat.get() == t)) {
                    haveSeat = true;
                    seatCell = cell;
                    car.SeatRigidbody = go->GetComponent<Rigidbody>();
                    if (auto* box = go->GetComponent<BoxCollider>()) {
                        // Makes the box two units tall and raises its centre by 0.5, so it spans y
                        // from -0.5 to 1.5: the bottom stays where a centred unit box has it.
                        box->SetSize(Vector3(1, 2, 1));
                        box->SetCenter(Vector3(0, 0.5f, 0));
                    }
                }
                break;
            default:
                break;
        }
        // Stackable blocks are joined to their neighbours by AddJoint instead.
        if (Stackable(CraftTypes, block->Type)) continue;
        Joint* joint = nullptr;
        if (block->Type == static_cast<int>(Types::Wheel)) {
            auto* hinge = go->AddComponent<HingeJoint>();
            hinge->SetAnchor(Vector3::zero());
            hinge->SetUseSpring(true);
            // Read, change, write back: s is a copy, and the spring's other values are kept.
            // DamageStep later moves targetPosition on the wheels of slot 0.
            JointSpring s = hinge->spring();
            s.spring = 10000;
            hinge->SetSpring(s);
            joint = hinge;
        } else {
            joint = go->AddComponent<FixedJoint>();
        }
        block->Joints.emplace_back(joint);
        // A block whose index names no block (or itself) keeps an empty joint: it lies loose.
        if (ABlockPtr to = ConnectedBlockOf(car.BlockDictionary, *block); to && to->Block) {
            joint->SetConnectedBody(to->Block->GetComponent<Rigidbody>());
            // Unbreakable for now; SetJointStrength replaces this with a finite force once
            // ReadyForPhys is set.
            joint->SetBreakForce(Mathf::Infinity);
        }
    }

    // Without a seat there is no starting cell, and AddJoint is not run for this car.
    if (haveSeat) AddJoint(Index, seatCell);
}

// During the one-second wait the new joints can settle at infinite break force. ReadyForPhys is
// one flag for the whole game: the first car to get here turns on SetJointStrength for all slots.
Routine Game::PrepareCar(int Index) {
    AssembleCar(Index);
    co_await WaitForSeconds(1);
    ReadyForPhys = true;
}

// A depth-first flood over touching stackable blocks. For a square A, B, D, C it joins A-B, B-D,
// D-C and C-A; back in A, the joint held by C is found and no second one is made. Recursion can go
// as deep as the number of connected blocks.
void Game::AddJoint(int Index, Vec3 Pos) {
    if (Index < 0 || Index >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(Index)]) return;
    ACreation& car = *CData[static_cast<size_t>(Index)];
    const ABlockPtr* here = car.BlockDictionary.Find(Pos);
    if (!here || (*here)->ParsedForJoint) return;
    const ABlockPtr block = *here;
    const std::vector<Vec3> directions = Directions.empty() ? AxisDirections() : Directions;
    for (const Vec3& d : directions) {
        const Vec3 n = Pos + d;
        const ABlockPtr* found = car.BlockDictionary.Find(n);
        if (!found) continue;
        const ABlockPtr other = *found;
        if (!Stackable(CraftTypes, block->Type) || !Stackable(CraftTypes, other->Type)) continue;
        Rigidbody* hereBody = block->Block ? block->Block->GetComponent<Rigidbody>() : nullptr;
        Rigidbody* otherBody = other->Block ? other->Block->GetComponent<Rigidbody>() : nullptr;
        bool joined = false;
        // The neighbour may have been visited first and hold the joint already. The connectedBody
        // test keeps an unconnected joint from matching when hereBody is null too.
        for (const auto& j : other->Joints)
            if (j && dynamic_cast<FixedJoint*>(j.get()) && j->connectedBody() && j->connectedBody() == hereBody)
                joined = true;
        if (!joined && block->Block) {
            auto* joint = block->Block->AddComponent<FixedJoint>();
            joint->SetConnectedBody(otherBody);
            joint->SetBreakForce(Mathf::Infinity);
            block->Joints.emplace_back(joint);
        }
        // Must be set before the recursion, or the neighbour would step straight back into this
        // block without end.
        block->ParsedForJoint = true;
        AddJoint(Index, n);
    }
}
