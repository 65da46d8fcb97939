/*
 * Checks what rays and sphere casts report about a scene: which collider is struck, at what
 * distance and point, with what normal and body. Each test builds its own objects, in some cases
 * steps the simulation, then queries. The expected ray distances follow from geometry, for a box
 * its centre minus half its size along the ray, and are compared with a small tolerance. Several
 * tests query without a step after building, so a query has to see newly made colliders by itself.
 */
#include <gtest/gtest.h>

#include "PhysicsScene.h"
#include "engine/core/World.h"

using namespace engine;

using PhysicsQueryTest = PhysicsTest;

TEST_F(PhysicsQueryTest, RaycastFindsTheFirstHitOnTheLayersAsked) {
    // Three walls across the ray on layers 8, 11 and 26; a ray along +x.
    struct Wall {
        const char* name;
        float x;
        int layer;
    };
    // Each wall is 0.5 thick, so its near face lies 0.25 before its centre: x = 2 gives 1.75. No
    // Rigidbody is added, which is why hit.rigidbody must be null below.
    for (Wall w : {Wall{"Near", 2, 8}, Wall{"Middle", 4, 11}, Wall{"Far", 6, 26}}) {
        GameObject* go = GameObject::Create(w.name);
        go->layer = w.layer;
        go->transform()->SetPosition({w.x, 0, 0});
        go->AddComponent<BoxCollider>()->SetSize({0.5f, 4, 4});
    }
    struct Case {
        int mask;
        float maxDistance;
        const char* expected;  // nullptr: no hit
        float distance;
    };
    // The mask ~(1 << 8) drops only the first wall, so the ray has to pass it and stop at 3.75.
    // The last two cases find nothing because the far face at 5.75 lies beyond the limit of 5, and
    // because no wall is on layer 5.
    const Case cases[] = {
        {Physics::AllLayers, 100, "Near", 1.75f},
        {~(1 << 8), 100, "Middle", 3.75f},
        {1 << 26, 100, "Far", 5.75f},
        {1 << 26, 5, nullptr, 0},
        {1 << 5, 100, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool any = Physics::Raycast({0, 0.3f, 0.2f}, Vector3::right(), hit, c.maxDistance, c.mask);
        // Past this check the result and c.expected agree, so the name comparison below never gets
        // a null string.
        ASSERT_EQ(any, c.expected != nullptr) << "mask " << c.mask;
        if (!any) continue;
        EXPECT_EQ(hit.collider->gameObject()->name, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // The ray starts at x = 0 and runs along +x, so the x of the hit equals its distance.
        EXPECT_NEAR(hit.point.x, c.distance, 1e-4f);
        EXPECT_EQ(hit.normal, Vector3::left());
        EXPECT_EQ(hit.rigidbody, nullptr);
        EXPECT_EQ(hit.transform(), hit.collider->transform());
    }
    // The hits must come back nearest first, with no mask needed to reach all three layers.
    auto all = Physics::RaycastAll({0, 0.3f, 0.2f}, Vector3::right(), 100);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider->gameObject()->name, "Near");
    EXPECT_EQ(all[2].collider->gameObject()->name, "Far");
    EXPECT_FALSE(Physics::Raycast({0, 0.3f, 0.2f}, Vector3::left(), 100));
}

TEST_F(PhysicsQueryTest, RaycastReportsTheChildColliderAndItsBody) {
    Rigidbody* body = phys::Box("Body", {0, 5, 0});
    body->SetUseGravity(false);
    GameObject* arm = GameObject::Create("Arm");
    arm->transform()->SetParent(body->transform(), false);
    arm->transform()->SetLocalPosition({3, 0, 0});
    // The sphere's centre is at (3, 5, 0), so its top is at y = 5.5. The body's own box ends at x
    // = 0.5, which leaves only the arm under the ray.
    arm->AddComponent<SphereCollider>()->SetRadius(0.5f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 10, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider->gameObject(), arm);
    // The arm has no Rigidbody of its own; the one reported is found on its parent.
    EXPECT_EQ(hit.rigidbody, body);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-4f);
    EXPECT_EQ(hit.normal, Vector3::up());
}

