#pragma once
// Cameras: perspective or orthographic views drawn by depth into the screen or a render
// texture. Screen points are pixels from the bottom-left corner; viewport points are 0..1.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Geometry.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"

namespace engine {

class Camera : public Behaviour {
public:
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in units
    float depth = 0;             // lower draws first
    int cullingMask = -1;        // layers drawn (bit per layer)
    // There is no sky box: Skybox clears to the background colour like SolidColor.
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    Rect rect{0, 0, 1, 1};  // normalised viewport
    std::shared_ptr<RenderTexture> targetTexture;

    // The first enabled camera tagged "MainCamera".
    static Camera* main();
    // Enabled cameras on active objects, in the order they became so.
    static const std::vector<Camera*>& allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    // Pixels of the target (the screen or the target texture).
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;

    // x, y in pixels, z = distance in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 p) const;
    Vector3 ScreenToWorldPoint(Vector3 p) const;
    Vector3 WorldToViewportPoint(Vector3 p) const;
    Vector3 ViewportToWorldPoint(Vector3 p) const;
    Vector3 ScreenToViewportPoint(Vector3 p) const;
    Vector3 ViewportToScreenPoint(Vector3 p) const;
    // From the near plane through the point.
    Ray ScreenPointToRay(Vector3 p) const;
    Ray ViewportPointToRay(Vector3 p) const;

    // Draws this camera now (previews into render textures).
    void Render();

    void Fields(FieldIO& io) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unregister();
    bool registered_ = false;
};

}  // namespace engine
