/*
 * Turns shader names into shared Shader objects, stores material properties by name, and reduces a
 * material to the small state that decides which draws can be batched. Find fills a cache from a
 * fixed table, so materials naming the same shader hold the same pointer, which DrawState relies
 * on when it compares shaders by address. Material setters write the named maps, keep the main
 * colour and texture mirrored beside them, and raise the version that caches watch. The loader
 * builds a material from JSON through those same setters, so a loaded material obeys the same
 * rules as one made in code.
 */
#include "engine/render/Material.h"

#include <filesystem>
#include <functional>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// One row of the table below. The rows are filled by position, so a field added or moved here must
// be added or moved in each row too.
struct BuiltIn {
    const char* name;
    ShaderProgram program;
    BlendMode blend;
    CullMode cull;
    bool zWrite;
    bool zTest;
    bool alphaTest;
    bool tinted;
    int queue;
};

// The shaders the game draws with: lit opaque and see-through surfaces (blocks, glass,
// decals), flat ones (shadows, flares), particles and the interface.
constexpr BuiltIn kBuiltIns[] = {
    {"Standard", ShaderProgram::Lit, BlendMode::Opaque, CullMode::Back, true, true, false, false, RenderQueue::Geometry},
    {"Standard (Double Sided)", ShaderProgram::Lit, BlendMode::Opaque, CullMode::Off, true, true, false, false,
     RenderQueue::Geometry},
    {"Transparent", ShaderProgram::Lit, BlendMode::AlphaBlend, CullMode::Back, false, true, false, false,
     RenderQueue::Transparent},
    {"Transparent/Cutout", ShaderProgram::Lit, BlendMode::Opaque, CullMode::Back, true, true, true, false,
     RenderQueue::AlphaTest},
    {"Unlit/Color", ShaderProgram::Unlit, BlendMode::Opaque, CullMode::Back, true, true, false, false,
     RenderQueue::Geometry},
    {"Unlit/Texture", ShaderProgram::Unlit, BlendMode::Opaque, CullMode::Back, true, true, false, false,
     RenderQueue::Geometry},
    {"Unlit/Transparent", ShaderProgram::Unlit, BlendMode::AlphaBlend, CullMode::Back, false, true, false, false,
     RenderQueue::Transparent},
    {"Unlit/Transparent Cutout", ShaderProgram::Unlit, BlendMode::Opaque, CullMode::Back, true, true, true, false,
     RenderQueue::AlphaTest},
    {"Unlit/Multiply", ShaderProgram::Unlit, BlendMode::Multiply, CullMode::Back, false, true, false, false,
     RenderQueue::Transparent},
    {"Particles/Alpha Blended", ShaderProgram::Unlit, BlendMode::AlphaBlend, CullMode::Off, false, true, false, true,
     RenderQueue::Transparent},
    {"Particles/Additive", ShaderProgram::Unlit, BlendMode::Additive, CullMode::Off, false, true, false, true,
     RenderQueue::Transparent},
    {"Sprites/Default", ShaderProgram::Unlit, BlendMode::AlphaBlend, CullMode::Off, false, true, false, false,
     RenderQueue::Transparent},
    {"UI/Default", ShaderProgram::UI, BlendMode::AlphaBlend, CullMode::Off, false, false, false, false,
     RenderQueue::Transparent},
};

// Never freed, so shaders stay valid for code that still runs at program exit.
std::map<std::string, std::shared_ptr<Shader>>& ShaderCache() {
    static auto* m = new std::map<std::string, std::shared_ptr<Shader>>();
    return *m;
}
}  // namespace

// Looks in the cache first, then scans the table for an exact, case-sensitive match. An unknown
// name is not cached, so each further request for it scans and warns again.
std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    auto& cache = ShaderCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    for (const BuiltIn& b : kBuiltIns)
        if (name == b.name) {
            auto s = std::make_shared<Shader>();
            s->name = b.name;
            s->program = b.program;
            s->blend = b.blend;
            s->cull = b.cull;
            s->zWrite = b.zWrite;
            s->zTest = b.zTest;
            s->alphaTest = b.alphaTest;
            s->tinted = b.tinted;
            s->renderQueue = b.queue;
            // From here on callers share this one object: changing a field of it changes how all
            // materials using the shader draw.
            cache[name] = s;
            return s;
        }
    Log::Warning("Shader '" + name + "' not found");
    return nullptr;
}

