/*
 * Simulates particles on the CPU and draws the living ones as quads that face the view. LateUpdate
 * calls Simulate, which ages, moves and removes the entries of particles_, then adds new ones
 * through Spawn by rate and by bursts. Play, Stop and Pause steer this through the flags playing_,
 * emitting_ and paused_, while living particles go on moving after emission ends. Collect turns
 * the same list into one reused mesh and queues a single DrawItem for the whole system. The rest
 * converts the settings to and from JSON, and its readers leave the target value untouched when
 * they refuse the input.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"

namespace engine {
namespace {
// Earth gravity, the same the physics world uses by default.
constexpr Vector3 kGravity{0, -9.81f, 0};
// The limit holds for one Spawn request, not for a whole step: the rate, each burst cycle and Emit
// are capped separately. The total is bounded by main.maxParticles.
constexpr int kMaxSpawnPerStep = 10000;

// Reads a nested module object ("main": {...}) with the same field list both ways.
template <class F>
void Module(FieldIO& io, const char* key, F&& fields) {
    nlohmann::json& data = io.data();
    if (io.reading()) {
        // A missing module, or one that is not an object, is skipped, so its fields keep the
        // values they already have.
        if (!data.is_object() || !data.contains(key) || !data[key].is_object()) return;
        FieldIO sub(FieldIO::Mode::Read, data[key], nullptr, key);
        fields(sub);
    } else {
        nlohmann::json obj = nlohmann::json::object();
        FieldIO sub(FieldIO::Mode::Write, obj);
        fields(sub);
        data[key] = std::move(obj);
    }
}
}  // namespace

// Needs the keys in ascending order of time, and holds the end colours outside their range. With
// keys at 0.2 and 0.6, t = 0.3 gives a span of 0.4 and f = 0.25, a quarter of the way to the
// second colour. Two keys at the same time make a hard step: that exact time gives the first one's
// colour, and anything later starts from the second.
Color Gradient::Evaluate(float t) const {
    if (keys.empty()) return Color::white();
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].first) {
            float span = keys[i].first - keys[i - 1].first;
            float f = span > 0 ? (t - keys[i - 1].first) / span : 1;
            return Color::Lerp(keys[i - 1].second, keys[i].second, f);
        }
    return keys.back().second;
}

float ParticleSystem::Random01() {
    // Zero means "not seeded yet", so the seed is taken at the first draw and a later change of
    // randomSeed is not picked up here. The | 1u keeps the state from being zero, a value xorshift
    // could never leave.
    if (rng_ == 0) {
        uint64_t id = randomSeed ? randomSeed : GetInstanceID();
        rng_ = static_cast<uint32_t>(id * 2654435761u) | 1u;
    }
    // xorshift32: the game's own random sequence is left alone.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 to 16777215/16777216 and
    // never reaches 1.
    return static_cast<float>(rng_ >> 8) / 16777216.0f;
}

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    // Without a game object there is no hierarchy to search, so only this system is handled. In
    // the other branch f is not called on this system separately; it has to be in the returned
    // list.
    if (!withChildren || !gameObject()) {
        f(this);
        return;
    }
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(ps);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) {
        // Resuming from a pause keeps time_, the emission debt and the particles, and fires no
        // bursts. Only the path further down starts the cycle from zero, and even that leaves
        // living particles in place.
        if (ps->paused_) {
            ps->paused_ = false;
            return;
        }
        if (ps->playing_ && ps->emitting_) return;
        ps->playing_ = true;
        ps->emitting_ = true;
        ps->time_ = 0;
        ps->emitDebt_ = 0;
        // FireBursts leaves out the start of its window, so a start below zero is needed to
        // include bursts at time 0. The first Simulate then begins at 0, exclusive, and does not
        // fire them a second time.
        ps->FireBursts(-1, 0);
    });
}

// Unless the behaviour asks for clearing, living particles stay and run out their lifetimes. The
// pause has to be lifted for that, because Simulate does nothing while paused_ is set.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem* ps) {
        ps->playing_ = false;
        ps->paused_ = false;
        ps->emitting_ = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps->particles_.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) {
        // An idle, empty system is not marked as paused; otherwise the next Play would only lift
        // the pause and not start it.
        if (ps->playing_ || !ps->particles_.empty()) ps->paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) { ps->particles_.clear(); });
}

// Works whether or not the system is playing, since Spawn checks none of the play flags. A
// negative count becomes 0.
void ParticleSystem::Emit(int count) { Spawn(std::clamp(count, 0, kMaxSpawnPerStep)); }

void ParticleSystem::Spawn(int count) {
    // Room is negative when maxParticles was lowered below the number alive. Nothing is spawned
    // then, and the surplus particles are left to die on their own.
    const int room = std::max(0, main.maxParticles) - static_cast<int>(particles_.size());
    count = std::min(count, room);
    if (count <= 0) return;
    Transform* t = transform();
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;
    for (int i = 0; i < count; ++i) {
        // With the shape disabled, particles start at the local origin and head along local +Z.
        Vector3 pos, dir{0, 0, 1};
        if (shape.enabled) {
            switch (shape.shapeType) {
                case ParticleSystemShapeType::Cone:
                case ParticleSystemShapeType::Circle: {
                    // The square root spreads points evenly over the disc; a plain random radius
                    // would crowd the centre. Half of the draws give r below 0.707, and that inner
                    // circle holds half the area.
                    float a = Random01() * 2 * Mathf::PI, r = std::sqrt(Random01());
                    Vector3 out{std::cos(a) * r, std::sin(a) * r, 0};
                    pos = out * shape.radius;
                    if (shape.shapeType == ParticleSystemShapeType::Circle) {
                        dir = out.sqrMagnitude() > 0 ? out.normalized() : Vector3(1, 0, 0);
                    } else {
                        float s = std::sin(shape.angle * Mathf::Deg2Rad), c = std::cos(shape.angle * Mathf::Deg2Rad);
                        // The tilt grows with the distance from the axis, from straight ahead in
                        // the centre to the full angle at the rim. For an angle of 30 degrees and
                        // r = 0.5 the sideways part is 0.25 against 0.866 forward, about 16
                        // degrees.
                        dir = Vector3(out.x * s, out.y * s, c).normalized();
                    }
                    break;
                }
                case ParticleSystemShapeType::Sphere:
                case ParticleSystemShapeType::Hemisphere: {
                    // A uniform z with a uniform angle around the axis gives directions spread
                    // evenly over the sphere.
                    float z = Random01() * 2 - 1, a = Random01() * 2 * Mathf::PI;
                    float rr = std::sqrt(std::max(0.0f, 1 - z * z));
                    dir = {rr * std::cos(a), rr * std::sin(a), z};
                    if (shape.shapeType == ParticleSystemShapeType::Hemisphere) dir.z = std::fabs(dir.z);
                    // The cube root fills the volume evenly, as the volume within a radius grows
                    // with its cube. It uses dir after the hemisphere fold, so position and
                    // direction lie on the same side.
                    pos = dir * (shape.radius * std::cbrt(Random01()));
                    break;
                }
                case ParticleSystemShapeType::Box:
                    pos = {(Random01() - 0.5f) * shape.boxSize.x, (Random01() - 0.5f) * shape.boxSize.y,
                           (Random01() - 0.5f) * shape.boxSize.z};
                    break;
            }
        }
        Particle p;
        Vector3 vel = dir * main.startSpeed.Evaluate(Random01());
        // World-space particles are converted once, here, and no longer follow the transform.
        // Local ones stay relative to it and are converted when bounds and quads are built.
        if (world && t) {
            p.position = t->TransformPoint(pos);
            p.velocity = t->TransformDirection(vel);
        } else {
            p.position = pos;
            p.velocity = vel;
        }
        // The lower limit keeps CurrentColor, which divides by startLifetime, from dividing by
        // zero.
        p.startLifetime = std::max(1e-4f, main.startLifetime.Evaluate(Random01()));
        p.remainingLifetime = p.startLifetime;
        p.startSize = main.startSize.Evaluate(Random01());
        p.rotation = main.startRotation.Evaluate(Random01());
        p.startColor = main.startColor.Evaluate(Random01());
        particles_.push_back(p);
    }
}

// Fires the burst cycles whose time lies in (from, to]. Steps that share a boundary therefore fire
// each cycle once: a burst at 0.5 with three cycles 0.2 apart falls at 0.5, 0.7 and 0.9, and a
// step from 0.6 to 0.8 fires just the one at 0.7.
void ParticleSystem::FireBursts(float from, float to) {
    if (!emission.enabled) return;
    for (const ParticleBurst& b : emission.bursts) {
        int cycles = std::clamp(b.cycleCount, 1, 1000);
        float interval = std::max(b.repeatInterval, 1e-4f);
        for (int c = 0; c < cycles; ++c) {
            float at = b.time + c * interval;
            // The fraction of the count is cut off, so 2.7 spawns 2. The count is drawn anew for
            // each cycle.
            if (at > from && at <= to) Spawn(std::clamp(static_cast<int>(b.count.Evaluate(Random01())), 0, kMaxSpawnPerStep));
        }
    }
}

void ParticleSystem::Simulate(float dt) {
    if (paused_ || dt <= 0) return;
    dt *= std::max(0.0f, main.simulationSpeed);
    Transform* t = transform();
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;

    // Age and move what is alive (new particles start moving next step).
    Vector3 gravity = kGravity * main.gravityModifier;
    Vector3 force = forceOverLifetime.enabled ? forceOverLifetime.force : Vector3();
    Vector3 extra = velocityOverLifetime.enabled ? velocityOverLifetime.velocity : Vector3();
    if (t) {
        // Bring world-space quantities into the simulation space and back.
        if (!world) gravity = t->InverseTransformDirection(gravity);
        // The vector is converted only when the module's space differs from the simulation space,
        // since particle positions and velocities are stored in the latter.
        if (forceOverLifetime.enabled && (forceOverLifetime.space == ParticleSystemSimulationSpace::World) != world)
            force = world ? t->TransformDirection(force) : t->InverseTransformDirection(force);
        if (velocityOverLifetime.enabled && (velocityOverLifetime.space == ParticleSystemSimulationSpace::World) != world)
            extra = world ? t->TransformDirection(extra) : t->InverseTransformDirection(extra);
    }
    for (Particle& p : particles_) {
        p.remainingLifetime -= dt;
        // Velocity is updated before position, so the move already uses the new speed. The extra
        // velocity is added to the move alone and never stored, so it does not build up from step
        // to step.
        p.velocity += (gravity + force) * dt;
        p.position += (p.velocity + extra) * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.remainingLifetime <= 0; }),
                     particles_.end());

    if (playing_ && emitting_) {
        // The minimum also keeps the fmod below from dividing by zero.
        const float duration = std::max(main.duration, 0.05f);
        float from = time_, to = time_ + dt;
        float rate = emission.enabled ? std::max(0.0f, emission.rateOverTime.Evaluate(Random01())) : 0.0f;
        float emitTime = dt;
        // The last step of a one-shot system emits only for the time left: with a duration of 5
        // and from = 4.98, a step of 0.05 counts as 0.02.
        if (!main.loop && to >= duration) emitTime = std::max(0.0f, duration - from);
        // Fractions of a particle are carried over. A rate of 25 with steps of 0.02 adds 0.5 each
        // time, so one particle appears every second step.
        emitDebt_ += rate * emitTime;
        // A hair of slack so that summed frame times that fall just short still emit.
        int n = static_cast<int>(std::floor(emitDebt_ + 1e-4f));
        // The whole n is taken off even when Spawn makes fewer because of its limits, so refused
        // particles do not pile up for later. The slack can leave the debt slightly below zero,
        // which evens out in the next steps.
        emitDebt_ -= static_cast<float>(n);
        Spawn(std::min(n, kMaxSpawnPerStep));
        if (to < duration) {
            FireBursts(from, to);
            time_ = to;
        } else {
            // A step across the end is split in two. With a duration of 5, from = 4.9 and dt =
            // 0.3, bursts fire in (4.9, 5] and then, when looping, from 0 up to and including 0.2,
            // where time_ continues.
            FireBursts(from, duration);
            if (main.loop) {
                // Each new cycle fires its bursts again.
                float rest = std::fmod(to - duration, duration);
                FireBursts(-1, rest);
                time_ = rest;
            } else {
                time_ = duration;
                emitting_ = false;
            }
        }
    }
    // A finished one-shot system stops once its last particle is gone.
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    // Children are left out, so their systems are not started by this one's playOnAwake.
    if (main.playOnAwake) Play(false);
}

void ParticleSystem::LateUpdate() { Simulate(Time::deltaTime); }

Color ParticleSystem::CurrentColor(const Particle& p) const {
    Color c = p.startColor;
    // The gradient runs over the share of life already spent: with a lifetime of 4 and 1 remaining
    // it is read at 0.75. Its colour multiplies the start colour rather than replacing it.
    if (colorOverLifetime.enabled) c = c * colorOverLifetime.color.Evaluate(1 - p.remainingLifetime / p.startLifetime);
    return c;
}

Bounds ParticleSystem::bounds() const {
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;
    Matrix4x4 m = world ? Matrix4x4::identity() : transform()->localToWorldMatrix();
    // Without particles the result is a box of zero size at the transform, as there is no first
    // position to start from.
    if (particles_.empty()) return Bounds(transform()->position(), Vector3::zero());
    Bounds b(m.MultiplyPoint3x4(particles_[0].position), Vector3::zero());
    float biggest = 0;
    for (const Particle& p : particles_) {
        b.Encapsulate(m.MultiplyPoint3x4(p.position));
        biggest = std::max(biggest, p.startSize);
    }
    // The box so far holds only the centres, so it is grown by the largest start size to allow for
    // the quads around them.
    b.Expand(biggest);
    return b;
}

void ParticleSystem::Collect(const RenderView& view, std::vector<DrawItem>& out) {
    if (particles_.empty()) return;
    Bounds box = bounds();
    // Leaving here skips the mesh work and MarkVisible, but not the simulation, which runs in
    // LateUpdate.
    if (!view.Visible(box)) return;
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>();
        mesh_->name = "Particles";
        mesh_->MarkDynamic();
    }
    const bool world = main.simulationSpace == ParticleSystemSimulationSpace::World;
    Matrix4x4 m = world ? Matrix4x4::identity() : transform()->localToWorldMatrix();
    Vector3 right = view.rotation * Vector3::right(), up = view.rotation * Vector3::up();
    std::vector<Vector3> pos;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
    // Takes back the storage of the last build. The lists must come back empty, because base is
    // counted from pos.size().
    mesh_->Reclaim(pos, uv, col, idx);
    pos.reserve(particles_.size() * 4);
    for (const Particle& p : particles_) {
        Vector3 c = m.MultiplyPoint3x4(p.position);
        // Only the centre goes through the matrix; the size is applied afterwards, so the
        // transform's scale does not change how large a quad is.
        float h = p.startSize * 0.5f;
        float a = p.rotation * Mathf::Deg2Rad;
        // Turns the view's right and up axes within the view plane. At 90 degrees r points along
        // up and u along minus right.
        Vector3 r = (right * std::cos(a) + up * std::sin(a)) * h;
        Vector3 u = (up * std::cos(a) - right * std::sin(a)) * h;
        uint32_t base = static_cast<uint32_t>(pos.size());
        // Corners run bottom left, top left, top right, bottom right, which is clockwise from the
        // view and so matches the front faces of Mesh. The texture coordinates below follow the
        // same order.
        pos.push_back(c - r - u);
        pos.push_back(c - r + u);
        pos.push_back(c + r + u);
        pos.push_back(c + r - u);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        Color k = CurrentColor(p);
        col.insert(col.end(), {k, k, k, k});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh_->SetSubMeshCount(1);
    mesh_->SetIndices({}, 0, false);
    // Positions go in before the rest: Mesh refuses uvs and colours whose length differs from
    // theirs, and indices beyond their end. The false on SetIndices skips computing bounds, as the
    // box is already known.
    mesh_->SetVertices(std::move(pos));
    mesh_->SetUVs(std::move(uv));
    mesh_->SetColors(std::move(col));
    mesh_->SetIndices(std::move(idx), 0, false);
    mesh_->SetBounds(box);
    const Material* mat = sharedMaterial().get();
    if (!mat) {
        // Built at the first draw without an assigned material and then kept for later ones.
        if (!defaultMaterial_) {
            defaultMaterial_ = std::make_shared<Material>(Shader::Find("Particles/Alpha Blended"));
            defaultMaterial_->SetMainTexture(DefaultGlowTexture());
        }
        mat = defaultMaterial_.get();
    }
    DrawItem item;
    // The item holds plain pointers into this system. The next Collect rewrites the same mesh, so
    // an item shows this view's quads only until then.
    item.mesh = mesh_.get();
    item.material = mat;
    item.queue = mat->renderQueue();
    item.sortingOrder = sortingOrder;
    // The whole system has one depth, that of its box centre along the view direction; single
    // particles are not sorted.
    item.depth = Vector3::Dot(box.center - view.position, view.forward);
    item.source = this;
    out.push_back(item);
    MarkVisible(Graphics::frameCount());
}

void ParticleSystem::Fields(FieldIO& io) {
    Renderer::Fields(io);
    io("randomSeed", randomSeed);
    Module(io, "main", [&](FieldIO& m) {
        m("duration", main.duration);
        m("loop", main.loop);
        m("startLifetime", main.startLifetime);
        m("startSpeed", main.startSpeed);
        m("startSize", main.startSize);
        m("startRotation", main.startRotation);
        m("startColor", main.startColor);
        m("gravityModifier", main.gravityModifier);
        m("simulationSpace", main.simulationSpace);
        m("simulationSpeed", main.simulationSpeed);
        m("playOnAwake", main.playOnAwake);
        m("maxParticles", main.maxParticles);
    });
    Module(io, "emission", [&](FieldIO& m) {
        m("enabled", emission.enabled);
        m("rateOverTime", emission.rateOverTime);
        m("bursts", emission.bursts);
    });
    Module(io, "shape", [&](FieldIO& m) {
        m("enabled", shape.enabled);
        m("shapeType", shape.shapeType);
        m("angle", shape.angle);
        m("radius", shape.radius);
        m("boxSize", shape.boxSize);
    });
    Module(io, "velocityOverLifetime", [&](FieldIO& m) {
        m("enabled", velocityOverLifetime.enabled);
        m("velocity", velocityOverLifetime.velocity);
        m("space", velocityOverLifetime.space);
    });
    Module(io, "forceOverLifetime", [&](FieldIO& m) {
        m("enabled", forceOverLifetime.enabled);
        m("force", forceOverLifetime.force);
        m("space", forceOverLifetime.space);
    });
    Module(io, "colorOverLifetime", [&](FieldIO& m) {
        m("enabled", colorOverLifetime.enabled);
        m("color", colorOverLifetime.color);
    });
    main.maxParticles = std::clamp(main.maxParticles, 0, 100000);
}

// ---- field formats: a number or [min, max]; a colour or {"min": c, "max": c};
// [[t, r, g, b, a], ...]; {"time", "count", "cycles", "interval"}

void FieldTraits<MinMaxCurve>::Write(nlohmann::json& j, const MinMaxCurve& v) {
    // A constant becomes a bare number and a range a two-element array, and Read tells the two
    // apart by that form.
    if (v.mode == MinMaxCurve::Mode::Constant)
        j = v.constantMax;
    else
        j = {v.constantMin, v.constantMax};
}

bool FieldTraits<MinMaxCurve>::Read(const nlohmann::json& j, MinMaxCurve& v) {
    if (j.is_number()) {
        v = MinMaxCurve(j.get<float>());
        return true;
    }
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        v = MinMaxCurve(j[0].get<float>(), j[1].get<float>());
        return true;
    }
    return false;
}

void FieldTraits<MinMaxGradient>::Write(nlohmann::json& j, const MinMaxGradient& v) {
    if (v.mode == MinMaxGradient::Mode::Color) {
        to_json(j, v.colorMax);
    } else {
        nlohmann::json a, b;
        to_json(a, v.colorMin);
        to_json(b, v.colorMax);
        j = {{"min", a}, {"max", b}};
    }
}

bool FieldTraits<MinMaxGradient>::Read(const nlohmann::json& j, MinMaxGradient& v) {
    Color a, b;
    if (j.is_array()) {
        if (!FieldTraits<Color>::Read(j, a)) return false;
        v = MinMaxGradient(a);
        return true;
    }
    // Both ends must be present and readable; v is assigned only after both have been parsed.
    if (j.is_object() && j.contains("min") && j.contains("max") && FieldTraits<Color>::Read(j["min"], a) &&
        FieldTraits<Color>::Read(j["max"], b)) {
        v = MinMaxGradient(a, b);
        return true;
    }
    return false;
}

void FieldTraits<Gradient>::Write(nlohmann::json& j, const Gradient& v) {
    // Starting from an array makes a gradient without keys write as [] rather than null.
    j = nlohmann::json::array();
    for (auto& [t, c] : v.keys) j.push_back({t, c.r, c.g, c.b, c.a});
}

bool FieldTraits<Gradient>::Read(const nlohmann::json& j, Gradient& v) {
    // More than 64 keys are refused, and one malformed key refuses the whole gradient.
    if (!j.is_array() || j.size() > 64) return false;
    Gradient g;
    for (auto& k : j) {
        if (!k.is_array() || k.size() != 5) return false;
        for (auto& n : k)
            if (!n.is_number()) return false;
        g.keys.push_back({k[0].get<float>(), Color(k[1].get<float>(), k[2].get<float>(), k[3].get<float>(), k[4].get<float>())});
    }
    // Evaluate relies on ascending times. The stable sort keeps keys of equal time in their given
    // order, which decides the two sides of a hard step.
    std::stable_sort(g.keys.begin(), g.keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
    v = std::move(g);
    return true;
}

void FieldTraits<ParticleBurst>::Write(nlohmann::json& j, const ParticleBurst& v) {
    nlohmann::json count;
    FieldTraits<MinMaxCurve>::Write(count, v.count);
    j = {{"time", v.time}, {"count", count}, {"cycles", v.cycleCount}, {"interval", v.repeatInterval}};
}

bool FieldTraits<ParticleBurst>::Read(const nlohmann::json& j, ParticleBurst& v) {
    if (!j.is_object()) return false;
    ParticleBurst b;
    // A missing or wrongly typed time, cycles or interval keeps its default, whereas an unreadable
    // count refuses the burst. Cycles must be written as an integer: 2.0 is ignored.
    if (j.contains("time") && j["time"].is_number()) b.time = j["time"].get<float>();
    if (j.contains("count") && !FieldTraits<MinMaxCurve>::Read(j["count"], b.count)) return false;
    if (j.contains("cycles") && j["cycles"].is_number_integer()) b.cycleCount = j["cycles"].get<int>();
    if (j.contains("interval") && j["interval"].is_number()) b.repeatInterval = j["interval"].get<float>();
    v = b;
    return true;
}

BLOCKBOUT_COMPONENT(ParticleSystem);

}  // namespace engine
