// A full arena: eight cars of 100 blocks (a body per block, fixed joints between neighbouring
// blocks, four hinged wheel blocks with wheel colliders) on the arena floor, stepped for 10
// simulated seconds. Beside it the same bodies and constraints in a plain Bullet world, to show
// what the engine layer costs on top.
//
//   ArenaMatch    the match load through the engine: the cars drive at each other and collide;
//                 halfway four cars drop to a wrecked car's joint strength (they come apart
//                 into jointed blocks) and the step that splits them is reported as split_ms
//   ArenaResting  the same cars through the engine, wheel colliders off and wheel blocks fixed,
//                 resting on their wheels
//                 (both /1 welded: each car's blocks one island; /0 welding off: a body per block)
//   RawBullet     the resting load built directly in Bullet (no engine objects, no notices)
//   RawWelded     the resting load in Bullet as the welded engine builds it: one compound body
//                 per car and its four wheel blocks hinged to it (the reference for /1)
//   ArenaOpening  the opening frame of a match through the game: eight cars of 100 blocks built
//                 from their creation strings and assembled for physics, and the first frame
//                 stepped (target: at most 200 ms)
// Nothing sleeps (cars in a match never do), so every step solves every car.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/brick_design.h"
#include "bench/step_reporter.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// Car count for the engine and raw arenas alike. It also sets the ring spacing (45 degrees apart)
// and the collision bits, which for c from 0 to 7 run from 1 << 1 to 1 << 8.
constexpr int kCars = 8;
// World size of one cell. The engine cars get it as the root's scale and lay their blocks out in
// whole cells, while the raw Bullet cars multiply it into each length by hand; both must use the
// same value to stay comparable.
constexpr float kBlock = 0.575f;
// Measured in cells, not world units: CarPosition adds it to a cell count before scaling by
// kBlock, and the wheel collider sits under the scaled car root.
constexpr float kWheelRadius = 0.85f;
// Height of the floor's upper surface. The floors are one unit thick, so their centres go half a
// unit lower, at 99.5.
constexpr float kArenaY = 100;
constexpr int kSteps = 500;  // 10 s at 50 Hz

// ---- the car, as cells

struct Cell {
    int x, y, z;
    // Lexicographic order over x, then y, then z, which lets a Cell be the key of the std::map in
    // MakeDesign.
    bool operator<(const Cell& o) const { return std::array{x, y, z} < std::array{o.x, o.y, o.z}; }
};

struct BlockSpec {
    Cell cell;
    float weight;  // catalogue weight; mass is 0.15 of it
    bool wheel;
};

// Both numbers index Design::blocks, and the per-car body lists are filled in that same order, so
// they index those lists too. The owner is the block that carries the joint component in the
// engine build.
struct JointSpec {
    int owner, connected;
    bool hinge;
};

struct Design {
    std::vector<BlockSpec> blocks;
    std::vector<JointSpec> joints;
    // Mass used to size the wheel springs, not the sum of the body masses: a wheel block counts
    // twice in it. For MakeDesign's car it is 9700 * 0.15 + 4 * 70 * 0.15 * 2 = 1455 + 84 = 1539.
    float gameMass = 0;
};

