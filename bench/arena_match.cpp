// A whole match through the game, per 0.02 s step, against plain Bullet with the same bodies.
//
// The real game scene boots headless (development build: no versus screen, no countdown); eight
// copies of one 100-block design (a 5 x 5 x 4 brick with seat, engine, nitro and four wheels)
// are built, assembled and seated with their drivers by the game's own match set-up. One frame
// of 0.02 s runs one fixed step: the fixed update with the damage step, physics, the contact and
// break notices, then the frame's fight step (driving, the opponents' driver, camera, display).
// Nothing is rendered.
//
//   EngineResting   500 steps, no throttle: the cars stand on their wheels
//   EngineFighting  500 steps: throttle 1 into the centre, turning from 3 s; at 5 s four cars go
//                   to health 0 and one of them has its engine torn off, falls apart and throws
//                   its driver out as a ragdoll
//   RawResting,     the same start in a plain Bullet world built from a snapshot of the match's
//   RawFighting     bodies (shapes, masses, inertia, poses, velocities, joints and their frames,
//                   collision groups and layers, the drivers' ragdolls): per wheel one ray test
//                   and a spring-plus-friction impulse stand in for the wheel collider, no notices;
//                   the fighting run weakens the same four cars at 5 s and demolishes the cars the
//                   engine's run demolished (rams finish off more than the one) at the same steps
//
// Each engine case also reports its step in phases: fixed_ms (frame start and the fixed update
// with the damage step), physics_ms, notices_ms, fight_ms (the fight step and the rest of the
// frame), allocations per frame in the physics step with its notices (phys_allocs) and in the
// whole frame (allocs), and setup_ms, the processor time of the match's set-up from the load to
// its first ready step; both kinds report how far the seats went, to show the two worlds did alike.
//
// Inputs come from here, not from the opponents' driver: after every frame each car is given
// the throttle and steering of the case (the driver still runs, its choices are overridden), and
// nitro charges are taken away so that throttle 1 means the same for every car.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/brick_design.h"
#include "bench/count_allocations.h"
#include "bench/step_reporter.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"

using namespace engine;
using Clk = std::chrono::steady_clock;

namespace {

constexpr float kDt = 0.02f;
constexpr int kSteps = 500;      // 10 s
constexpr int kTurnStep = 150;   // 3 s
constexpr int kWreckStep = 250;  // 5 s
constexpr int kWeakCars[] = {1, 3, 5, 7};
constexpr int kWrecked = 5;
constexpr int kMatchSeed = 18;
// A detached block shrinks away in 4 s and is then switched off.
constexpr int kShrinkSteps = 200;

// How far the seats went over a run, averaged over the cars: down (negative: they sank) and
// across the floor, to show that both worlds did the same work.
struct SeatTravel {
    std::vector<btVector3> start;
    void Report(benchmark::State& state, const std::vector<btVector3>& end) const {
        double dy = 0, moved = 0;
        for (size_t i = 0; i < start.size() && i < end.size(); ++i) {
            const btVector3 d = end[i] - start[i];
            dy += d.y();
            moved += std::hypot(d.x(), d.z());
        }
        const double n = static_cast<double>(std::max<size_t>(1, start.size()));
        state.counters["seat_dy_m"] = dy / n;
        state.counters["seat_moved_m"] = moved / n;
    }
};

double Seconds(Clk::duration d) { return std::chrono::duration<double>(d).count(); }

Game* Controller() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

// ---- the match through the game

// Boots the game scene, saves the design in slot 0 and starts a debug match (seven opponents
// driving copies of slot 0); returns once every car is a physics car standing on the ring.
// Also gives the processor time the match's set-up took, from the load to the first ready step.
std::unique_ptr<GameHarness> StartMatch(Game*& g, std::string& error, double* setupMs = nullptr) {
    GameHarness::Options options;
    options.developmentBuild = true;
    options.startServer = false;
    auto h = std::make_unique<GameHarness>(options);
    g = Controller();
    if (!g) {
        error = "no game controller in the scene";
        return nullptr;
    }
    h->Step(5, kDt);
    h->CloseFirstRun();
    h->Step(2, kDt);
    Saver::Set("SlotData0", bench::BrickCreationString(true));
    g->SelectedSaveSlot = 0;
    g->DebugMatch = true;
    g->MatchSeed = kMatchSeed;
    g->MatchLength = 200;
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    const std::clock_t c0 = std::clock();
    g->StartCoroutine(Game::Menu->LoadGame(1));
    if (!h->StepUntil([&] { return g->IsDestruction && g->ReadyForPhys; }, 20, kDt)) {
        error = "the match did not start";
        return nullptr;
    }
    if (setupMs) *setupMs = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    if (Game::CData.size() != static_cast<size_t>(Game::CarSlots)) {
        error = "not eight cars";
        return nullptr;
    }
    for (size_t i = 0; i < Game::CData.size(); ++i) {
        const auto& car = Game::CData[i];
        if (!car || car->BlockDictionary.Count() != 100 || car->WheelColliders.size() != 4 || !car->SeatRigidbody) {
            error = "car " + std::to_string(i) + " is not the 100-block design";
            return nullptr;
        }
        if (i >= g->CharParams.size() || !g->CharParams[i].Character || car->RagdollRigidbodies.size() != 11) {
            error = "car " + std::to_string(i) + " has no driver figure with its ragdoll";
            return nullptr;
        }
        car->NitrosRemaining = 0;
    }
    return h;
}

// The case's inputs for every car, after the frame's own (the player's zones, the driver).
struct Inputs {
    bool fight = false;
    std::array<float, 8> steer{};

