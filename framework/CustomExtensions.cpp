/*
 * Changes a single component of a transform, interface rectangle, graphic or material by reading
 * the current value, replacing one part and writing the whole back. The transform setters share
 * SetOne and the material setters share SetMaterialChannel, while rectangles and graphics are
 * handled in place. A null target is ignored throughout, and values are passed on without
 * clamping. No state is kept between calls, so setting two components in a row writes the target
 * twice.
 */
#include "framework/CustomExtensions.h"

#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

namespace {

using Getter = Vector3 (Transform::*)() const;
using Setter = void (Transform::*)(const Vector3&);

// The getter and setter must be a matching pair in the same space, or the two untouched components
// would be carried from one space into the other. The axis is 0, 1 or 2 for x, y or z. With a
// position of (1, 2, 3), axis 1 and v 5, it writes back (1, 5, 3).
void SetOne(Transform* t, Getter get, Setter set, int axis, float v) {
    if (!t) return;
    Vector3 value = (t->*get)();
    value[axis] = v;
    (t->*set)(value);
}

}  // namespace

void CustomExtensions::positionX(Transform* t, float v) { SetOne(t, &Transform::position, &Transform::SetPosition, 0, v); }
void CustomExtensions::positionY(Transform* t, float v) { SetOne(t, &Transform::position, &Transform::SetPosition, 1, v); }
void CustomExtensions::positionZ(Transform* t, float v) { SetOne(t, &Transform::position, &Transform::SetPosition, 2, v); }

void CustomExtensions::localPositionX(Transform* t, float v) {
    SetOne(t, &Transform::localPosition, &Transform::SetLocalPosition, 0, v);
}
void CustomExtensions::localPositionY(Transform* t, float v) {
    SetOne(t, &Transform::localPosition, &Transform::SetLocalPosition, 1, v);
}
void CustomExtensions::localPositionZ(Transform* t, float v) {
    SetOne(t, &Transform::localPosition, &Transform::SetLocalPosition, 2, v);
}

// The other two angles are written back as eulerAngles reports them at that moment, so they need
// not be the numbers a caller set earlier.
void CustomExtensions::eulerAnglesX(Transform* t, float v) { SetOne(t, &Transform::eulerAngles, &Transform::SetEulerAngles, 0, v); }
void CustomExtensions::eulerAnglesY(Transform* t, float v) { SetOne(t, &Transform::eulerAngles, &Transform::SetEulerAngles, 1, v); }
void CustomExtensions::eulerAnglesZ(Transform* t, float v) { SetOne(t, &Transform::eulerAngles, &Transform::SetEulerAngles, 2, v); }

void CustomExtensions::localEulerAnglesX(Transform* t, float v) {
    SetOne(t, &Transform::localEulerAngles, &Transform::SetLocalEulerAngles, 0, v);
}
void CustomExtensions::localEulerAnglesY(Transform* t, float v) {
    SetOne(t, &Transform::localEulerAngles, &Transform::SetLocalEulerAngles, 1, v);
}
void CustomExtensions::localEulerAnglesZ(Transform* t, float v) {
    SetOne(t, &Transform::localEulerAngles, &Transform::SetLocalEulerAngles, 2, v);
}

void CustomExtensions::localScaleX(Transform* t, float v) { SetOne(t, &Transform::localScale, &Transform::SetLocalScale, 0, v); }
void CustomExtensions::localScaleY(Transform* t, float v) { SetOne(t, &Transform::localScale, &Transform::SetLocalScale, 1, v); }
void CustomExtensions::localScaleZ(Transform* t, float v) { SetOne(t, &Transform::localScale, &Transform::SetLocalScale, 2, v); }

// The two-component values of a rectangle don't fit SetOne's Vector3 accessors, so the kept half
// is read straight into the new pair.
void CustomExtensions::anchoredPositionX(RectTransform* t, float v) {
    if (t) t->SetAnchoredPosition({v, t->anchoredPosition().y});
}
void CustomExtensions::anchoredPositionY(RectTransform* t, float v) {
    if (t) t->SetAnchoredPosition({t->anchoredPosition().x, v});
}
void CustomExtensions::sizeDeltaX(RectTransform* t, float v) {
    if (t) t->SetSizeDelta({v, t->sizeDelta().y});
}
void CustomExtensions::sizeDeltaY(RectTransform* t, float v) {
    if (t) t->SetSizeDelta({t->sizeDelta().x, v});
}

// A graphic's colour is a public field, so the channel is written directly with no setter call.
void CustomExtensions::colorR(Graphic* g, float v) { if (g) g->color.r = v; }
void CustomExtensions::colorG(Graphic* g, float v) { if (g) g->color.g = v; }
void CustomExtensions::colorB(Graphic* g, float v) { if (g) g->color.b = v; }
void CustomExtensions::colorA(Graphic* g, float v) { if (g) g->color.a = v; }

namespace {
// The member pointer picks the channel, so one body serves all four setters. The colour is edited
// as a local copy and reaches the material through SetColor.
void SetMaterialChannel(Material* m, float Color::*channel, float v) {
    if (!m) return;
    Color c = m->color();
    c.*channel = v;
    m->SetColor(c);
}
}  // namespace

void CustomExtensions::colorR(Material* m, float v) { SetMaterialChannel(m, &Color::r, v); }
void CustomExtensions::colorG(Material* m, float v) { SetMaterialChannel(m, &Color::g, v); }
void CustomExtensions::colorB(Material* m, float v) { SetMaterialChannel(m, &Color::b, v); }
void CustomExtensions::colorA(Material* m, float v) { SetMaterialChannel(m, &Color::a, v); }