// A 5 x 5 x 4 brick of blocks with the seat and the engine in it and a wheel at each lower
// corner; neighbouring blocks are joined once each, from the seat outwards, as the match does.
Design MakeDesign() {
    Design d;
    std::map<Cell, int> at;
    for (int y = 0; y < 4; ++y)
        for (int z = -2; z <= 2; ++z)
            for (int x = -2; x <= 2; ++x) {
                // True for the four bottom corners, (-2, 0, -2) to (2, 0, 2), which leaves 96
                // ordinary blocks out of 100.
                bool wheel = y == 0 && std::abs(x) == 2 && std::abs(z) == 2;
                float weight = wheel ? 70 : 100;
                if (x == 0 && y == 3 && z == -1) weight = 100;  // seat
                if (x == 0 && y == 3 && z == 1) weight = 200;   // engine
                // The size is read before the push below, so it is the index the new block is
                // about to get.
                at[{x, y, z}] = static_cast<int>(d.blocks.size());
                d.blocks.push_back({{x, y, z}, weight, wheel});
                d.gameMass += weight * 0.15f * (wheel ? 2 : 1);
            }
    std::vector<bool> parsed(d.blocks.size(), false);
    const Cell dirs[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Keyed by (owner, connected) in the direction the joint was made. The walk looks a pair up in
    // reverse, which is how a block finds that its neighbour has already joined it.
    std::map<std::pair<int, int>, bool> joined;
    // Depth-first from the seat, as the car assembly walks it.
    std::function<void(Cell)> walk = [&](Cell c) {
        int i = at[c];
        // A block is handled once. Its flag is set before the first recursive call, so a path that
        // loops back to it ends here instead of recursing without end.
        if (parsed[i]) return;
        for (const Cell& dir : dirs) {
            Cell n{c.x + dir.x, c.y + dir.y, c.z + dir.z};
            // A find and not at[n], because indexing would insert a missing cell with index 0 and
            // make positions outside the brick look like the first block.
            auto it = at.find(n);
            // Pairs with a wheel on either side are left to the hinge pass after the walk. The
            // brick has 235 neighbouring pairs, 12 of them touching a wheel, so 223 fixed joints
            // come from here.
            if (it == at.end() || d.blocks[it->second].wheel || d.blocks[i].wheel) continue;
            // Example: the seat at (0, 3, -1) first reaches (-1, 3, -1) and records (seat,
            // neighbour). When that neighbour looks back at the seat, it finds the record and adds
            // no second joint.
            if (!joined[{it->second, i}]) {
                joined[{i, it->second}] = true;
                d.joints.push_back({i, it->second, false});
            }
            parsed[i] = true;
            walk(n);
        }
    };
    // The start must be an existing cell that is not a wheel. From it the walk reaches all 96
    // ordinary blocks, since leaving out the corners does not split the brick.
    walk({0, 3, -1});
    for (size_t i = 0; i < d.blocks.size(); ++i)
        if (d.blocks[i].wheel) {
            Cell c = d.blocks[i].cell;
            // The wheel owns its joint and connects to the block next to it on the inner side: the
            // wheel at (2, 0, -2) goes to (1, 0, -2). These four bring the car to 227 joints.
            d.joints.push_back({static_cast<int>(i), at[{c.x > 0 ? 1 : -1, 0, c.z}], true});
        }
    return d;
}

// Corner points of a 16-sided wheel in cell units: 32 points at radius 0.8, with the axle along x
// and a width of 0.5. The engine scales them through the transform, the raw builders through
// kBlock.
std::vector<Vector3> WheelHull() {
    std::vector<Vector3> v;
    for (int i = 0; i < 16; ++i) {
        float a = 2 * Mathf::PI * i / 16;
        for (float x : {-0.25f, 0.25f}) v.push_back({x, 0.8f * std::cos(a), 0.8f * std::sin(a)});
    }
    return v;
}

// Places the cars on a circle of radius 30. The height is half of the four layers plus a wheel
// radius, in cells, and a small gap: 100 + 0.575 * 2.85 + 0.1, about 101.74.
Vector3 CarPosition(int i) {
    float a = 2 * Mathf::PI * i / kCars;
    return {30 * std::cos(a), kArenaY + kBlock * (4 / 2.0f + kWheelRadius) + 0.1f, 30 * std::sin(a)};
}

// Turns each car towards the middle of the ring, so driving forward makes them meet. Car 0 stands
// at +x and gets 270 degrees, facing -x; car 2 stands at +z and gets 180, facing -z.
float CarYaw(int i) { return 270 - 360.0f * i / kCars; }

// Centres the four layers on the car's origin: y from 0 to 3 becomes -1.5 to 1.5. x and z are
// already symmetric about zero.
Vector3 LocalCell(Cell c) { return {static_cast<float>(c.x), c.y - 1.5f, static_cast<float>(c.z)}; }

// ---- through the engine

struct EngineCar {
    // Pointers to components owned by the engine's objects, usable until Engine::Reset. The list
    // stays empty when the arena is built without wheel colliders.
    std::vector<WheelCollider*> wheels;
};

struct EngineArena {
    std::vector<EngineCar> cars;
    std::vector<std::vector<Joint*>> joints;  // per car
};

// Builds the floor and eight cars from one design. The wheels flag decides two things together:
// whether wheel colliders exist, and whether the wheel blocks hang on sprung hinges or on fixed
// joints like the rest.
EngineArena BuildEngineArena(const Design& d, bool wheels, bool welding) {
    Engine::Reset();
    Physics::ResetSettings();
    // Comes after ResetSettings, which would otherwise be free to undo it, and before any body or
    // joint is created.
    Physics::SetWelding(welding);
    EngineArena arena;
    arena.joints.resize(kCars);
    GameObject* floor = GameObject::Create("Arena");
    floor->layer = 26;
    floor->transform()->SetPosition({0, kArenaY - 0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({80, 1, 80});
    auto hull = std::make_shared<Mesh>();
    hull->SetVertices(WheelHull());
    std::vector<EngineCar>& cars = arena.cars;
    cars.resize(kCars);
    for (int c = 0; c < kCars; ++c) {
        GameObject* root = GameObject::Create("Creation" + std::to_string(c));
        root->transform()->SetLocalScale({kBlock, kBlock, kBlock});
        root->transform()->SetPositionAndRotation(CarPosition(c), Quaternion::Euler(0, CarYaw(c), 0));
        // Filled in the order of d.blocks, because the joint loop below looks bodies up by
        // JointSpec index. It needs the whole car's bodies first, as a joint can refer to a later
        // block.
        std::vector<Rigidbody*> bodies;
        for (const BlockSpec& b : d.blocks) {
            GameObject* go = GameObject::Create(b.wheel ? "22" : "0");
            go->layer = b.wheel ? 20 : 11;
            go->transform()->SetParent(root->transform(), false);
            go->transform()->SetLocalPosition(LocalCell(b.cell));
            auto* rb = go->AddComponent<Rigidbody>();
            rb->SetMass(b.weight * 0.15f);
            rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
            rb->SetMaxAngularVelocity(100);
            rb->SetCollisionGroup(c + 1);
            // World down is turned into the block's own axes and halved, putting the centre of
            // mass half a cell below the block's centre. The raw build repeats this offset by
            // hand.
            rb->SetCenterOfMass(go->transform()->InverseTransformDirection(Vector3::down()) * 0.5f);
            rb->SetSleepThreshold(0);  // cars in a match never sleep
            if (!b.wheel) {
                go->AddComponent<BoxCollider>();
            } else {
                GameObject* shape = GameObject::Create("WheelMeshCollider");
                shape->layer = 11;
                shape->transform()->SetParent(go->transform(), false);
                // Shifts the hull a quarter of a cell towards the car's middle: wheels at x = -2
                // move by +0.25, those at x = 2 by -0.25.
                shape->transform()->SetLocalPosition({b.cell.x < 0 ? 0.25f : -0.25f, 0, 0});
                shape->AddComponent<MeshCollider>()->SetSharedMesh(hull);
                if (wheels) {
                    GameObject* mount = GameObject::Create("WheelCollider");
                    mount->layer = 14;
                    mount->transform()->SetParent(go->transform(), false);
                    auto* w = mount->AddComponent<WheelCollider>();
                    w->SetRadius(kWheelRadius);
                    // The spring scales with a quarter of the car's gameMass, one share per wheel:
                    // 1539 / 4 * 500 is about 192375.
                    w->SetSuspensionSpring({d.gameMass / 4 * 500, 400, 0.5f});
                    w->SetWheelDampingRate(2);
                    w->SetMass(70 * 0.15f);
                    w->SetForwardFriction({0.4f, 1, 0.8f, 0.5f, 4});
                    // Cells with positive z are at the nose, the same test by which Drive picks
                    // the steered wheels. Front and rear get different sideways friction.
                    bool front = b.cell.z > 0;
                    w->SetSidewaysFriction({front ? 0.3f : 0.2f, 2, 0.75f, front ? 1.5f : 1.8f, 1});
                    cars[c].wheels.push_back(w);
                }
            }
            bodies.push_back(rb);
        }
        for (const JointSpec& j : d.joints) {
            GameObject* owner = bodies[j.owner]->gameObject();
            if (j.hinge && wheels) {
                auto* h = owner->AddComponent<HingeJoint>();
                h->SetUseSpring(true);
                h->SetSpring({10000, 0, 0});
                h->SetConnectedBody(bodies[j.connected]);
                arena.joints[c].push_back(h);
            } else {
                auto* f = owner->AddComponent<FixedJoint>();
                f->SetConnectedBody(bodies[j.connected]);
                f->SetBreakForce(1e6f);  // a healthy car's strength
                arena.joints[c].push_back(f);
            }
        }
    }
    return arena;
}

void Drive(std::vector<EngineCar>& cars, int step) {
    for (int c = 0; c < kCars; ++c)
        for (WheelCollider* w : cars[c].wheels) {
            // Torque is cut above 300 rpm and returns once the wheel slows down, which keeps the
            // speed bounded without a brake.
            w->SetMotorTorque(w->rpm() > 300 ? 0 : 150);
            // The collider's parent is the wheel block, whose local z is its cell's z. Steering
            // starts after step 150, 3 simulated seconds in: odd cars turn by 20, even ones by
            // -20, so the head-on courses break up.
            if (w->transform()->parent()->localPosition().z > 0) w->SetSteerAngle(step > 150 ? (c % 2 ? 20 : -20) : 0);
        }
}

void ArenaMatch(benchmark::State& state) {
    Design d = MakeDesign();
    EngineArena arena = BuildEngineArena(d, true, state.range(0) != 0);
    int step = 0;
    double splitMs = 0;
    for (auto _ : state) {
        Drive(arena.cars, step);
        // Step 250 of 500. The count relies on the fixed iteration number in the registration;
        // with fewer than 251 iterations the split would not happen and split_ms would stay 0.
        bool split = step == kSteps / 2;
        if (split)
            for (int c = 0; c < 4; ++c)
                for (Joint* j : arena.joints[c]) j->SetBreakForce(1e5f);  // at 0 health
        // Started after the joint strengths are lowered from 1e6 to 1e5, so split_ms holds the
        // engine step alone and not the loop over the joints.
        auto start = std::chrono::steady_clock::now();
        Engine::Step(0.02f);
        if (split) splitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++step;
    }
    state.counters["bodies"] = kCars * static_cast<double>(d.blocks.size());
    state.counters["joints"] = kCars * static_cast<double>(d.joints.size());
    state.counters["split_ms"] = splitMs;
    Engine::Reset();
    Physics::ResetSettings();
}

void ArenaResting(benchmark::State& state) {
    Design d = MakeDesign();
    // The returned lists are not needed: nothing is driven or broken here, and the objects live in
    // the engine until the Reset below.
    BuildEngineArena(d, false, state.range(0) != 0);
    for (auto _ : state) Engine::Step(0.02f);
    Engine::Reset();
    Physics::ResetSettings();
}

// ---- plain Bullet

struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    std::unique_ptr<btCollisionObject> floor;

    // Bullet keeps plain pointers, so everything is taken out of the world while it still exists.
    // Constraints go first because they refer to the bodies.
    ~RawWorld() {
        for (auto& c : constraints) world.removeConstraint(c.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(floor.get());
    }
};

btTransform Pose(Vector3 p, Quaternion q) { return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)); }

// Mirrors BuildEngineArena without wheels: the same poses, masses and joints. With an empty Design
// it yields just the configured world and its floor, which is how the welded build uses it.
std::unique_ptr<RawWorld> BuildRawArena(const Design& d) {
    auto w = std::make_unique<RawWorld>();
    w->world.setGravity(btVector3(0, -9.81f, 0));
    w->world.getSolverInfo().m_numIterations = 20;
    auto* floorShape = new btBoxShape(btVector3(40, 0.5f, 40));
    floorShape->setMargin(0.01f);
    w->shapes.emplace_back(floorShape);
    w->floor = std::make_unique<btCollisionObject>();
    w->floor->setCollisionShape(floorShape);
    w->floor->setWorldTransform(Pose({0, kArenaY - 0.5f, 0}, Quaternion::identity()));
    w->world.addCollisionObject(w->floor.get(), 1, -1);
    std::vector<Vector3> hull = WheelHull();
    for (int c = 0; c < kCars; ++c) {
        Quaternion yaw = Quaternion::Euler(0, CarYaw(c), 0);
        Vector3 root = CarPosition(c);
        // One bit per car, starting at 2 because the floor holds bit 1. The mask used below clears
        // the car's own bit, so its touching blocks make no contacts with each other but still
        // meet the floor and other cars.
        int group = 1 << (c + 1);
        std::vector<btRigidBody*> bodies;
        for (const BlockSpec& b : d.blocks) {
            // The body frame sits at the centre of mass, half a block below the block's centre.
            Vector3 centre = root + yaw * (LocalCell(b.cell) * kBlock);
            Vector3 com = centre + Vector3(0, -kBlock / 2, 0);
            auto* compound = new btCompoundShape();
            btCollisionShape* child;
            // The shape's place in the body frame. The yaw cancels out, leaving (0, 0.2875, 0):
            // the box sits half a block above the body's origin.
            Vector3 offset = Quaternion::Inverse(yaw) * (centre - com);
            if (!b.wheel) {
                auto* box = new btBoxShape(btVector3(kBlock / 2, kBlock / 2, kBlock / 2));
                box->setMargin(0.01f);
                child = box;
            } else {
                auto* h = new btConvexHullShape();
                for (Vector3 p : hull) h->addPoint(btVector3(p.x, p.y, p.z) * kBlock, false);
                h->optimizeConvexHull();
                h->recalcLocalAabb();
                h->setMargin(0.01f);
                child = h;
                offset += Vector3(b.cell.x < 0 ? 0.25f : -0.25f, 0, 0) * kBlock;
            }
            w->shapes.emplace_back(child);
            compound->addChildShape(Pose(offset, Quaternion::identity()), child);
            w->shapes.emplace_back(compound);
            float mass = b.weight * 0.15f;
            btVector3 inertia;
            compound->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, inertia);
            auto body = std::make_unique<btRigidBody>(info);
            body->setWorldTransform(Pose(com, yaw));
            // Bullet's counterpart of the zero sleep threshold in the engine build; otherwise
            // resting cars would fall asleep and the steps would cost next to nothing.
            body->setActivationState(DISABLE_DEACTIVATION);
            w->world.addRigidBody(body.get(), group, -1 & ~group);
            bodies.push_back(body.get());
            w->bodies.push_back(std::move(body));
        }
        for (const JointSpec& j : d.joints) {
            btRigidBody& conn = *bodies[j.connected];
            btRigidBody& own = *bodies[j.owner];
            // Frames at the owner block's centre, in each body's frame.
            btVector3 anchor = own.getWorldTransform() * btVector3(0, kBlock / 2, 0);
            // Identity rotations suffice in both frames because all bodies of a car start with the
            // same yaw. For an owner one cell to the +x side, fc is (0.575, 0.2875, 0) and fo is
            // (0, 0.2875, 0).
            btTransform fo(btQuaternion::getIdentity(), own.getWorldTransform().inverse() * anchor);
            btTransform fc(btQuaternion::getIdentity(), conn.getWorldTransform().inverse() * anchor);
            btTypedConstraint* constraint;
            if (j.hinge) {
                auto* h = new btGeneric6DofSpring2Constraint(conn, own, fc, fo);
                // Equal lower and upper limits lock an axis. All three translations and three
                // rotations are locked, so the wheel block holds its place as in the resting
                // engine load.
                for (int i = 0; i < 6; ++i) h->setLimit(i, 0, 0);
                constraint = h;
            } else {
                constraint = new btFixedConstraint(conn, own, fc, fo);
            }
            w->world.addConstraint(constraint, true);
            w->constraints.emplace_back(constraint);
        }
    }
    return w;
}

