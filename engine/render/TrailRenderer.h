#pragma once
// A ribbon behind a moving object: a point is recorded whenever the object has moved
// minVertexDistance since the last one, and points older than `time` seconds fall away. The
// ribbon faces the camera and narrows and fades from start to end.
#include <memory>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

class TrailRenderer : public Renderer {
public:
    float time = 5;  // seconds a point lives
    float startWidth = 1;
    float endWidth = 0;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    bool emitting = true;
    // Destroys the object once the trail has no points left (after having had some).
    bool autodestruct = false;

    // Forgets every point.
    void Clear();
    void AddPosition(Vector3 p);
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int index) const;

    void LateUpdate() override;
    Bounds bounds() const override;
    void Collect(const RenderView& view, std::vector<DrawItem>& out) override;
    void Fields(FieldIO& io) override;

private:
    struct Point {
        Vector3 position;
        float time;
    };
    void Prune();
    std::vector<Point> points_;
    // The points drawn this frame (the trail and its head), kept for their storage.
    std::vector<Point> drawn_;
    bool hadPoints_ = false;
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> defaultMaterial_;
};

}  // namespace engine