    static int Steering(int car, int step) { return step >= kTurnStep ? (car % 2 ? 1 : -1) : 0; }

    void Apply(Game& g, int step) {
        for (int i = 0; i < static_cast<int>(Game::CData.size()) && i < 8; ++i) {
            Game::ACreation& car = *Game::CData[static_cast<size_t>(i)];
            // The steering eases from where this run left it, not from the driver's choice.
            car.SteerAngle = steer[static_cast<size_t>(i)];
            g.CarSteering(i, fight ? Steering(i, step) : 0);
            steer[static_cast<size_t>(i)] = car.SteerAngle;
            g.CarAcceleration(i, fight ? 1 : 0);
        }
    }
};

// At 5 s: four cars lose their health, and one of them loses its engine as a hit tears it off.
void Wreck(Game& g) {
    for (int i : kWeakCars) g.TakeDamage(i, -1);
    Game::ACreation& car = *Game::CData[kWrecked];
    if (car.Engine) g.StartCoroutine(g.DetachBlock(kWrecked, car.Engine.get()));
    car.NeedToCheckAttachedBlocks = true;
}

// The steps at which the engine's fighting run demolished each car, for the raw run to do the
// same (the forced wreck alone when the raw case runs by itself).
std::map<int, int> gDemolishedAt = {{kWrecked, kWreckStep}};

// Time of the phases of the frame, from frame-loop hooks placed after the physics world's own.
struct Phases {
    double fixed = 0, physics = 0, notices = 0, total = 0;
    long long physicsAllocations = 0, allAllocations = 0;
    int steps = 0;
    Clk::time_point mark;
    long long allocationsAtFixed = 0;
    std::vector<int> hooks;