void RawBullet(benchmark::State& state) {
    Design d = MakeDesign();
    auto w = BuildRawArena(d);
    // With zero substeps Bullet takes the given time as one variable step, so an iteration is
    // exactly one solve of 0.02 s, as in the engine runs.
    for (auto _ : state) w->world.stepSimulation(0.02f, 0, 0.02f);
}

// Each car one compound body of its blocks (mass and inertia summed, about the centre of mass)
// with its wheel blocks hinged to it.
std::unique_ptr<RawWorld> BuildRawWeldedArena(const Design& d) {
    auto w = BuildRawArena(Design{});
    std::vector<Vector3> hull = WheelHull();
    for (int c = 0; c < kCars; ++c) {
        Quaternion yaw = Quaternion::Euler(0, CarYaw(c), 0);
        Vector3 root = CarPosition(c);
        int group = 1 << (c + 1);
        float mass = 0;
        Vector3 com;
        for (const BlockSpec& b : d.blocks)
            if (!b.wheel) {
                mass += b.weight * 0.15f;
                // Sums each block's lowered mass centre, weighted by its mass. For this design the
                // division below gives about (0, -0.243, 0.006), the slight forward shift coming
                // from the heavier engine block.
                com += (LocalCell(b.cell) * kBlock + Vector3(0, -kBlock / 2, 0)) * (b.weight * 0.15f);
            }
        com = com / mass;
        auto* compound = new btCompoundShape();
        btScalar box = kBlock * kBlock / 6;  // a cube's inertia per kilogram
        // Summed by hand, since Bullet's own compound inertia is worked out from the bounding box
        // and would miss how the mass is spread.
        btVector3 inertia(0, 0, 0);
        for (const BlockSpec& b : d.blocks) {
            if (b.wheel) continue;
            Vector3 at = LocalCell(b.cell) * kBlock - com;
            auto* shape = new btBoxShape(btVector3(kBlock / 2, kBlock / 2, kBlock / 2));
            shape->setMargin(0.01f);
            w->shapes.emplace_back(shape);
            compound->addChildShape(Pose(at, Quaternion::identity()), shape);
            float m = b.weight * 0.15f;
            // The box is placed by the block's centre, but its mass acts half a block lower, so
            // the lever arm is taken from there. The parallel axis rule then adds the squared
            // distances to the cube's own inertia.
            Vector3 arm = at + Vector3(0, -kBlock / 2, 0);
            inertia += btVector3(box + arm.y * arm.y + arm.z * arm.z, box + arm.x * arm.x + arm.z * arm.z,
                                 box + arm.x * arm.x + arm.y * arm.y) *
                       m;
        }
        w->shapes.emplace_back(compound);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, inertia);
        auto carBody = std::make_unique<btRigidBody>(info);
        carBody->setWorldTransform(Pose(root + yaw * com, yaw));
        carBody->setActivationState(DISABLE_DEACTIVATION);
        w->world.addRigidBody(carBody.get(), group, -1 & ~group);
        // Taken before the unique_ptr is moved into the list. The body itself stays where it is on
        // the heap, so the reference remains valid for the hinges.
        btRigidBody& car = *carBody;
        w->bodies.push_back(std::move(carBody));
        for (const BlockSpec& b : d.blocks) {
            if (!b.wheel) continue;
            Vector3 centre = root + yaw * (LocalCell(b.cell) * kBlock);
            auto* compoundWheel = new btCompoundShape();
            auto* h = new btConvexHullShape();
            for (Vector3 p : hull) h->addPoint(btVector3(p.x, p.y, p.z) * kBlock, false);
            h->optimizeConvexHull();
            h->recalcLocalAabb();
            h->setMargin(0.01f);
            w->shapes.emplace_back(h);
            compoundWheel->addChildShape(Pose(Vector3(b.cell.x < 0 ? 0.25f : -0.25f, 0, 0) * kBlock, Quaternion::identity()), h);
            w->shapes.emplace_back(compoundWheel);
            float m = b.weight * 0.15f;
            btVector3 li;
            compoundWheel->calculateLocalInertia(m, li);
            btRigidBody::btRigidBodyConstructionInfo wi(m, nullptr, compoundWheel, li);
            auto wheel = std::make_unique<btRigidBody>(wi);
            // The wheel's body frame sits at the block's centre here, not half a block below as in
            // BuildRawArena, so the joint frame on the wheel side is simply the identity.
            wheel->setWorldTransform(Pose(centre, yaw));
            wheel->setActivationState(DISABLE_DEACTIVATION);
            w->world.addRigidBody(wheel.get(), group, -1 & ~group);
            btTransform fo = btTransform::getIdentity();
            // The wheel's pose seen from the car body. Both bodies must already have their world
            // transforms, so that the two frames coincide and the joint starts without an error to
            // correct.
            btTransform fc = car.getWorldTransform().inverse() * wheel->getWorldTransform();
            auto* hinge = new btGeneric6DofSpring2Constraint(car, *wheel, fc, fo);
            for (int i = 0; i < 6; ++i) hinge->setLimit(i, 0, 0);
            w->world.addConstraint(hinge, true);
            w->constraints.emplace_back(hinge);
            w->bodies.push_back(std::move(wheel));
        }
    }
    return w;
}

