#pragma once
// Particle systems: emission by rate and bursts from a shape, start values (lifetime, speed,
// size, colour), gravity, velocity and force over lifetime, colour over lifetime, local or
// world simulation. They simulate in LateUpdate with the scaled frame time, headless too, and
// draw as camera-facing quads with their first material.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EnumFields.h"

namespace engine {

enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };
enum class ParticleSystemShapeType { Sphere, Hemisphere, Cone, Box, Circle };
BLOCKBOUT_ENUM_FIELD(ParticleSystemSimulationSpace, "Local", "World");
BLOCKBOUT_ENUM_FIELD(ParticleSystemShapeType, "Sphere", "Hemisphere", "Cone", "Box", "Circle");

// A constant or a random value between two constants.
struct MinMaxCurve {
    enum class Mode { Constant, TwoConstants };
    Mode mode = Mode::Constant;
    float constantMin = 0;
    float constantMax = 0;

    MinMaxCurve() = default;
    MinMaxCurve(float constant) : constantMin(constant), constantMax(constant) {}
    MinMaxCurve(float min, float max) : mode(Mode::TwoConstants), constantMin(min), constantMax(max) {}
    float constant() const { return constantMax; }
    // t01 picks between the two constants.
    float Evaluate(float t01) const { return mode == Mode::Constant ? constantMax : Mathf::Lerp(constantMin, constantMax, t01); }
};

// Colour keys at times 0..1, blended linearly; no keys reads white.
struct Gradient {
    std::vector<std::pair<float, Color>> keys;
    Color Evaluate(float t) const;
};

// A colour or a random colour between two.
struct MinMaxGradient {
    enum class Mode { Color, TwoColors };
    Mode mode = Mode::Color;
    Color colorMin = Color::white();
    Color colorMax = Color::white();

    MinMaxGradient() = default;
    MinMaxGradient(Color c) : colorMin(c), colorMax(c) {}
    MinMaxGradient(Color a, Color b) : mode(Mode::TwoColors), colorMin(a), colorMax(b) {}
    Color color() const { return colorMax; }
    Color Evaluate(float t01) const { return mode == Mode::Color ? colorMax : Color::Lerp(colorMin, colorMax, t01); }
};

struct ParticleBurst {
    float time = 0;
    MinMaxCurve count{30};
    int cycleCount = 1;
    float repeatInterval = 0.01f;
};

struct Particle {
    Vector3 position;  // in the simulation space
    Vector3 velocity;
    float startLifetime = 1;
    float remainingLifetime = 1;
    float startSize = 1;
    float rotation = 0;  // degrees about the view axis
    Color startColor = Color::white();
    float colorPick = 0;
};

class ParticleSystem : public Renderer {
public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        MinMaxCurve startLifetime{5};
        MinMaxCurve startSpeed{5};
        MinMaxCurve startSize{1};
        MinMaxCurve startRotation{0};
        MinMaxGradient startColor{Color::white()};
        float gravityModifier = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        float simulationSpeed = 1;
        bool playOnAwake = true;
        int maxParticles = 1000;
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxCurve rateOverTime{10};
        std::vector<ParticleBurst> bursts;
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25;   // cone
        float radius = 1;   // cone, sphere, circle
        Vector3 boxSize{1, 1, 1};
    };
    struct VelocityOverLifetimeModule {
        bool enabled = false;
        Vector3 velocity;
        ParticleSystemSimulationSpace space = ParticleSystemSimulationSpace::Local;
    };
    struct ForceOverLifetimeModule {
        bool enabled = false;
        Vector3 force;
        ParticleSystemSimulationSpace space = ParticleSystemSimulationSpace::Local;
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    VelocityOverLifetimeModule velocityOverLifetime;
    ForceOverLifetimeModule forceOverLifetime;
    ColorOverLifetimeModule colorOverLifetime;
    uint32_t randomSeed = 0;  // 0: picked from the object

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Spawns particles now, playing or not.
    void Emit(int count);
    // Advances the simulation (LateUpdate does this every frame).
    void Simulate(float dt);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return isPlaying() && emitting_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }
    // Colour of a particle now (start colour x colour over lifetime).
    Color CurrentColor(const Particle& p) const;

    void OnEnable() override;
    void LateUpdate() override;
    Bounds bounds() const override;
    void Collect(const RenderView& view, std::vector<DrawItem>& out) override;
    void Fields(FieldIO& io) override;

private:
    float Random01();
    void Spawn(int count);
    void FireBursts(float from, float to);
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f);

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool paused_ = false;
    bool emitting_ = false;
    float time_ = 0;
    float emitDebt_ = 0;
    uint32_t rng_ = 0;
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> defaultMaterial_;
};

template <>
struct FieldTraits<MinMaxCurve> {
    static void Write(nlohmann::json& j, const MinMaxCurve& v);
    static bool Read(const nlohmann::json& j, MinMaxCurve& v);
};
template <>
struct FieldTraits<MinMaxGradient> {
    static void Write(nlohmann::json& j, const MinMaxGradient& v);
    static bool Read(const nlohmann::json& j, MinMaxGradient& v);
};
template <>
struct FieldTraits<Gradient> {
    static void Write(nlohmann::json& j, const Gradient& v);
    static bool Read(const nlohmann::json& j, Gradient& v);
};
template <>
struct FieldTraits<ParticleBurst> {
    static void Write(nlohmann::json& j, const ParticleBurst& v);
    static bool Read(const nlohmann::json& j, ParticleBurst& v);
};

}  // namespace engine