    void Install() {
        auto lap = [this](double& into) {
            const Clk::time_point t = Clk::now();
            into += Seconds(t - mark);
            mark = t;
        };
        hooks.push_back(Engine::AddPreStep([this, lap](float) {
            lap(fixed);
            allocationsAtFixed = bench::allocations.load();
        }));
        hooks.push_back(Engine::AddSimulate([this, lap](float) { lap(physics); }));
        hooks.push_back(Engine::AddPostStep([this, lap](float) {
            lap(notices);
            physicsAllocations += bench::allocations.load() - allocationsAtFixed;
            ++steps;
        }));
    }
    ~Phases() {
        for (int id : hooks) Engine::RemoveHook(id);
    }
};

void Report(benchmark::State& state, const Phases& p) {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0) return;
    auto ms = [&](double s) { return benchmark::Counter(s * 1000 / n); };
    // Frame start and the fixed update with the damage step.
    state.counters["fixed_ms"] = ms(p.fixed);
    state.counters["physics_ms"] = ms(p.physics);
    state.counters["notices_ms"] = ms(p.notices);
    // The fight step and everything else the frame runs after the fixed step.
    state.counters["fight_ms"] = ms(p.total - p.fixed - p.physics - p.notices);
    state.counters["steps/frame"] = benchmark::Counter(p.steps / n);
    // Allocations per frame: in the physics step with its notices, and in the whole frame.
    state.counters["phys_allocs"] = benchmark::Counter(static_cast<double>(p.physicsAllocations) / n);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(p.allAllocations) / n);
}

// The match for a case, or the case skipped with the reason.
std::unique_ptr<GameHarness> StartOrSkip(benchmark::State& state, Game*& g, double* setupMs = nullptr) {
    std::string error;
    auto h = StartMatch(g, error, setupMs);
    if (!h) state.SkipWithError(error.c_str());
    return h;
}

void EngineMatch(benchmark::State& state, bool fight) {
    Game* g = nullptr;
    double setupMs = 0;
    auto h = StartOrSkip(state, g, &setupMs);
    if (!h) return;
    int bodies = 0;
    for (detail::BodyState* b : detail::PhysicsWorld::Get().bodies()) bodies += b->inWorld ? 1 : 0;
    Inputs inputs;
    inputs.fight = fight;
    inputs.Apply(*g, 0);
    auto seats = [] {
        std::vector<btVector3> at;
        for (const auto& car : Game::CData) at.push_back(detail::ToBt(car->SeatRigidbody ? car->SeatRigidbody->position() : Vector3()));
        return at;
    };
    SeatTravel travel{seats()};
    Phases phases;
    phases.Install();
    int step = 0;
    std::map<int, int> demolished;
    for (auto _ : state) {
        if (fight && step == kWreckStep) Wreck(*g);
        const Clk::time_point t0 = Clk::now();
        phases.mark = t0;
        const long long allocationsBefore = bench::allocations.load();
        h->Step(1, kDt);
        phases.allAllocations += bench::allocations.load() - allocationsBefore;
        const double s = Seconds(Clk::now() - t0);
        phases.total += s;
        state.SetIterationTime(s);
        if (fight)
            for (int i = 0; i < static_cast<int>(Game::CData.size()); ++i)
                if (Game::CData[static_cast<size_t>(i)]->Dead && !demolished.count(i)) demolished[i] = step;
        inputs.Apply(*g, ++step);
    }
    if (fight) gDemolishedAt = demolished;
    Report(state, phases);
    travel.Report(state, seats());
    int dead = 0, detached = 0, thrown = 0;
    for (const auto& car : Game::CData) {
        dead += car->Dead ? 1 : 0;
        for (const auto& [cell, b] : car->BlockDictionary) detached += b->Attached ? 0 : 1;
        thrown += car->Ragdolled ? 1 : 0;
    }
    state.counters["bodies"] = bodies;
    state.counters["demolished"] = dead;
    state.counters["detached"] = detached;
    state.counters["drivers_thrown"] = thrown;
    state.counters["setup_ms"] = setupMs;
}

// ---- plain Bullet from a snapshot

// Broadphase filter of the raw world: the match's collision matrix over each object's layers,
// no pairs within one car, no pairs of two objects that nothing moves.
struct RawFilter : btOverlapFilterCallback {
    std::array<uint32_t, 32> matrix{};
    bool Meet(uint32_t a, uint32_t b) const {
        for (int l = 0; a; ++l, a >>= 1)
            if ((a & 1u) && (matrix[static_cast<size_t>(l)] & b)) return true;
        return false;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        if (a->getUserIndex2() != 0 && a->getUserIndex2() == b->getUserIndex2()) return false;
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
        return Meet(static_cast<uint32_t>(a->getUserIndex()), static_cast<uint32_t>(b->getUserIndex()));
    }
};