void RawWelded(benchmark::State& state) {
    Design d = MakeDesign();
    auto w = BuildRawWeldedArena(d);
    for (auto _ : state) w->world.stepSimulation(0.02f, 0, 0.02f);
}

// ---- the opening frame through the game

void ArenaOpening(benchmark::State& state) {
    Engine::Reset();
    GameObject* controller = GameObject::Create("FrameworkObject");
    Game* g = controller->AddComponent<Game>();
    for (int n = 0; n < 6; ++n) g->Sets.push_back({{Resources::Load<Material>("Blocks/Materials/Tier" + std::to_string(n))}});
    g->BuildCraftTypes();
    g->WheelMeshColliderMesh = Resources::Load<Mesh>("Blocks/Parts/WheelMeshCollider");
    GameObject* floor = GameObject::Create("Arena");
    floor->layer = 26;
    floor->transform()->SetPosition({0, kArenaY, 0});
    auto* box = floor->AddComponent<BoxCollider>();
    // The box hangs half a unit below its object, so the object's own position, handed to the game
    // as Arena, lies on the floor's surface.
    box->SetCenter({0, -0.5f, 0});
    box->SetSize({80, 1, 80});
    g->Arena = floor->transform();
    Game::SetMatchCollisionMatrix();
    const std::string design = bench::BrickCreationString();
    Game::CData.assign(kCars, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kCars; ++i) {
            Game::CData[static_cast<size_t>(i)] = std::make_shared<Game::ACreation>();
            g->BuildFromSave(design, i, false);
            Transform* root = Game::CData[static_cast<size_t>(i)]->Creation.get();
            root->SetLocalScale(root->localScale() * 50);
            root->SetRotation(Quaternion::Euler(0, CarYaw(i), 0));
            root->SetPosition(CarPosition(i));
            // Runs once scale, rotation and position are set, so the physics assembly meets the
            // car at its final size and place.
            g->AssembleCar(i);
        }
        Engine::Step(1.0f / 60.0f);
        state.PauseTiming();
        // Removal and the step after it run with the timer paused, which keeps clean-up out of the
        // measured opening frame.
        for (int i = 0; i < kCars; ++i) g->DestroyCreation(i);
        Engine::Step(1.0f / 60.0f);
        state.ResumeTiming();
    }
    state.counters["blocks"] = kCars * 100.0;
    Game::CData.clear();
    Engine::Reset();
}