TEST_F(PhysicsQueryTest, QueriesSeeTransformsMovedThisFrame) {
    GameObject* post = GameObject::Create("Post");
    post->AddComponent<BoxCollider>();
    Rigidbody* box = phys::Box("Box", {0, 0, 10});
    box->SetUseGravity(false);
    // This step lets the world take in the first poses, post at the origin and box at z = 10, so
    // that the moves below make them stale.
    Steps(1);
    // Moved by script, no step in between.
    post->transform()->SetPosition({0, 0, 5});
    box->transform()->SetPosition({0, 0, 3});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20));
    EXPECT_EQ(hit.collider->gameObject()->name, "Box");
    // The near faces are now at z = 4.5 for the post and 2.5 for the box. A stale box pose would
    // give 9.5.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
}

TEST_F(PhysicsQueryTest, TriggersAreHitUnlessLeftOut) {
    GameObject* zone = GameObject::Create("Zone");
    zone->transform()->SetPosition({0, 0, 3});
    zone->AddComponent<BoxCollider>()->SetTrigger(true);
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 10));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 10, Physics::AllLayers,
                                  QueryTriggerInteraction::Ignore));
    // This setting is global; the fixture's TearDown puts it back, so later tests are not
    // affected.
    Physics::SetQueriesHitTriggers(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 10));
}

TEST_F(PhysicsQueryTest, RaysHitLargeFloorsEverywhere) {
    // Exact ray tests: a floor of a kilometre is hit wherever the ray comes down.
    phys::Floor(0, 500);
    for (int i = 0; i < 200; ++i) {
        // The points run diagonally from (-480, 470) to about (475, -465), inside the floor's half
        // width of 500.
        float x = -480 + i * 4.8f, z = 470 - i * 4.7f;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({x, 0.5f, z}, Vector3::down(), hit, 1)) << x << ", " << z;
        EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);
    }
}

TEST_F(PhysicsQueryTest, SphereCastFindsWhatARayWouldMiss) {
    GameObject* rod = GameObject::Create("Rod");
    rod->transform()->SetPosition({0.8f, 0, 5});
    rod->AddComponent<BoxCollider>()->SetSize({0.2f, 4, 0.2f});
    // The rod covers x from 0.7 to 0.9, so a ray along x = 0 passes beside it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10));
    RaycastHit hit;
    // A radius of 1 first touches the edge at x = 0.7, z = 4.9, when the centre is still sqrt(1 -
    // 0.49), about 0.71, short of it: a distance near 4.19. A radius of 0.5 cannot reach 0.7.
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 1, Vector3::forward(), hit, 10));
    EXPECT_EQ(hit.collider->gameObject(), rod);
    EXPECT_GT(hit.distance, 4.0f);
    EXPECT_LT(hit.distance, 5.0f);
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), hit, 10));
}

// The world keeps what it read of quiet objects: a move anywhere above a collider, made after
// steps in which nothing moved, must still reach it.
TEST_F(PhysicsQueryTest, MovesAboveQuietCollidersStillReachTheWorld) {
    enum Move { BodyParent, StaticParent, ShapeUnderBody, ParentScale };
    for (Move move : {BodyParent, StaticParent, ShapeUnderBody, ParentScale}) {
        Frames(1);  // a fresh world per case
        GameObject* holder = GameObject::Create("Holder");
        GameObject* thing = GameObject::Create("Thing");
        thing->transform()->SetParent(holder->transform());
        thing->transform()->SetLocalPosition({0, 0, 10});
        // The object that carries the collider: the thing itself, or a child of it when the
        // collider sits below the body.
        GameObject* shape = thing;
        Rigidbody* body = nullptr;
        if (move == BodyParent || move == ShapeUnderBody) {
            body = thing->AddComponent<Rigidbody>();
            body->SetUseGravity(false);
            if (move == ShapeUnderBody) {
                shape = GameObject::Create("Shape");
                shape->transform()->SetParent(thing->transform(), false);
            }
        }
        shape->AddComponent<BoxCollider>();
        Steps(5);
        switch (move) {
            case BodyParent:
            case StaticParent: holder->transform()->SetPosition({0, 0, -4}); break;
            case ShapeUnderBody: shape->transform()->SetLocalPosition({0, 0, -4}); break;
            case ParentScale: holder->transform()->SetLocalScale({1, 1, 3}); break;
        }
        Steps(2);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 40)) << move;
        // A move by -4 puts the centre at z = 6 and the face at 5.5. Scaling z by 3 puts the
        // centre at 30 and stretches the half depth to 1.5, hence 28.5.
        const float expected = move == ParentScale ? 28.5f : 5.5f;
        EXPECT_NEAR(hit.distance, expected, 1e-3f) << move;
        // The children go with the holder. A box left at z = 6 would stop the ray of the
        // ParentScale case at 5.5.
        World::DestroyNow(holder);
    }
}