std::vector<std::string> Shader::BuiltInNames() {
    std::vector<std::string> out;
    for (const BuiltIn& b : kBuiltIns) out.emplace_back(b.name);
    return out;
}

Material::Material(std::shared_ptr<Shader> shader) {
    SetShader(std::move(shader));
    name = "Material";
}

// Null falls back to "Standard", which is in the table, so shader_ is set from construction on.
// renderQueue() depends on that, as it reads the shader without a check.
void Material::SetShader(std::shared_ptr<Shader> shader) {
    shader_ = shader ? std::move(shader) : Shader::Find("Standard");
    ++version_;
}

void Material::SetColor(const std::string& property, Color c) {
    colors_[property] = c;
    // The mirror must follow the map, because color() reads only the mirror while GetColor reads
    // only the map.
    if (property == "_Color") mainColor_ = c;
    ++version_;
}

Color Material::GetColor(const std::string& property) const {
    if (auto it = colors_.find(property); it != colors_.end()) return it->second;
    // Mid grey is the neutral tint: a tinted shader doubles it, and 2 x 0.5 = 1 leaves the
    // texture's colour unchanged.
    if (property == "_TintColor") return {0.5f, 0.5f, 0.5f, 0.5f};
    return Color::white();
}

void Material::SetFloat(const std::string& property, float v) {
    floats_[property] = v;
    ++version_;
}

float Material::GetFloat(const std::string& property) const {
    if (auto it = floats_.find(property); it != floats_.end()) return it->second;
    return property == "_Cutoff" ? 0.5f : 0.0f;
}

void Material::SetVector(const std::string& property, Vector4 v) {
    vectors_[property] = v;
    ++version_;
}

Vector4 Material::GetVector(const std::string& property) const {
    auto it = vectors_.find(property);
    return it != vectors_.end() ? it->second : Vector4();
}

// A null texture is stored as an entry too, so afterwards GetTexture returns null but HasProperty
// answers true.
void Material::SetTexture(const std::string& property, std::shared_ptr<Texture> t) {
    // Copied before the move on the next line empties t.
    if (property == "_MainTex") mainTexture_ = t;
    textures_[property] = std::move(t);
    ++version_;
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& property) const {
    auto it = textures_.find(property);
    return it != textures_.end() ? it->second : nullptr;
}

// The main texture's offset lives in its own member and not in the map, so both accessors must
// branch on the name in the same way.
Vector2 Material::GetTextureOffset(const std::string& property) const {
    if (property == "_MainTex") return mainTextureOffset_;
    auto it = textureOffsets_.find(property);
    return it != textureOffsets_.end() ? it->second : Vector2();
}

void Material::SetTextureOffset(const std::string& property, Vector2 o) {
    if (property == "_MainTex") mainTextureOffset_ = o;
    else textureOffsets_[property] = o;
    ++version_;
}

// Counts only what was set by name. A new material answers false for "_Color" although color()
// gives white, and texture offsets are not looked at.
bool Material::HasProperty(const std::string& property) const {
    return colors_.count(property) || floats_.count(property) || vectors_.count(property) || textures_.count(property);
}

// Takes over the properties but keeps this material's shader, render queue and name. The version
// is raised, not copied: taking the other's number could repeat one a cache has already seen for
// this material.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    colors_ = other.colors_;
    floats_ = other.floats_;
    vectors_ = other.vectors_;
    textures_ = other.textures_;
    mainColor_ = other.mainColor_;
    mainTexture_ = other.mainTexture_;
    mainTextureScale_ = other.mainTextureScale_;
    mainTextureOffset_ = other.mainTextureOffset_;
    textureOffsets_ = other.textureOffsets_;
    ++version_;
}