struct RawBody {
    std::unique_ptr<btRigidBody> rb;
    int car = -1;
    bool ragdoll = false;
    bool seat = false;
    float mass = 0;  // the dynamic mass, also of a body that starts kinematic
    btVector3 inertia{0, 0, 0};
    // A driver's part relative to the seat: kinematic parts stay where the snapshot found them
    // until their car throws them out.
    btTransform fromSeat = btTransform::getIdentity();
};

struct RawJoint {
    std::unique_ptr<btTypedConstraint> c;
    int car = -1;
    bool ragdoll = false;
};

struct RawWheel {
    btRigidBody* body = nullptr;
    int car = 0;
    bool front = false;
    btVector3 mount, down, fwd;  // in the body's frame
    float radius = 0, travel = 0, spring = 0, damper = 0, target = 0, grip = 1;
    // The car's mass over its wheels: the solver passes a wheel's push on to the whole car.
    float share = 1;
    uint32_t mask = ~0u;
    float torque = 0, rpmLimit = 0;
    bool on = true;
};

struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    RawFilter filter;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<RawBody> bodies;
    std::vector<RawJoint> joints;
    std::vector<RawWheel> wheels;
    std::array<int, 8> seatOf{};
    int step = 0;

    RawScene() { broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter); }
    ~RawScene() {
        for (auto& j : joints) world.removeConstraint(j.c.get());
        for (auto& b : bodies) world.removeRigidBody(b.rb.get());
        for (auto& s : statics) world.removeCollisionObject(s.get());
    }

    btCollisionShape* Clone(const btCollisionShape* s) {
        btCollisionShape* out = nullptr;
        switch (s->getShapeType()) {
            case BOX_SHAPE_PROXYTYPE: {
                auto* box = static_cast<const btBoxShape*>(s);
                auto* c = new btBoxShape(box->getHalfExtentsWithMargin());
                c->setMargin(box->getMargin());
                out = c;
                break;
            }
            case SPHERE_SHAPE_PROXYTYPE:
                out = new btSphereShape(static_cast<const btSphereShape*>(s)->getRadius());
                break;
            case CONVEX_HULL_SHAPE_PROXYTYPE: {
                auto* hull = static_cast<const btConvexHullShape*>(s);
                auto* c = new btConvexHullShape(&hull->getUnscaledPoints()[0].x(), hull->getNumPoints());
                c->setLocalScaling(hull->getLocalScaling());
                c->setMargin(hull->getMargin());
                c->recalcLocalAabb();
                out = c;
                break;
            }
            case COMPOUND_SHAPE_PROXYTYPE: {
                auto* compound = static_cast<const btCompoundShape*>(s);
                auto* c = new btCompoundShape();
                for (int k = 0; k < compound->getNumChildShapes(); ++k)
                    c->addChildShape(compound->getChildTransform(k), Clone(compound->getChildShape(k)));
                out = c;
                break;
            }
            default:
                out = new btEmptyShape();
                break;
        }
        shapes.emplace_back(out);
        return out;
    }

    void Add(RawBody& b, uint32_t layers, int group) {
        b.rb->setUserIndex(static_cast<int>(layers));
        b.rb->setUserIndex2(group);
        world.addRigidBody(b.rb.get());
    }

    void SetMass(RawBody& b, float mass) {
        const float k = b.mass > 0 ? mass / b.mass : 0;
        b.rb->setCollisionFlags(b.rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        b.rb->setMassProps(mass, b.inertia * k);
        b.rb->updateInertiaTensor();
        b.rb->forceActivationState(DISABLE_DEACTIVATION);
    }
};

int CarOf(Transform* t) {
    Transform* root = t->root();
    for (size_t i = 0; i < Game::CData.size(); ++i)
        if (Game::CData[i] && Game::CData[i]->Creation.get() == root) return static_cast<int>(i);
    return -1;
}

