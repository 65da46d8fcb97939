/*
 * Runs a small cave scene from the camera's object, using the generator component beside it. Start
 * makes the rock texture once and then calls Regenerate, which replaces cave and ball and puts the
 * camera back at the tunnel's start. Update turns key presses into a new Seed or Openness and
 * regenerates, then handles looking and moving. The look direction lives in yaw_ and pitch_, and
 * the camera's rotation is set from them, so code that turns the camera must update both.
 */
#include "modules/CaveHost.h"

#include <cmath>
#include <cstdint>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "modules/Test.h"

using namespace engine;

BLOCKBOUT_COMPONENT(CaveHost);

namespace {

// A UV sphere of radius 1 for the ball.
std::shared_ptr<Mesh> SphereMesh() {
    // The mesh is built on first use and then shared by every ball, so changing it would change
    // them all.
    static const std::shared_ptr<Mesh> mesh = [] {
        auto m = std::make_shared<Mesh>();
        // Both loops include their end value, which gives 13 rows of 17 points. The last point of
        // a row lies on the first, which closes the sphere.
        constexpr int rings = 12, segments = 16;
        std::vector<Vector3> v;
        for (int r = 0; r <= rings; ++r) {
            const float lat = Mathf::PI * static_cast<float>(r) / rings;
            for (int s = 0; s <= segments; ++s) {
                const float lon = 2 * Mathf::PI * static_cast<float>(s) / segments;
                v.emplace_back(std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon));
            }
        }
        std::vector<int> t;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                // The step from one row to the next is 17 points, so r = 1 and s = 2 give a = 19
                // and b = 36 right below it.
                const int a = r * (segments + 1) + s, b = a + segments + 1;
                t.insert(t.end(), {a, a + 1, b, a + 1, b + 1, b});
            }
        m->SetVertices(std::move(v));
        m->SetTriangles(t);
        m->RecalculateNormals();
        return m;
    }();
    return mesh;
}

// A small hash for the atlas grain: the same picture every run.
float Grain(int x, int y) {
    // Unsigned arithmetic wraps on overflow by the rules of the language, so the result is the
    // same on each platform.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // The low 16 bits are scaled to the range 0 to 1, both ends included.
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

}  // namespace

std::shared_ptr<Texture2D> CaveHost::MakeAtlas(int cellSize) {
    // Grey stone, brown earth, moss and slate, all of about the same brightness.
    static const Color rock[4] = {{0.56f, 0.56f, 0.56f}, {0.66f, 0.53f, 0.42f}, {0.48f, 0.60f, 0.44f}, {0.50f, 0.55f, 0.66f}};
    const int size = cellSize * 2;
    auto atlas = std::make_shared<Texture2D>(size, size, TextureFormat::RGBA32, false);
    atlas->name = "CaveAtlas";
    // Point filtering takes the nearest pixel, so neighbouring rock cells do not blend along their
    // border.
    atlas->filterMode = FilterMode::Point;
    std::vector<Color> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Cell 0 is the top-left one; texture rows count from the bottom.
            const int cell = (x < cellSize ? 0 : 1) + (y < cellSize ? 2 : 0);
            // Halving the coordinates makes grains of 2 by 2 pixels. The factor runs from 0.85 to
            // 1.15, so the brightest channel, 0.66, reaches about 0.76.
            const float g = 0.85f + 0.3f * Grain(x / 2, y / 2);
            const Color& c = rock[cell];
            pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
                Color(Mathf::Clamp01(c.r * g), Mathf::Clamp01(c.g * g), Mathf::Clamp01(c.b * g), 1);
        }
    atlas->SetPixels(pixels);
    atlas->Apply();
    return atlas;
}

void CaveHost::Fields(FieldIO& io) {
    io("Openness", Openness);
    io("Seed", Seed);
    io("DungeonColor", DungeonColor);
    io("BallRadius", BallRadius);
    io("MoveSpeed", MoveSpeed);
    io("LookSpeed", LookSpeed);
}

void CaveHost::Start() {
    atlas_ = MakeAtlas();
    Regenerate();
}