BENCHMARK(ArenaOpening)->Iterations(5)->Unit(benchmark::kMillisecond);
// The argument becomes the welding flag: 1 welded, 0 a body per block. Fixing the iterations at
// kSteps makes both runs cover the same 10 simulated seconds.
BENCHMARK(ArenaMatch)->Arg(1)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(ArenaResting)->Arg(1)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(RawBullet)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWelded)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints the time per step of each run and the ratios against plain Bullet.
int main(int argc, char** argv) {
    return bench::RunWithSummary(argc, argv, [](const bench::StepReporter& r) {
        const double matchW = r.Find("ArenaMatch/1"), matchU = r.Find("ArenaMatch/0");
        const double restW = r.Find("ArenaResting/1"), restU = r.Find("ArenaResting/0");
        const double raw = r.Find("RawBullet"), rawW = r.Find("RawWelded");
        // Both raw times are divisors in the ratios below, so the summary is printed only when
        // both are positive.
        if (raw <= 0 || rawW <= 0) return;
        std::printf("time per step (ms): match welded %.3f, unwelded %.3f; resting welded %.3f, unwelded %.3f\n",
                    matchW, matchU, restW, restU);
        std::printf("raw Bullet (ms): one body per block %.3f, welded %.3f\n", raw, rawW);
        // Each engine run is compared with the raw world of the same body layout. A ratio of 1.2
        // means the engine layer adds a fifth to Bullet's own time.
        std::printf("resting: welded engine / raw welded %.2f (target 1.2), unwelded engine / raw per block %.2f "
                    "(target 1.2)\n",
                    restW / rawW, restU / raw);
    });
}