// Copies the match as the physics world holds it: every body, static shape and joint, and the
// wheels' mounts and settings.
std::unique_ptr<RawScene> Snapshot(Game& g) {
    auto raw = std::make_unique<RawScene>();
    detail::PhysicsWorld& pw = detail::PhysicsWorld::Get();
    btDiscreteDynamicsWorld* engineWorld = pw.world();
    if (!engineWorld) return nullptr;
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            if (detail::PhysicsWorld::LayersCollide(a, b)) raw->filter.matrix[static_cast<size_t>(a)] |= 1u << b;
    raw->world.setGravity(engineWorld->getGravity());
    raw->world.getSolverInfo() = engineWorld->getSolverInfo();

    // Static shapes: the arena floor and walls (crate triggers are left out).
    btCollisionObjectArray& objects = engineWorld->getCollisionObjectArray();
    for (int k = 0; k < objects.size(); ++k) {
        btCollisionObject* o = objects[k];
        auto* tag = static_cast<detail::ObjectTag*>(o->getUserPointer());
        if (!tag || tag->kind != detail::ObjectTag::Own) continue;
        auto* cs = static_cast<detail::ColliderState*>(tag->ptr);
        if (cs->trigger || cs->body) continue;
        auto s = std::make_unique<btCollisionObject>();
        s->setCollisionShape(raw->Clone(o->getCollisionShape()));
        s->setWorldTransform(o->getWorldTransform());
        s->setFriction(std::sqrt(cs->owner->material().dynamicFriction));
        s->setUserIndex(static_cast<int>(1u << (cs->ownLayer & 31)));
        raw->world.addCollisionObject(s.get());
        raw->statics.push_back(std::move(s));
    }

    std::map<const detail::BodyState*, size_t> index;
    std::vector<std::pair<uint32_t, int>> filters;
    for (detail::BodyState* b : pw.bodies()) {
        if (!b->inWorld) continue;
        const btRigidBody& src = *b->rb;
        RawBody body;
        Rigidbody* owner = b->owner;
        body.car = CarOf(owner->transform());
        if (body.car >= 0) {
            const Game::ACreation& car = *Game::CData[static_cast<size_t>(body.car)];
            for (const auto& r : car.RagdollRigidbodies) body.ragdoll = body.ragdoll || r.get() == owner;
            body.seat = car.SeatRigidbody.get() == owner;
        }
        btCollisionShape* shape = raw->Clone(src.getCollisionShape());
        body.mass = owner->mass();
        const btVector3 inv = src.getInvInertiaDiagLocal();
        for (int a = 0; a < 3; ++a) body.inertia[a] = inv[a] > 0 ? 1 / inv[a] : 0;
        if (b->kinematicInWorld) {
            btVector3 li;
            shape->calculateLocalInertia(body.mass, li);
            body.inertia = li;
        }
        const bool kinematic = b->kinematicInWorld;
        btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : body.mass, nullptr, shape,
                                                      kinematic ? btVector3(0, 0, 0) : body.inertia);
        info.m_friction = std::sqrt(0.6f);
        info.m_linearDamping = std::min(1.0f, owner->drag());
        info.m_angularDamping = std::min(1.0f, owner->angularDrag());
        body.rb = std::make_unique<btRigidBody>(info);
        body.rb->setWorldTransform(src.getWorldTransform());
        if (kinematic) body.rb->setCollisionFlags(body.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.rb->setLinearVelocity(src.getLinearVelocity());
        body.rb->setAngularVelocity(src.getAngularVelocity());
        body.rb->setSleepingThresholds(src.getLinearSleepingThreshold(), src.getAngularSleepingThreshold());
        body.rb->forceActivationState(src.getActivationState());
        body.rb->updateInertiaTensor();
        if (body.seat && body.car >= 0 && body.car < 8) raw->seatOf[static_cast<size_t>(body.car)] =
                                                            static_cast<int>(raw->bodies.size());
        index[b] = raw->bodies.size();
        filters.emplace_back(b->layerBits, b->group);
        raw->bodies.push_back(std::move(body));
    }
    for (size_t k = 0; k < raw->bodies.size(); ++k) {
        RawBody& b = raw->bodies[k];
        raw->Add(b, filters[k].first, filters[k].second);
        if (b.ragdoll && b.car >= 0 && b.car < 8)
            b.fromSeat = raw->bodies[static_cast<size_t>(raw->seatOf[static_cast<size_t>(b.car)])].rb->getWorldTransform().inverse() *
                         b.rb->getWorldTransform();
    }
    // Bodies without gravity keep it off.
    for (detail::BodyState* b : pw.bodies())
        if (auto it = index.find(b); it != index.end() && !b->owner->useGravity())
            raw->bodies[it->second].rb->setGravity(btVector3(0, 0, 0));

    // Joints: the engine's own constraint kinds, made on the raw bodies with the same frames.
    std::set<const detail::JointState*> seen;
    for (detail::BodyState* b : pw.bodies())
        for (detail::JointState* js : b->joints) {
            if (!seen.insert(js).second || !js->constraint || js->broken || !js->own || !js->connected) continue;
            if (!js->owner->isActiveAndEnabled()) continue;
            auto own = index.find(js->own), conn = index.find(js->connected);
            if (own == index.end() || conn == index.end()) continue;
            auto* c6 = static_cast<btGeneric6DofSpring2Constraint*>(js->constraint.get());
            RawJoint j;
            j.c = js->owner->Build(*raw->bodies[conn->second].rb, *raw->bodies[own->second].rb, c6->getFrameOffsetA(),
                                   c6->getFrameOffsetB());
            if (!j.c) continue;
            const float limit = js->owner->breakForce();
            if (std::isfinite(limit)) j.c->setBreakingImpulseThreshold(limit * kDt);
            j.car = raw->bodies[own->second].car;
            j.ragdoll = raw->bodies[own->second].ragdoll;
            raw->world.addConstraint(j.c.get(), !js->owner->enableCollision());
            raw->joints.push_back(std::move(j));
        }

    // Wheels: where each is mounted on its block's body, and what drives it.
    for (size_t i = 0; i < Game::CData.size(); ++i) {
        const Game::ACreation& car = *Game::CData[i];
        for (size_t w = 0; w < car.WheelColliders.size(); ++w) {
            WheelCollider* wc = car.WheelColliders[w].get();
            Rigidbody* rb = wc ? wc->gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
            auto it = rb ? index.find(rb->state()) : index.end();
            if (it == index.end()) continue;
            RawWheel rw;
            rw.body = raw->bodies[it->second].rb.get();
            rw.car = static_cast<int>(i);
            rw.front = w < car.WheelIsFront.size() && car.WheelIsFront[w];
            const btTransform inv = rw.body->getWorldTransform().inverse();
            Transform* t = wc->transform();
            rw.mount = inv * detail::ToBt(t->TransformPoint(wc->center()));
            rw.down = inv.getBasis() * detail::ToBt(-t->up());
            rw.fwd = inv.getBasis() * detail::ToBt(t->forward());
            const Vector3 ls = t->lossyScale();
            const float scale = std::max({std::fabs(ls.x), std::fabs(ls.y), std::fabs(ls.z)});
            rw.radius = wc->radius() * scale;
            rw.travel = wc->suspensionDistance() * scale;
            rw.spring = wc->suspensionSpring().spring;
            rw.damper = wc->suspensionSpring().damper;
            rw.target = wc->suspensionSpring().targetPosition;
            rw.grip = wc->sidewaysFriction().extremumValue * wc->sidewaysFriction().stiffness;
            rw.mask = static_cast<uint32_t>(wc->layerMask());
            rw.torque = Game::DriveTorque(car, 1, 1, 0, g.MassRPMScalar);
            // The drive's rev limit, as the game's driving has it.
            const float s = (1 - g.MassRPMScalar) + g.MassRPMScalar * car.Mass / 192;
            rw.rpmLimit = s > 0 ? std::max(1.0f, car.MaxRPM()) / s : 1e9f;
            raw->wheels.push_back(rw);
        }
    }
    for (RawWheel& w : raw->wheels) {
        float mass = 0;
        int wheels = 0;
        for (const RawBody& b : raw->bodies) mass += b.car == w.car && !b.ragdoll ? b.mass : 0.0f;
        for (const RawWheel& o : raw->wheels) wheels += o.car == w.car ? 1 : 0;
        w.share = mass / static_cast<float>(std::max(1, wheels));
    }
    return raw;
}

