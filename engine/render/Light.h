#pragma once
// Lights (directional and point), the scene's ambient colour, and glare sprites (lens flares)
// whose size follows their brightness.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/EnumFields.h"

namespace engine {

enum class LightType { Spot, Directional, Point };
enum class LightShadows { None, Hard, Soft };
BLOCKBOUT_ENUM_FIELD(LightType, "Spot", "Directional", "Point");
BLOCKBOUT_ENUM_FIELD(LightShadows, "None", "Hard", "Soft");

class Light : public Behaviour {
public:
    ~Light() override;

    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;       // point lights reach this far
    float spotAngle = 30;   // kept for spot lights, which light like point lights
    LightShadows shadows = LightShadows::None;
    int cullingMask = -1;

    // Enabled lights on active objects.
    static const std::vector<Light*>& All();

    void Fields(FieldIO& io) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unregister();
    bool registered_ = false;
};

struct RenderSettings {
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    static inline float ambientIntensity = 1;
};

// A glow drawn over the scene where its object is, facing the camera. Its size on screen is
// brightness x size x a tenth of the view height; hidden at brightness 0 or below, and by
// anything nearer the camera.
class LensFlare : public Renderer {
public:
    float brightness = 1;
    Color color = Color::white();
    float size = 1;
    // The glow picture; a soft round spot when unset.
    std::shared_ptr<Texture> texture;

    Bounds bounds() const override;
    void Collect(const RenderView& view, std::vector<DrawItem>& out) override;
    void Fields(FieldIO& io) override;

private:
    std::shared_ptr<Mesh> quad_;
    std::shared_ptr<Material> material_;
};

// A soft white spot (alpha falling off from the middle), shared by glares and particles.
std::shared_ptr<Texture2D> DefaultGlowTexture();

}  // namespace engine
