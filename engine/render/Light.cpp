/*
 * Keeps a process-wide list of enabled lights and turns a lens flare into one additive quad facing
 * the camera. A light joins the list in OnEnable and leaves it through Unregister, with its own
 * flag guarding both ways, and All hands out the live list. A flare is worked out per view:
 * Collect tests it, sizes it from the projection and appends a draw item that borrows the flare's
 * lazily built mesh and material.
 */
#include "engine/render/Light.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {
// Allocated once and never freed, so lights destroyed during program exit can still take
// themselves off it.
std::vector<Light*>& Registry() {
    static auto* v = new std::vector<Light*>();
    return *v;
}
}  // namespace

// A light destroyed while still enabled would otherwise leave a dangling pointer in the list.
Light::~Light() { Unregister(); }

void Light::OnEnable() {
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
}

void Light::OnDisable() { Unregister(); }

void Light::Unregister() {
    if (!registered_) return;
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    registered_ = false;
}

const std::vector<Light*>& Light::All() { return Registry(); }

void Light::Fields(FieldIO& io) {
    io("lightType", type);  // "type" names the component in files
    io("color", color);
    io("intensity", intensity);
    io("range", range);
    io("spotAngle", spotAngle);
    io("shadows", shadows);
    io("cullingMask", cullingMask);
}

std::shared_ptr<Texture2D> DefaultGlowTexture() {
    static std::shared_ptr<Texture2D> tex = [] {
        const int n = 64;
        auto t = std::make_shared<Texture2D>(n, n, TextureFormat::RGBA32, false);
        t->name = "Glow";
        t->wrapMode = TextureWrapMode::Clamp;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float r = std::sqrt(dx * dx + dy * dy);
                // The corners lie beyond radius 1 and clamp to 0. Squaring softens the rim:
                // halfway out, alpha is 0.5 x 0.5 = 0.25.
                float a = Mathf::Clamp01(1 - r);
                t->SetPixel(x, y, Color(1, 1, 1, a * a));
            }
        t->Apply();
        return t;
    }();
    return tex;
}

Bounds LensFlare::bounds() const { return Bounds(transform()->position(), Vector3::zero()); }

void LensFlare::Collect(const RenderView& view, std::vector<DrawItem>& out) {
    if (brightness <= 0 || size <= 0) return;
    Vector3 p = transform()->position();
    Vector3 toFlare = p - view.position;
    float dist = Vector3::Dot(toFlare, view.forward);
    if (dist <= 0) return;
    if (!view.Visible(Bounds(p, Vector3::zero()))) return;
    // Height of the view at that distance, from the projection's y scale.
    float yScale = view.projection(1, 1);
    bool ortho = view.projection(3, 3) == 1.0f;
    // With yScale 1.732 and distance 10 a perspective view is 11.55 high, so brightness 1 and size
    // 1 give a quad 1.155 across.
    float viewHeight = ortho ? 2.0f / yScale : 2.0f * dist / yScale;
    float s = brightness * size * 0.1f * viewHeight;
    if (!quad_) {
        quad_ = std::make_shared<Mesh>();
        quad_->name = "Flare";
        // Positions go in first, as the UV and triangle setters check against the vertex count.
        quad_->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
        quad_->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        quad_->SetTriangles({0, 1, 2, 0, 2, 3});
        material_ = std::make_shared<Material>(Shader::Find("Particles/Additive"));
    }
    material_->SetMainTexture(texture ? texture : DefaultGlowTexture());
    // Halved because a tinted shader doubles it: red 0.8 is stored as 0.4 and drawn as 0.8.
    material_->SetColor("_TintColor", Color(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f));
    // Drawn a little in front of its object so that the lamp it sits in does not hide it.
    Vector3 towardCamera = (view.position - p).normalized();
    // The half-distance limit keeps a large glare from reaching the camera.
    Vector3 at = p + towardCamera * std::min(s * 0.5f, dist * 0.5f);
    DrawItem item;
    // The item holds plain pointers, so the flare must outlive the use of the list.
    item.mesh = quad_.get();
    item.material = material_.get();
    item.model = Matrix4x4::TRS(at, view.rotation, {s, s, s});
    item.queue = RenderQueue::Transparent + 100;
    item.depth = dist;
    item.source = this;
    out.push_back(item);
    MarkVisible(Graphics::frameCount());
}

void LensFlare::Fields(FieldIO& io) {
    io("brightness", brightness);
    io("color", color);
    io("size", size);
    io("texture", texture);
}

BLOCKBOUT_COMPONENT(Light);
BLOCKBOUT_COMPONENT(LensFlare);

}  // namespace engine
