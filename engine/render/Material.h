#pragma once
// Shaders (the built-in set, found by name) and materials: a shader plus named colours,
// floats, vectors and textures. "_Color" and "_MainTex" are the main colour and texture;
// particle shaders also read "_TintColor". Material files: Resources::Load<Material>(
// "Materials/Glass") reads Materials/Glass.json:
//   {"shader": "Transparent", "color": [1, 1, 1, 0.4], "mainTexture": "Textures/Glass",
//    "renderQueue": 3000, "colors": {"_TintColor": [...]}, "floats": {"_Cutoff": 0.5}}
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Asset.h"
#include "engine/render/Texture.h"

namespace engine {

enum class BlendMode { Opaque, AlphaBlend, Additive, Multiply };
enum class CullMode { Off, Front, Back };
// How the backend colours a fragment.
enum class ShaderProgram {
    Lit,    // ambient + directional and point lights, vertex colour x texture x colour
    Unlit,  // vertex colour x texture x colour
    UI      // as unlit, drawn without depth and clipped by masks
};

namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
}  // namespace RenderQueue

class Shader : public Asset {
public:
    // The built-in shader of that name; null (and a log line) when there is none.
    static std::shared_ptr<Shader> Find(const std::string& name);
    static std::vector<std::string> BuiltInNames();

    ShaderProgram program = ShaderProgram::Lit;
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    bool zWrite = true;
    bool zTest = true;
    bool alphaTest = false;  // discard below "_Cutoff"
    bool tinted = false;     // colour = 2 x "_TintColor" instead of "_Color"
    int renderQueue = RenderQueue::Geometry;
};

class Material : public Asset {
public:
    // A null shader gets "Standard".
    explicit Material(std::shared_ptr<Shader> shader = nullptr);
    // A copy with its own properties (an instance of the original).
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    const std::shared_ptr<Shader>& shader() const { return shader_; }
    void SetShader(std::shared_ptr<Shader> shader);

    // The main colour and texture are kept beside the named ones: the frame reads them for
    // every item it draws.
    Color color() const { return mainColor_; }
    void SetColor(Color c) { SetColor("_Color", c); }
    const std::shared_ptr<Texture>& mainTexture() const { return mainTexture_; }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
    Vector2 mainTextureScale() const { return mainTextureScale_; }
    void SetMainTextureScale(Vector2 s) {
        mainTextureScale_ = s;
        ++version_;
    }
    Vector2 mainTextureOffset() const { return mainTextureOffset_; }
    void SetMainTextureOffset(Vector2 o) {
        mainTextureOffset_ = o;
        ++version_;
    }
    // Offset of a texture property by name; "_MainTex" is the main texture's offset.
    Vector2 GetTextureOffset(const std::string& property) const;
    void SetTextureOffset(const std::string& property, Vector2 o);

    // The shader's queue unless set (-1 = the shader's).
    int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue; }
    void SetRenderQueue(int queue) {
        renderQueue_ = queue;
        ++version_;
    }

    // Unset colours read white ("_TintColor" reads mid grey), unset floats 0 ("_Cutoff" 0.5).
    void SetColor(const std::string& property, Color c);
    Color GetColor(const std::string& property) const;
    void SetFloat(const std::string& property, float v);
    float GetFloat(const std::string& property) const;
    void SetInt(const std::string& property, int v) { SetFloat(property, static_cast<float>(v)); }
    int GetInt(const std::string& property) const { return static_cast<int>(GetFloat(property)); }
    void SetVector(const std::string& property, Vector4 v);
    Vector4 GetVector(const std::string& property) const;
    void SetTexture(const std::string& property, std::shared_ptr<Texture> t);
    std::shared_ptr<Texture> GetTexture(const std::string& property) const;
    bool HasProperty(const std::string& property) const;
    void CopyPropertiesFromMaterial(const Material& other);

    // Rising number of the content (for caches keyed on the material).
    uint64_t version() const { return version_; }

private:
    std::shared_ptr<Shader> shader_;
    Color mainColor_ = Color::white();
    std::shared_ptr<Texture> mainTexture_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    std::map<std::string, Vector4> vectors_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    Vector2 mainTextureScale_{1, 1};
    Vector2 mainTextureOffset_;
    std::map<std::string, Vector2> textureOffsets_;  // other texture properties
    int renderQueue_ = -1;
    uint64_t version_ = 1;
};

template <>
struct ResourceLoader<Material> {
    static std::shared_ptr<Material> Load(const std::string& path);
};

// What a draw call takes from a material besides its colour: the shader, the main texture and
// its placement, and the cut-off when the shader tests alpha. Draws with equal states can share
// one call.
struct DrawState {
    const Shader* shader = nullptr;
    const Texture* texture = nullptr;
    float uv[4] = {0, 0, 0, 0};  // texture scale x, y, offset x, y
    float cutoff = 0;

    // The material's own state; `texture`, when given, replaces its main texture and placement.
    static DrawState Of(const Material& m, const Texture* texture = nullptr);
    bool operator==(const DrawState& o) const;
    bool operator<(const DrawState& o) const;
};

}  // namespace engine