// Returns null when the file is not found, cannot be read or is not a JSON object. Smaller
// mistakes cost only the entry concerned, and a shader that is absent or unknown becomes
// "Standard".
std::shared_ptr<Material> ResourceLoader<Material>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".json", ".mat"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) return nullptr;
    // With exceptions turned off a syntax error gives a discarded value, which is_object() rejects
    // together with arrays and plain values.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        Log::Error("Material file '" + *full + "' is malformed");
        return nullptr;
    }
    std::shared_ptr<Shader> shader;
    if (j.contains("shader") && j["shader"].is_string()) shader = Shader::Find(j["shader"].get<std::string>());
    auto m = std::make_shared<Material>(shader);
    FieldIO io(FieldIO::Mode::Read, j, nullptr, *full);
    Color color = Color::white();
    // Setting white regardless would create a "_Color" entry and make HasProperty report a colour
    // the file does not give.
    if (io.has("color")) {
        io("color", color);
        m->SetColor(color);
    }
    std::shared_ptr<Texture2D> tex;
    io("mainTexture", tex);
    if (tex) m->SetMainTexture(tex);
    Vector2 scale{1, 1}, offset;
    io("mainTextureScale", scale);
    io("mainTextureOffset", offset);
    m->SetMainTextureScale(scale);
    m->SetMainTextureOffset(offset);
    // Stays -1 when the file gives no queue, which leaves the choice to the shader.
    int queue = -1;
    io("renderQueue", queue);
    m->SetRenderQueue(queue);
    // Runs apply on each entry of an optional object. An absent key is normal and passes silently;
    // a value of another type is logged and the rest of the file still loads.
    auto each = [&](const char* key, auto apply) {
        if (!j.contains(key)) return;
        if (!j[key].is_object()) {
            Log::Error("Material file '" + *full + "': '" + key + "' is not an object");
            return;
        }
        for (auto& [k, v] : j[key].items()) apply(k, v);
    };
    // These groups run after the plain keys, so "_Color" here overrides "color", and "_MainTex"
    // under "textures" overrides "mainTexture".
    each("colors", [&](const std::string& k, const nlohmann::json& v) {
        Color c;
        if (FieldTraits<Color>::Read(v, c)) m->SetColor(k, c);
    });
    each("floats", [&](const std::string& k, const nlohmann::json& v) {
        if (v.is_number()) m->SetFloat(k, v.get<float>());
    });
    each("textures", [&](const std::string& k, const nlohmann::json& v) {
        if (v.is_string())
            if (auto t = Resources::Load<Texture2D>(v.get<std::string>())) m->SetTexture(k, t);
    });
    // The last part of the path: "Materials/Glass" gives "Glass".
    m->name = std::filesystem::path(path).filename().string();
    m->resourcePath = path;
    return m;
}

// Holds plain pointers, so the material's shader and texture must stay alive while the state is in
// use.
DrawState DrawState::Of(const Material& m, const Texture* texture) {
    DrawState d;
    d.shader = m.shader().get();
    if (texture) {
        d.texture = texture;
        // A replacement texture is drawn at scale 1 and offset 0, the offsets keeping their
        // default.
        d.uv[0] = d.uv[1] = 1;
    } else {
        d.texture = m.mainTexture().get();
        const Vector2 sc = m.mainTextureScale(), of = m.mainTextureOffset();
        d.uv[0] = sc.x;
        d.uv[1] = sc.y;
        d.uv[2] = of.x;
        d.uv[3] = of.y;
    }
    // Left at 0 for shaders that do not test alpha, so materials differing only in an unused
    // "_Cutoff" still compare equal and share a call.
    d.cutoff = d.shader && d.shader->alphaTest ? m.GetFloat("_Cutoff") : 0;
    return d;
}

bool DrawState::operator==(const DrawState& o) const {
    return shader == o.shader && texture == o.texture && uv[0] == o.uv[0] && uv[1] == o.uv[1] && uv[2] == o.uv[2] &&
           uv[3] == o.uv[3] && cutoff == o.cutoff;
}

// Orders by the same fields that == compares, so sorting puts equal states side by side. A field
// added to one operator must be added to the other. The order follows addresses and can differ
// from run to run.
bool DrawState::operator<(const DrawState& o) const {
    // The built-in < on unrelated pointers has no guaranteed order; std::less does.
    if (shader != o.shader) return std::less<const Shader*>()(shader, o.shader);
    if (texture != o.texture) return std::less<const Texture*>()(texture, o.texture);
    for (int k = 0; k < 4; ++k)
        if (uv[k] != o.uv[k]) return uv[k] < o.uv[k];
    return cutoff < o.cutoff;
}

}  // namespace engine