// The suspension ray: the wheel's own car and layers outside its mask are not hit.
struct WheelRay : btCollisionWorld::ClosestRayResultCallback {
    int group;
    uint32_t mask;
    WheelRay(const btVector3& from, const btVector3& to, int g, uint32_t m)
        : ClosestRayResultCallback(from, to), group(g), mask(m) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
        if (group != 0 && o->getUserIndex2() == group) return false;
        return (static_cast<uint32_t>(o->getUserIndex()) & mask) != 0;
    }
};

void PushWheels(RawScene& raw, bool fight) {
    for (RawWheel& w : raw.wheels) {
        if (!w.on) continue;
        btRigidBody& body = *w.body;
        body.activate(true);
        const btTransform& tf = body.getWorldTransform();
        const btVector3 from = tf * w.mount;
        const btVector3 down = tf.getBasis() * w.down;
        btVector3 fwd = tf.getBasis() * w.fwd;
        const int steering = fight ? Inputs::Steering(w.car, raw.step) : 0;
        if (w.front && steering != 0) fwd = fwd.rotate(-down, btRadians(24.0f * static_cast<float>(steering)));
        const float reach = w.travel + w.radius;
        const btVector3 to = from + down * reach;
        WheelRay ray(from, to, body.getUserIndex2(), w.mask);
        raw.world.rayTest(from, to, ray);
        if (!ray.hasHit()) continue;
        const float compression = std::clamp(reach - ray.m_closestHitFraction * reach, 0.0f, w.travel);
        const btVector3 point = ray.m_hitPointWorld;
        const btVector3 arm = point - body.getCenterOfMassPosition();
        const btVector3 v = body.getVelocityInLocalPoint(arm);
        const btVector3 up = -down;
        const btVector3 side = up.cross(fwd).normalized();
        // The spring and damper taken implicitly over the step, pushing only.
        const float push = kDt * (w.spring * (compression - w.target * w.travel) + w.damper * v.dot(down)) /
                           (1 + kDt * (w.damper + kDt * w.spring) / w.share);
        if (push <= 0) continue;
        const float load = push / kDt;
        body.applyImpulse(up * push, arm);
        auto effective = [&](const btVector3& dir) {
            const btVector3 r = arm.cross(dir);
            const float inv = body.getInvMass() + r.dot(body.getInvInertiaTensorWorld() * r);
            return inv > 0 ? 1 / inv : 0.0f;
        };
        // Friction: across, cancel the sideways slide; along, the drive; both within grip x load.
        float across = -v.dot(side) * effective(side);
        // Without throttle the tyre holds like a resting one.
        float along = -v.dot(fwd) * effective(fwd);
        if (fight) {
            const float rpm = v.dot(fwd) / (2 * SIMD_PI * w.radius) * 60;
            along = rpm <= w.rpmLimit ? w.torque / w.radius * kDt : 0.0f;
        }
        const float most = w.grip * load * kDt;
        const float both = std::sqrt(across * across + along * along);
        if (both > most && both > 0) {
            across *= most / both;
            along *= most / both;
        }
        body.applyImpulse(side * across + fwd * along, arm);
    }
}

