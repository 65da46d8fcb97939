#pragma once
// Small physics scenes for the physics and wheel tests: a floor, boxes, and a four-wheel car of
// the game's proportions put together the way the match assembles one (a body per block, fixed
// joints between blocks, hinged wheel blocks carrying the wheel colliders).
#include <cmath>
#include <memory>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Physics::ResetSettings();
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Physics::ResetSettings();
    }

public:
    // One frame of 0.02 s is exactly one physics step.
    void Steps(int n) { Frames(n, 0.02f); }
};

namespace phys {

using namespace engine;

inline GameObject* Floor(float top = 0, float half = 100, int layer = 0) {
    GameObject* go = GameObject::Create("Floor");
    go->layer = layer;
    go->transform()->SetPosition({0, top - 0.5f, 0});
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({half * 2, 1, half * 2});
    return go;
}

inline Rigidbody* Box(const char* name, Vector3 pos, Vector3 size = {1, 1, 1}, float mass = 1, int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->layer = layer;
    go->transform()->SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
    Rigidbody* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    return rb;
}

// A wheel-shaped hull: a cylinder about local x.
inline std::shared_ptr<Mesh> WheelMesh(float radius, float width, int segments = 16) {
    std::vector<Vector3> v;
    for (int i = 0; i < segments; ++i) {
        float a = 2 * Mathf::PI * i / segments;
        for (float x : {-width / 2, width / 2}) v.push_back({x, radius * std::cos(a), radius * std::sin(a)});
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(v);
    return mesh;
}

struct TestCar {
    GameObject* root = nullptr;
    Rigidbody* seat = nullptr;
    std::vector<Rigidbody*> blocks;
    std::vector<WheelCollider*> wheels;
    std::vector<bool> front;
    float mass = 0;  // as the game counts it: blocks, plus the wheels once more
    int statSpeed = 0, statGrip = 0;

    float MaxRPM() const { return statSpeed * 50.0f + 300; }
    // Throttle -1, 0 or 1 for this step, as the driving rules turn it into wheel torque.
    void Throttle(int t) {
        float s = 0.75f + 0.25f * mass / 192;
        for (WheelCollider* w : wheels) {
            float rpm = w->rpm();
            float torque = (statGrip * 200 + 100 + 100) * t * 3.0f / wheels.size();
            if (t == -1 && rpm < -MaxRPM() / s) torque = 0;
            if (t == 1 && rpm > MaxRPM() / s) torque = 0;
            w->SetMotorTorque(torque);
        }
    }
    void Steer(float degrees) {
        for (size_t i = 0; i < wheels.size(); ++i)
            if (front[i]) wheels[i]->SetSteerAngle(degrees);
    }
    void RearSidewaysStiffness(float k) {
        for (size_t i = 0; i < wheels.size(); ++i)
            if (!front[i]) {
                WheelFrictionCurve c = wheels[i]->sidewaysFriction();
                c.stiffness = k;
                wheels[i]->SetSidewaysFriction(c);
            }
    }
    Vector3 velocity() const { return seat->velocity(); }
    Vector3 position() const { return seat->transform()->position(); }
};

// Cells of the default car: four blocks in a row along z, seat and engine on top with a nitro
// between them, a wheel at each corner. Scale 0.575 per block, standing on the floor at `floorY`.
inline TestCar Car(Vector3 at, float yaw = 0, int group = 1, float floorY = 0) {
    const float scale = 0.575f;
    const float wheelRadius = 0.85f;
    TestCar car;
    car.root = GameObject::Create("Creation");
    Transform* rt = car.root->transform();
    rt->SetLocalScale({scale, scale, scale});
    rt->SetRotation(Quaternion::Euler(0, yaw, 0));
    // Height cells 0..1, centred on the root.
    rt->SetPosition({at.x, floorY + scale * (2 / 2.0f + wheelRadius) + 0.1f, at.z});
    Vector3 centre(0, 0.5f, 0.5f);

    struct CarBlock {
        Vector3 cell;
        float weight;
        bool wheel;
    };
    const CarBlock blocks[] = {
        {{0, 0, -1}, 100, false}, {{0, 0, 0}, 100, false},  {{0, 0, 1}, 100, false},  {{0, 0, 2}, 100, false},
        {{0, 1, -1}, 100, false}, {{0, 1, 2}, 200, false},  {{0, 1, 1}, 20, false},   {{-1, 0, -1}, 70, true},
        {{-1, 0, 2}, 70, true},   {{1, 0, -1}, 70, true},   {{1, 0, 2}, 70, true},
    };
    std::vector<Rigidbody*> bodies;
    for (const CarBlock& s : blocks) {
        GameObject* go = GameObject::Create(s.wheel ? "22" : "0");
        go->layer = s.wheel ? 20 : 11;
        go->transform()->SetParent(rt, false);
        go->transform()->SetLocalPosition(s.cell - centre);
        Rigidbody* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(s.weight * 0.15f);
        rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        rb->SetMaxAngularVelocity(100);
        rb->SetCollisionGroup(group);
        // Half a block below the block's origin.
        rb->SetCenterOfMass(go->transform()->InverseTransformDirection(Vector3::down()) * 0.5f);
        car.mass += s.weight * 0.15f;
        if (!s.wheel) {
            auto* box = go->AddComponent<BoxCollider>();
            if (s.cell == Vector3(0, 1, -1)) {  // the seat
                box->SetSize({1, 2, 1});
                box->SetCenter({0, 0.5f, 0});
                car.seat = rb;
            }
        } else {
            bool left = s.cell.x < 0;
            GameObject* hull = GameObject::Create("WheelMeshCollider");
            hull->layer = 11;
            hull->transform()->SetParent(go->transform(), false);
            hull->transform()->SetLocalPosition({left ? 0.25f : -0.25f, 0, 0});
            hull->AddComponent<MeshCollider>()->SetSharedMesh(WheelMesh(0.8f, 0.5f));
            GameObject* mount = GameObject::Create("WheelCollider");
            mount->layer = 14;
            mount->transform()->SetParent(go->transform(), false);
            car.front.push_back(s.cell.z == 2);
        }
        bodies.push_back(rb);
        car.blocks.push_back(rb);
    }
    car.mass += 4 * 70 * 0.15f;
    auto joint = [](Rigidbody* owner, Rigidbody* to) {
        auto* j = owner->gameObject()->AddComponent<FixedJoint>();
        j->SetConnectedBody(to);
        return j;
    };
    // Stackable neighbours (seat - block - block - block - block - engine) and the nitro on its block.
    joint(bodies[4], bodies[0]);
    joint(bodies[0], bodies[1]);
    joint(bodies[1], bodies[2]);
    joint(bodies[2], bodies[3]);
    joint(bodies[3], bodies[5]);
    joint(bodies[6], bodies[2]);
    int wheelIndex = 7;
    for (int hinge : {0, 3, 0, 3}) {
        Rigidbody* w = bodies[wheelIndex++];
        auto* h = w->gameObject()->AddComponent<HingeJoint>();
        h->SetUseSpring(true);
        h->SetSpring({10000, 0, 0});
        h->SetConnectedBody(bodies[hinge]);
    }
    for (int i = 0; i < 4; ++i) {
        Transform* mount = bodies[7 + i]->transform()->Find("WheelCollider");
        auto* wc = mount->gameObject()->AddComponent<WheelCollider>();
        wc->SetRadius(wheelRadius);
        wc->SetSuspensionSpring({car.mass / 4 * 500, 400, 0.5f});
        wc->SetWheelDampingRate(2);
        wc->SetMass(70 * 0.15f);
        wc->SetForwardFriction({0.4f, 1, 0.8f, 0.5f, 4});
        bool isFront = car.front[i];
        wc->SetSidewaysFriction({isFront ? 0.3f : 0.2f, 2, 0.75f, isFront ? 1.5f : 1.8f, 1});
        car.wheels.push_back(wc);
    }
    return car;
}

inline float Yaw(const Transform* t) {
    Vector3 f = t->forward();
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

inline float Tilt(const Transform* t) { return Vector3::Angle(t->up(), Vector3::up()); }

}  // namespace phys