void CaveHost::Regenerate() {
    // Without a generator the method leaves before destroying anything, so an earlier cave stays
    // in place.
    auto* generator = GetComponent<Test>();
    if (!generator) {
        Log::Error("CaveHost: no Test component on \"" + name() + "\"; no cave");
        return;
    }
    if (cave_) Destroy(cave_.get());
    if (ball_) Destroy(ball_.get());
    // This call sets Test::FloorPosition, which the camera and ball heights below rely on, so it
    // has to come first.
    cave_ = generator->GenerateCave(Openness, Seed, atlas_, DungeonColor);
    // In the tunnel, at head height above the floor, looking down its length.
    transform()->SetPosition(Vector3(0, Test::FloorPosition + 1.5f, 1));
    // The stored angles are reset along with the rotation, or the next drag would jump back to the
    // old view.
    yaw_ = 0;
    pitch_ = 0;
    transform()->SetRotation(Quaternion::Euler(pitch_, yaw_, 0));
    ball_ = DropBall(Vector3(0.5f, Test::FloorPosition + 1.5f, 5), BallRadius);
}

// Builds the ball from a mesh of radius 1, so the scale alone sets its size.
GameObject* CaveHost::DropBall(Vector3 position, float radius) {
    GameObject* ball = GameObject::Create("Ball");
    ball->transform()->SetPosition(position);
    ball->transform()->SetLocalScale(Vector3(radius, radius, radius));
    ball->AddComponent<MeshFilter>()->SetSharedMesh(SphereMesh());
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    material->SetColor(Color(0.95f, 0.45f, 0.1f, 1));
    ball->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    // The collider's radius follows the scale: 1 here is the radius in the world.
    ball->AddComponent<SphereCollider>()->SetRadius(1);
    ball->AddComponent<Rigidbody>()->SetMass(1);
    return ball;
}

void CaveHost::Update() {
    if (Input::GetKeyDown(KeyCode::R)) {
        Seed = Random::Range(0.0f, 1000.0f);
        Regenerate();
    }
    const bool more = Input::GetKeyDown(KeyCode::Plus) || Input::GetKeyDown(KeyCode::Equals) ||
                      Input::GetKeyDown(KeyCode::KeypadPlus);
    const bool less = Input::GetKeyDown(KeyCode::Minus) || Input::GetKeyDown(KeyCode::KeypadMinus);
    if (more || less) {
        // At either limit the value stays put, yet the cave is still rebuilt.
        Openness = Mathf::Clamp(Openness + (more ? 0.1f : -0.1f), 0.0f, 3.0f);
        Log::Info("Cave: Openness " + text::FormatGeneral(Openness));
        Regenerate();
    }

    // Drag to look.
    const Vector3 mouse = Input::mousePosition();
    if (Input::GetMouseButton(0)) {
        // The first frame of a press only starts the drag, so mouse movement from before the press
        // does not turn the view.
        if (dragging_) {
            // At the default LookSpeed of 0.25, a drag of 40 pixels turns the view by 10 degrees.
            // Pitch stops at 80 degrees either way, short of straight up or down, where the view
            // would tip over.
            yaw_ += (mouse.x - lastMouse_.x) * LookSpeed;
            pitch_ = Mathf::Clamp(pitch_ - (mouse.y - lastMouse_.y) * LookSpeed, -80.0f, 80.0f);
            transform()->SetRotation(Quaternion::Euler(pitch_, yaw_, 0));
        }
        dragging_ = true;
    } else {
        dragging_ = false;
    }
    lastMouse_ = mouse;

    Vector3 move;
    // Movement follows the full view direction, so W climbs when looking up.
    if (Input::GetKey(KeyCode::W)) move += transform()->forward();
    if (Input::GetKey(KeyCode::S)) move -= transform()->forward();
    if (Input::GetKey(KeyCode::D)) move += transform()->right();
    if (Input::GetKey(KeyCode::A)) move -= transform()->right();
    // Opposite keys cancel out, and the test skips that zero vector. Normalizing keeps diagonal
    // movement as fast as straight movement.
    if (move.sqrMagnitude() > 0)
        transform()->SetPosition(transform()->position() + move.normalized() * (MoveSpeed * Time::deltaTime));
}