// A car falls apart: its joints go, its blocks turn light and loose and are gone after the
// shrink, and its driver is thrown out from where the seat is now.
void Demolish(RawScene& raw, int car) {
    for (RawJoint& j : raw.joints)
        if (j.car == car && !j.ragdoll) j.c->setEnabled(false);
    for (RawWheel& w : raw.wheels) w.on = w.on && w.car != car;
    const btTransform seat = raw.bodies[static_cast<size_t>(raw.seatOf[static_cast<size_t>(car)])].rb->getWorldTransform();
    const btVector3 v = raw.bodies[static_cast<size_t>(raw.seatOf[static_cast<size_t>(car)])].rb->getLinearVelocity();
    for (RawBody& b : raw.bodies) {
        if (b.car != car) continue;
        raw.world.removeRigidBody(b.rb.get());
        if (b.ragdoll) {
            b.rb->setWorldTransform(seat * b.fromSeat);
            raw.SetMass(b, b.mass);
            b.rb->setLinearVelocity(v);
            raw.Add(b, 1u << Game::Layers::Ragdoll, 0);
        } else {
            raw.SetMass(b, 0.5f);
            raw.Add(b, 1u << Game::Layers::Detached, 0);
        }
    }
}

// The fighting case's events at the engine run's steps: weak joints on four cars at 5 s, the
// demolitions where the engine had them.
void RawEvents(RawScene& raw, bool fight) {
    if (!fight) return;
    if (raw.step == kWreckStep)
        for (int car : kWeakCars) {
            const btRigidBody& seat = *raw.bodies[static_cast<size_t>(raw.seatOf[static_cast<size_t>(car)])].rb;
            const float strength =
                2000 + 1500 * seat.getLinearVelocity().length() + 1000 * seat.getAngularVelocity().length();
            for (RawJoint& j : raw.joints)
                if (j.car == car && !j.ragdoll) j.c->setBreakingImpulseThreshold(strength * kDt);
        }
    for (const auto& [car, at] : gDemolishedAt) {
        if (car < 0 || car >= 8) continue;
        if (raw.step == at) Demolish(raw, car);
        if (raw.step == at + kShrinkSteps)
            for (RawBody& b : raw.bodies)
                if (b.car == car && !b.ragdoll) raw.world.removeRigidBody(b.rb.get());
    }
}

