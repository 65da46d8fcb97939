/*
 * These tests drop, slide, filter and overlap small scenes, then compare body positions,
 * velocities and recorded notices with hand-worked values. A Notices behaviour added to an object
 * stores what it hears while Steps runs the simulation, and the assertions read that record
 * afterwards. A recorder therefore has to be added before the steps whose events it should catch.
 * Tests that loop over cases call Engine::Reset at the top of the loop when a case needs a fresh
 * scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsScene.h"

using namespace engine;

namespace {

// Keeps enters, exits and trigger events in arrival order, so seen[0] is the first thing the
// object heard. The other object's name is copied as a string, so an entry can still be read after
// that object is gone.
struct Notices : Behaviour {
    struct Seen {
        std::string what;
        std::string other;
        Vector3 impulse;
        Vector3 normal;
        // Trigger entries are built from four values and leave this at its default of 0, because a
        // trigger event brings no contact points.
        int contacts = 0;
    };
    std::vector<Seen> seen;
    int stays = 0;
    void OnCollisionEnter(const Collision& c) override { Add("enter", c); }
    // Stays are counted but not stored, otherwise hundreds of resting steps would bury the enter
    // and exit entries.
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnCollisionExit(const Collision& c) override { Add("exit", c); }
    void OnTriggerEnter(Collider* other) override { seen.push_back({"trigger enter", other->gameObject()->name, {}, {}}); }
    void OnTriggerExit(Collider* other) override { seen.push_back({"trigger exit", other->gameObject()->name, {}, {}}); }
    void Add(const char* what, const Collision& c) {
        // The normal is read only when there is a contact point to index. A collision without
        // points is recorded with a zero normal.
        seen.push_back({what, c.gameObject->name, c.impulse, c.contactCount() ? c.GetContact(0).normal : Vector3::zero(),
                        c.contactCount()});
    }
    int Count(const std::string& what) const {
        int n = 0;
        // The comparison yields 0 or 1, so adding it counts the matching entries.
        for (auto& s : seen) n += s.what == what;
        return n;
    }
};

}  // namespace

using PhysicsContactTest = PhysicsTest;

TEST_F(PhysicsContactTest, EnterFiresOncePerNewContactWithAnImpulseThatGrowsWithSpeed) {
    // The heights run in ascending order, so each landing must beat the impulse kept here from the
    // lower drop before it.
    float last = 0;
    for (float height : {0.5f, 2.0f, 6.0f}) {
        Engine::Reset();
        GameObject* floor = phys::Floor();
        auto* floorNotices = floor->AddComponent<Notices>();
        // A unit box centred at 0.5 + height has its underside exactly height above the floor's
        // top at y 0, which makes height the true fall distance. The last argument is the mass, 2
        // kg, used again in the momentum below.
        Rigidbody* box = phys::Box("Box", {0, 0.5f + height, 0}, {1, 1, 1}, 2);
        auto* boxNotices = box->gameObject()->AddComponent<Notices>();
        Steps(250);  // lands, rests and falls asleep
        // This has to be fatal: the lines below index seen[0], which does not exist if no notice
        // came.
        ASSERT_EQ(boxNotices->Count("enter"), 1) << "height " << height;
        ASSERT_EQ(floorNotices->Count("enter"), 1) << "both sides hear it";
        const auto& hit = boxNotices->seen[0];
        EXPECT_EQ(hit.other, "Floor");
        EXPECT_GT(hit.contacts, 0);
        EXPECT_GT(hit.normal.y, 0.99f) << "the normal points from the floor to the box";
        EXPECT_GT(hit.impulse.y, 0) << "the impulse pushes the box up";
        // Each side is told the impulse that acts on itself, so the floor's copy is the box's with
        // its sign turned.
        EXPECT_NEAR(floorNotices->seen[0].impulse.y, -hit.impulse.y, 1e-4f);
        // The first step's impulse stops a body falling at sqrt(2 g h).
        float momentum = 2 * std::sqrt(2 * 9.81f * height);
        EXPECT_GT(hit.impulse.magnitude(), last) << "height " << height;
        // From 2 m the box arrives at sqrt(2 * 9.81 * 2) = 6.26 m/s, a momentum of 12.5, so an
        // impulse from about 7.7 to 17.3 passes. The band is wide because contact may begin
        // partway through a step.
        EXPECT_NEAR(hit.impulse.magnitude(), momentum, momentum * 0.35f + 0.4f) << "height " << height;
        // The highest drop, 6 m, takes about 1.1 s or 55 steps of 0.02 s, which leaves some 195 of
        // the 250 steps in contact.
        EXPECT_GT(boxNotices->stays, 180) << "resting contact stays, asleep or not";
        EXPECT_TRUE(box->IsSleeping());
        EXPECT_EQ(boxNotices->Count("exit"), 0);
        last = hit.impulse.magnitude();
    }
}

TEST_F(PhysicsContactTest, ExitFiresWhenTheBodiesPart) {
    phys::Floor();
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    auto* notices = box->gameObject()->AddComponent<Notices>();
    Steps(10);
    // At 6 m/s upwards the box is about 1 m clear after the next 10 steps, enough to part for good
    // from the floor. The whole flight lasts about 1.2 s, so the later 100 steps include the
    // second landing.
    box->SetVelocity({0, 6, 0});
    Steps(10);
    EXPECT_EQ(notices->Count("enter"), 1);
    EXPECT_EQ(notices->Count("exit"), 1);
    Steps(100);
    EXPECT_EQ(notices->Count("enter"), 2) << "lands again";
}

TEST_F(PhysicsContactTest, FilteredPairsNeverCollide) {
    enum Filter { Group, Layers, Joint };
    for (Filter f : {Group, Layers, Joint}) {
        Engine::Reset();
        Physics::ResetSettings();
        // The lower box is centred at y 5 and the upper at 6.5, leaving a gap of 0.5. A pair that
        // did collide would bring the upper box to rest at y 6.
        Rigidbody* lower = phys::Box("Lower", {0, 5, 0}, {1, 1, 1}, 1, 11);
        lower->SetKinematic(true);
        Rigidbody* upper = phys::Box("Upper", {0, 6.5f, 0}, {1, 1, 1}, 1, f == Layers ? 23 : 11);
        auto* notices = upper->gameObject()->AddComponent<Notices>();
        if (f == Group) {
            lower->SetCollisionGroup(7);
            upper->SetCollisionGroup(7);
        } else if (f == Layers) {
            Physics::IgnoreLayerCollision(11, 23);
            // Asked with the layers swapped, since an ignored pair must hold in both orders.
            EXPECT_TRUE(Physics::GetIgnoreLayerCollision(23, 11));
        } else {
            // A joint keeps its two bodies apart only by holding them: a loose hinge lets them meet.
            auto* hinge = upper->gameObject()->AddComponent<HingeJoint>();
            // From the upper box at y 6.5 this local anchor lies at y 5, the centre of the lower
            // box.
            hinge->SetAnchor({0, -1.5f, 0});
            hinge->SetAxis({0, 1, 0});
            hinge->SetConnectedBody(lower);
            upper->transform()->SetPosition({0, 5.5f, 0});  // overlapping the lower box
        }
        Steps(60);
        EXPECT_TRUE(notices->seen.empty()) << "filter " << f;
        // The hinged box is held by its joint and is not expected to fall. The others drop freely
        // for 1.2 s, about 7 m, which takes them far below 4.
        if (f != Joint) {
            EXPECT_LT(upper->transform()->position().y, 4.0f) << "fell through, filter " << f;
        }
    }
}

TEST_F(PhysicsContactTest, LayersApplyPerColliderInsideOneBody) {
    // A body of two colliders: the one on an ignored layer passes through the floor, the other
    // lands on it.
    Physics::IgnoreLayerCollision(0, 23);
    phys::Floor();
    Rigidbody* body = phys::Box("Body", {0, 2, 0}, {1, 1, 1}, 1);
    GameObject* ghost = GameObject::Create("Ghost");
    ghost->layer = 23;
    ghost->transform()->SetParent(body->transform(), false);
    // The ghost's underside starts at 2 - 1.5 - 0.5 = 0, level with the floor. If it collided, the
    // body would stay up at y 2 instead of coming down to 0.5.
    ghost->transform()->SetLocalPosition({0, -1.5f, 0});
    ghost->AddComponent<BoxCollider>();
    Steps(150);
    EXPECT_NEAR(body->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsContactTest, ChildColliderNoticesReachTheBodysObjectToo) {
    phys::Floor();
    Rigidbody* body = phys::Box("Body", {0, 3, 0}, {1, 1, 1}, 1);
    auto* bodyNotices = body->gameObject()->AddComponent<Notices>();
    GameObject* foot = GameObject::Create("Foot");
    foot->transform()->SetParent(body->transform(), false);
    foot->transform()->SetLocalPosition({0, -1, 0});
    // The sphere reaches 1 + 0.25 = 1.25 below the body's centre, while the body's own box reaches
    // only 0.5. The foot alone touches the floor, so the enter heard by the body must have come
    // through its child.
    foot->AddComponent<SphereCollider>()->SetRadius(0.25f);
    auto* footNotices = foot->AddComponent<Notices>();
    Steps(100);
    EXPECT_EQ(footNotices->Count("enter"), 1);
    EXPECT_EQ(bodyNotices->Count("enter"), 1);
    // The foot has no Rigidbody of its own, so its collider belongs to the body of its parent.
    EXPECT_EQ(foot->GetComponent<SphereCollider>()->attachedRigidbody(), body);
    EXPECT_NEAR(body->transform()->position().y, 1.25f, 0.03f) << "stands on its foot";
}

TEST_F(PhysicsContactTest, TriggerThatGrowsOverABodyFiresEnterOnce) {
    phys::Floor();
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    auto* boxNotices = box->gameObject()->AddComponent<Notices>();
    GameObject* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({3, 0.5f, 0});
    crate->transform()->SetLocalScale({0.1f, 0.1f, 0.1f});
    auto* trigger = crate->AddComponent<BoxCollider>();
    trigger->SetTrigger(true);
    auto* crateNotices = crate->AddComponent<Notices>();
    Steps(120);  // the box falls asleep meanwhile
    for (int i = 0; i < 100; ++i) {
        // The side runs from 0.1 to 6.04. The box's near face is 2.5 from the crate's centre, so a
        // square-on crate would reach it at side 5 and a turned one sooner, through its corner.
        // The overlap then lasts to the end of the loop, so a second enter would mean the pair was
        // lost and found again.
        float s = 0.1f + i * 0.06f;  // grows to about 6 across, spinning
        crate->transform()->SetLocalScale({s, s, s});
        crate->transform()->Rotate({0, 3, 0});
        Steps(1);
    }
    EXPECT_EQ(crateNotices->Count("trigger enter"), 1);
    EXPECT_EQ(boxNotices->Count("trigger enter"), 1);
    EXPECT_EQ(boxNotices->Count("enter"), 1) << "only the floor, the trigger pushes nothing";
    EXPECT_NEAR(box->transform()->position().x, 0, 1e-3f);
    ASSERT_FALSE(crateNotices->seen.empty());
    EXPECT_EQ(crateNotices->seen[0].other, "Box");
    // Shrinking away gives the exit.
    crate->transform()->SetLocalScale({0.1f, 0.1f, 0.1f});
    // The crate is again 0.1 wide at x 3, far from the box.
    Steps(2);
    EXPECT_EQ(crateNotices->Count("trigger exit"), 1);
}

TEST_F(PhysicsContactTest, ACrateGrownFromNothingAndSpunFeelsTheBlocksAndWheelHullsOfAGluedCar) {
    phys::Floor();
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(60);  // settled on its wheels
    // Just outside the front left wheel: growing, it meets the wheel's hull, then the body block
    // behind it.
    Transform* wheel = car.blocks[8]->transform();
    GameObject* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition(wheel->position() + Vector3(-0.6f, 0, 0));
    crate->transform()->SetLocalScale(Vector3::zero());
    crate->AddComponent<BoxCollider>()->SetTrigger(true);
    auto* notices = crate->AddComponent<Notices>();
    Steps(2);
    EXPECT_TRUE(notices->seen.empty()) << "a crate of no size touches nothing";
    for (int i = 1; i <= 25; ++i) {
        // The side grows from 0.08 to 2, so the half width ends at 1. That is enough to cover the
        // 0.6 to the wheel's centre and go on into the block behind.
        const float s = 0.08f * static_cast<float>(i);
        crate->transform()->SetLocalScale({s, s, s});
        crate->transform()->Rotate({0, 50 * 0.02f, 0});
        Steps(1);
    }
    EXPECT_GE(notices->Count("trigger enter"), 2);
    bool hull = false, body = false;
    for (const auto& s : notices->seen) {
        // Notices are told apart by object name, so these two strings must match the names given
        // to the car's parts.
        hull = hull || s.other == "WheelMeshCollider";
        body = body || s.other == "0";
    }
    EXPECT_TRUE(hull) << "the wheel's mesh collider, not its wheel block or the car";
    EXPECT_TRUE(body) << "the block inside the car's glued body";
}

TEST_F(PhysicsContactTest, ADisabledColliderParentedUnderABodyStaysOutOfItsShape) {
    phys::Floor();
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({0, 0.5f, 2.5f});
    wall->AddComponent<BoxCollider>();
    Steps(20);
    // There is no reset between the passes: the solid crate is still under the box, disabled, when
    // the trigger crate joins it.
    for (bool trigger : {false, true}) {
        GameObject* crate = GameObject::Create(trigger ? "Trigger" : "Solid");
        crate->transform()->SetPosition({0, 0.5f, 0});
        auto* c = crate->AddComponent<BoxCollider>();
        // Centred at y 0.5 and z 0, this box would reach down to y -1.5 and forward to z 3, past
        // the wall's face at z 2. If it counted as part of the body's shape, the body would be
        // shoved up or back.
        c->SetSize({4, 4, 6});  // would stand on the floor and reach into the wall
        c->SetTrigger(trigger);
        auto* notices = crate->AddComponent<Notices>();
        // Disabled before the parenting, so at no moment is an enabled collider placed under the
        // body.
        c->SetEnabled(false);
        crate->transform()->SetParent(box->transform(), true);
        Steps(30);
        EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f) << (trigger ? "trigger" : "solid");
        EXPECT_NEAR(box->transform()->position().z, 0, 0.02f) << (trigger ? "trigger" : "solid");
        EXPECT_TRUE(notices->seen.empty()) << (trigger ? "trigger" : "solid");
        // A disabled collider reports no body even though its parent has one.
        EXPECT_EQ(c->attachedRigidbody(), nullptr);
    }
}

TEST_F(PhysicsContactTest, FrictionCombinesByAverage) {
    struct Case {
        float a, b;
    };
    for (Case c : {Case{0.2f, 0.8f}, Case{0.5f, 0.5f}, Case{0.0f, 0.6f}}) {
        Engine::Reset();
        GameObject* floor = phys::Floor();
        floor->GetComponent<BoxCollider>()->SetMaterial({c.a, 0});
        Rigidbody* box = phys::Box("Box", {0, 0.5f, 0}, {1, 1, 1}, 1);
        box->gameObject()->GetComponent<BoxCollider>()->SetMaterial({c.b, 0});
        // The box settles first, so that friction acts from the first step of the slide.
        Steps(20);
        box->SetVelocity({4, 0, 0});
        Steps(10);  // 0.2 s of sliding
        float mu = (c.a + c.b) / 2;
        // For 0.2 on 0.8 the average is 0.5, giving 4 - 0.5 * 9.81 * 0.2 = 3.02 m/s. Multiplying
        // the two would give 0.16 and 3.69 m/s, well outside the tolerance, so the cases tell the
        // rules apart. The max is there because friction can stop the box but not reverse it.
        float expected = std::max(0.0f, 4 - mu * 9.81f * 0.2f);
        EXPECT_NEAR(box->velocity().x, expected, 0.15f) << c.a << " on " << c.b;
    }
}

TEST_F(PhysicsContactTest, AllowingAPairAgainTakesEffectWhileTheyOverlap) {
    // A box held still half inside a plate, the pair filtered out; once allowed, the plate pushes
    // it out although neither moved since.
    Physics::SetGravity(Vector3::zero());
    enum Change { Matrix, Group };
    // Gravity was set once before this loop, so the test relies on Engine::Reset leaving it alone;
    // otherwise the filtered box would fall through the plate.
    for (Change change : {Matrix, Group}) {
        Engine::Reset();
        Rigidbody* plate = phys::Box("Plate", {0, -0.5f, 0}, {10, 1, 10}, 1, 0);
        plate->SetKinematic(true);
        if (change == Matrix) {
            Physics::IgnoreLayerCollision(0, 23);
        } else {
            plate->SetCollisionGroup(4);
        }
        // The plate's top is at y 0 and the box's underside at 0.2 - 0.5 = -0.3, so the overlap is
        // 0.3 deep. Pushed fully out, the box would be centred at 0.5.
        Rigidbody* box = phys::Box("Box", {0, 0.2f, 0}, {1, 1, 1}, 1, 23);
        // A threshold of 0 keeps the motionless box from falling asleep, so it is still simulated
        // when the filter is lifted.
        box->SetSleepThreshold(0);
        if (change == Group) box->SetCollisionGroup(4);
        Steps(20);
        EXPECT_NEAR(box->transform()->position().y, 0.2f, 1e-5f) << "left alone, change " << change;
        // Passing false allows the pair again. It also clears the way for the Group pass, which
        // uses the same layers 0 and 23 and must be filtered by group alone.
        if (change == Matrix) Physics::IgnoreLayerCollision(0, 23, false);
        else box->SetCollisionGroup(0);
        Steps(60);
        EXPECT_GT(box->transform()->position().y, 0.45f) << "pushed out, change " << change;
    }
}
