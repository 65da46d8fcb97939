/*
 * Pins the integer vector's rounding, wrap-around, comparison, hash and text, then the helpers
 * that change one component of a transform, rectangle, image or material. The Vec3 tests work on
 * plain values, while those on ExtensionsTest create scene objects and take their setup from
 * FrameworkTest. Where a test gives the components different values first, a write to the wrong
 * one shows up in the comparison of the whole value.
 */
#include "framework/Vec3.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_map>

#include "FrameworkFixture.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Device.h"
#include "framework/CustomExtensions.h"
#include "framework/SafeArea.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

namespace {

TEST(Vec3, FromFloatsRoundsHalfToEven) {
    EXPECT_EQ(Vec3(Vector3(0.5f, 1.5f, -2.5f)), Vec3(0, 2, -2));
    EXPECT_EQ(Vec3(Vector3(2.4999f, -0.5f, 3.5f)), Vec3(2, 0, 4));
    // The sum is rounded, not the float operand: 1 + 0.5 = 1.5 gives 2, while rounding 0.5 first
    // would give 0 and leave x at 1.
    EXPECT_EQ(Vec3(1, 2, 3) + Vector3(0.5f, 0.5f, -0.5f), Vec3(2, 2, 2));
    EXPECT_EQ(Vector3(3.5f, 0, -1.5f) - Vec3(1, 1, 1), Vec3(2, -1, -2));
    EXPECT_EQ(Vec3(1, 2, 3) + Vec3(-1, 5, 0), Vec3(0, 7, 3));
    int32_t max = std::numeric_limits<int32_t>::max();
    // Addition wraps instead of saturating: the largest value plus 1 becomes the smallest.
    EXPECT_EQ(Vec3(max, 0, 0) + Vec3(1, 0, 0), Vec3(std::numeric_limits<int32_t>::min(), 0, 0));
}

TEST(Vec3, EqualityHashAndText) {
    // A literal pins the hash, so a change of formula fails here even if equal vectors still hash
    // alike.
    EXPECT_EQ(Vec3(1, 2, 3).GetHashCode(), -1128834090);
    Vec3 a(4, -5, 6), b(4, -5, 6);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_NE(a, Vec3(4, -5, 7));
    EXPECT_TRUE(Vector3(4, -5, 6) == a);
    EXPECT_TRUE(a == Vector3(4, -5, 6));
    EXPECT_TRUE(a != Vector3(4, -5, 6.0001f)) << "compared exactly, unlike vectors";
    EXPECT_EQ(Vec3(1, -2, 30).ToString(), "(1,-2,30)");

    std::unordered_map<Vec3, int> table;
    table[Vec3(1, 2, 3)] = 7;
    table[Vec3(3, 2, 1)] = 8;
    // The floats round to (1, 2, 3), so the lookup finds 7; the permuted key (3, 2, 1) keeps its
    // own entry.
    EXPECT_EQ(table.at(Vec3(Vector3(1.2f, 1.8f, 3.0f))), 7);
    EXPECT_EQ(table.size(), 2u);
}

class ExtensionsTest : public FrameworkTest {};

TEST_F(ExtensionsTest, SafeAreaIsTheWholeScreen) {
    Device::SetScreenSize(2400, 1080);
    Rect r = SafeArea::GetSafeArea();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 2400);
    EXPECT_EQ(r.height, 1080);
    EXPECT_TRUE(SafeArea::IsiPhoneXAspectRatio());  // 22.2 rounds to 22
    Device::SetScreenSize(2436, 1125);
    // 2436 / 1125 is about 2.165, and ten times that rounds up to 22; cutting off the fraction
    // would give 21.
    EXPECT_TRUE(SafeArea::IsiPhoneXAspectRatio());
    Device::SetScreenSize(1280, 720);
    EXPECT_FALSE(SafeArea::IsiPhoneXAspectRatio());
}

TEST_F(ExtensionsTest, OneComponentChangesTheOthersStay) {
    Transform* parent = GameObject::Create("Parent")->transform();
    parent->SetPosition({10, 0, 0});
    Transform* t = GameObject::Create("Child")->transform();
    t->SetParent(parent, false);
    t->SetLocalPosition({1, 2, 3});
    t->SetLocalScale({2, 3, 4});
    t->SetLocalEulerAngles({10, 20, 30});

    CustomExtensions::localPositionY(t, 9);
    EXPECT_EQ(t->localPosition(), Vector3(1, 9, 3));
    CustomExtensions::positionX(t, 0);
    EXPECT_EQ(t->position(), Vector3(0, 9, 3));
    // The parent stands at x = 10 without rotation or scale, so world x = 0 means local x = 0 - 10
    // = -10.
    EXPECT_EQ(t->localPosition(), Vector3(-10, 9, 3));
    CustomExtensions::localScaleZ(t, 1);
    EXPECT_EQ(t->localScale(), Vector3(2, 3, 1));
    CustomExtensions::localEulerAnglesY(t, 90);
    Vector3 e = t->localEulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 90, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
    CustomExtensions::localPositionZ(nullptr, 1);  // a missing transform is ignored
}

TEST_F(ExtensionsTest, InterfaceRectanglesAndColours) {
    GameObject* go = GameObject::Create("Panel");
    RectTransform* rt = go->UseTransform<RectTransform>();
    rt->SetAnchoredPosition({5, 6});
    rt->SetSizeDelta({70, 80});
    CustomExtensions::anchoredPositionX(rt, -3);
    CustomExtensions::sizeDeltaY(rt, 12);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(-3, 6));
    EXPECT_EQ(rt->sizeDelta(), Vector2(70, 12));
    CustomExtensions::localScaleY(rt, 0.5f);
    EXPECT_EQ(rt->localScale(), Vector3(1, 0.5f, 1));

    Image* image = go->AddComponent<Image>();
    image->color = Color(0.1f, 0.2f, 0.3f, 0.4f);
    CustomExtensions::colorA(image, 1);
    CustomExtensions::colorR(image, 0.9f);
    EXPECT_EQ(image->color, Color(0.9f, 0.2f, 0.3f, 1));

    Material material;
    material.SetColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
    CustomExtensions::colorG(&material, 0.7f);
    EXPECT_EQ(material.color(), Color(0.1f, 0.7f, 0.3f, 0.4f));
}

}  // namespace