void RawMatch(benchmark::State& state, bool fight) {
    std::unique_ptr<RawScene> raw;
    {
        Game* g = nullptr;
        auto h = StartOrSkip(state, g);
        if (!h) return;
        raw = Snapshot(*g);
        if (!raw) {
            state.SkipWithError("no physics world to copy");
            return;
        }
    }
    auto seats = [&] {
        std::vector<btVector3> at;
        for (int k : raw->seatOf) at.push_back(raw->bodies[static_cast<size_t>(k)].rb->getWorldTransform().getOrigin());
        return at;
    };
    SeatTravel travel{seats()};
    for (auto _ : state) {
        const Clk::time_point t0 = Clk::now();
        RawEvents(*raw, fight);
        PushWheels(*raw, fight);
        raw->world.stepSimulation(kDt, 0, kDt);
        ++raw->step;
        state.SetIterationTime(Seconds(Clk::now() - t0));
    }
    travel.Report(state, seats());
    int broken = 0;
    for (const RawJoint& j : raw->joints) broken += j.c->isEnabled() ? 0 : 1;
    state.counters["bodies"] = static_cast<double>(raw->bodies.size());
    state.counters["joints"] = static_cast<double>(raw->joints.size());
    state.counters["joints_off"] = broken;
}

void EngineResting(benchmark::State& state) { EngineMatch(state, false); }
void RawResting(benchmark::State& state) { RawMatch(state, false); }
void EngineFighting(benchmark::State& state) { EngineMatch(state, true); }
void RawFighting(benchmark::State& state) { RawMatch(state, true); }

BENCHMARK(EngineResting)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawResting)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EngineFighting)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawFighting)->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Prints the time per step of each case, the ratios against plain Bullet and the targets.
int main(int argc, char** argv) {
    return bench::RunWithSummary(argc, argv, [](const bench::StepReporter& r) {
        for (const char* c : {"Resting", "Fighting"}) {
            const double engine = r.Find(std::string("Engine") + c);
            const double raw = r.Find(std::string("Raw") + c);
            if (engine <= 0 || raw <= 0) continue;
            std::printf("%-8s per 0.02 s step: engine %.3f ms, raw Bullet %.3f ms, engine / raw %.2f "
                        "(targets: <= 1.2 and <= 2 ms)\n",
                        c, engine, raw, engine / raw);
        }
    });
}
