#pragma once
// Setters that change one component of a position, rotation, scale, anchored position, size or
// colour and keep the others.
#include "engine/core/Transform.h"

namespace engine {
class RectTransform;
class Graphic;
class Material;
}  // namespace engine

struct CustomExtensions {
    // World position.
    static void positionX(engine::Transform* t, float v);
    static void positionY(engine::Transform* t, float v);
    static void positionZ(engine::Transform* t, float v);
    // Local position.
    static void localPositionX(engine::Transform* t, float v);
    static void localPositionY(engine::Transform* t, float v);
    static void localPositionZ(engine::Transform* t, float v);
    // World rotation as euler angles in degrees.
    static void eulerAnglesX(engine::Transform* t, float v);
    static void eulerAnglesY(engine::Transform* t, float v);
    static void eulerAnglesZ(engine::Transform* t, float v);
    // Local rotation as euler angles in degrees.
    static void localEulerAnglesX(engine::Transform* t, float v);
    static void localEulerAnglesY(engine::Transform* t, float v);
    static void localEulerAnglesZ(engine::Transform* t, float v);
    // Local scale.
    static void localScaleX(engine::Transform* t, float v);
    static void localScaleY(engine::Transform* t, float v);
    static void localScaleZ(engine::Transform* t, float v);

    // Anchored position and size relative to the anchors of an interface rectangle (its local
    // scale goes through the transform setters above).
    static void anchoredPositionX(engine::RectTransform* t, float v);
    static void anchoredPositionY(engine::RectTransform* t, float v);
    static void sizeDeltaX(engine::RectTransform* t, float v);
    static void sizeDeltaY(engine::RectTransform* t, float v);

    // Colour of an interface image or text, 0 to 1 per channel.
    static void colorR(engine::Graphic* g, float v);
    static void colorG(engine::Graphic* g, float v);
    static void colorB(engine::Graphic* g, float v);
    static void colorA(engine::Graphic* g, float v);
    // A material's main colour.
    static void colorR(engine::Material* m, float v);
    static void colorG(engine::Material* m, float v);
    static void colorB(engine::Material* m, float v);
    static void colorA(engine::Material* m, float v);
};
