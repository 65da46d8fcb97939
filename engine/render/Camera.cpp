/*
 * Keeps a list of enabled cameras and converts points between world, viewport and screen space.
 * Viewport coordinates run from 0 to 1 across the camera's pixel rectangle, and z carries the
 * distance in front of the camera throughout. Screen conversions go through viewport space, so the
 * target size and the camera's rect are applied in one place.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/platform/Device.h"

namespace engine {
namespace {
std::vector<Camera*>& Registry() {
    static auto* v = new std::vector<Camera*>();
    return *v;
}
}  // namespace

Camera::~Camera() { Unregister(); }

void Camera::OnEnable() {
    // Guards against a second entry, which would list the camera twice.
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
}

void Camera::OnDisable() { Unregister(); }

void Camera::Unregister() {
    if (!registered_) return;
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    registered_ = false;
}

// Among several tagged cameras the one enabled earliest wins. Disabled ones are not in the list.
Camera* Camera::main() {
    for (Camera* c : Registry())
        if (c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

// This is the live list, so enabling or disabling a camera while looping over it changes it.
const std::vector<Camera*>& Camera::allCameras() { return Registry(); }

Rect Camera::pixelRect() const {
    float w = targetTexture ? static_cast<float>(targetTexture->width()) : static_cast<float>(Device::ScreenWidth());
    float h = targetTexture ? static_cast<float>(targetTexture->height()) : static_cast<float>(Device::ScreenHeight());
    // The edges are clamped rather than the size: x from -0.25 to 0.25 on a 1000 pixel target
    // gives 0 to 250.
    float x0 = Mathf::Clamp01(rect.xMin()) * w, y0 = Mathf::Clamp01(rect.yMin()) * h;
    float x1 = Mathf::Clamp01(rect.xMax()) * w, y1 = Mathf::Clamp01(rect.yMax()) * h;
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// At least one pixel, so aspect() cannot divide by zero.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(pixelRect().width)); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(pixelRect().height)); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Unit scale keeps the object's own scale out of the view. The z flip then puts points in
    // front of the camera at negative z.
    Matrix4x4 pose = Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one());
    return Matrix4x4::Scale({1, 1, -1}) * pose.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    // Keeps near above zero and far beyond near, so the depth range cannot collapse.
    float n = std::max(nearClipPlane, 1e-4f);
    float f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, n, f);
    }
    return Matrix4x4::Perspective(Mathf::Clamp(fieldOfView, 1e-3f, 179.0f), aspect(), n, f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    Matrix4x4 view = worldToCameraMatrix();
    Vector3 eye = view.MultiplyPoint3x4(p);
    Vector4 clip = projectionMatrix() * Vector4(eye, 1);
    float w = clip.w;
    // Avoids dividing by zero for a point level with the camera.
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -eye.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 p) const {
    Rect r = pixelRect();
    return {r.x + p.x * r.width, r.y + p.y * r.height, p.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 p) const {
    Rect r = pixelRect();
    return {r.width > 0 ? (p.x - r.x) / r.width : 0, r.height > 0 ? (p.y - r.y) / r.height : 0, p.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

// Inverse of WorldToViewportPoint. With a 90 degree field of view and aspect 2, the right edge at
// depth 10 lies 20 units to the side.
Vector3 Camera::ViewportToWorldPoint(Vector3 p) const {
    float nx = p.x * 2 - 1, ny = p.y * 2 - 1, d = p.z;
    Vector3 eye;
    if (orthographic) {
        eye = {nx * orthographicSize * aspect(), ny * orthographicSize, -d};
    } else {
        float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
        eye = {nx * d * t * aspect(), ny * d * t, -d};
    }
    return cameraToWorldMatrix().MultiplyPoint3x4(eye);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 p) const { return ViewportToWorldPoint(ScreenToViewportPoint(p)); }

Ray Camera::ViewportPointToRay(Vector3 p) const {
    Vector3 a = ViewportToWorldPoint({p.x, p.y, nearClipPlane});
    if (orthographic) return Ray(a, transform()->forward());
    // A second point one unit deeper gives the direction through that viewport position.
    Vector3 b = ViewportToWorldPoint({p.x, p.y, nearClipPlane + 1});
    return Ray(a, b - a);
}

Ray Camera::ScreenPointToRay(Vector3 p) const { return ViewportPointToRay(ScreenToViewportPoint(p)); }

void Camera::Render() { Graphics::RenderCamera(*this); }

void Camera::Fields(FieldIO& io) {
    io("fieldOfView", fieldOfView);
    io("nearClipPlane", nearClipPlane);
    io("farClipPlane", farClipPlane);
    io("orthographic", orthographic);
    io("orthographicSize", orthographicSize);
    io("depth", depth);
    io("cullingMask", cullingMask);
    io("clearFlags", clearFlags);
    io("backgroundColor", backgroundColor);
    io("rect", rect);
    io("targetTexture", targetTexture);
}

BLOCKBOUT_COMPONENT(Camera);

}  // namespace engine
