#pragma once
// Drawable interface elements and their meshes.
//
// A Graphic describes its look as a mesh in its rect's local space (PopulateMesh); the mesh
// effects on the same object (BaseMeshEffect: gradients, shadows, outlines) then rewrite the
// vertices in component order (BuildMesh). The renderer draws that mesh with the object's
// localToWorldMatrix, the graphic's mainTexture() (none: plain white), and each vertex colour
// multiplied by the draw item's tint (see Canvas::BuildDrawList). Nothing here needs a renderer:
// layout and hit tests work headless.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Canvas;
class RectTransform;
class Texture;

struct UIVertex {
    Vector3 position;
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    // Text meshes keep the glyph's index in Text::glyphs() in uv1.x.
    Vector2 uv1;
};

// Vertices and triangles (three indices each) of one graphic.
class VertexHelper {
public:
    void Clear() {
        vertices_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }
    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv0);
    void AddTriangle(int a, int b, int c);
    // Four corners in order (bottom-left, top-left, top-right, bottom-right): two triangles.
    void AddUIVertexQuad(const UIVertex (&quad)[4]);
    // Out-of-range indices are ignored (with a log line).
    void PopulateUIVertex(UIVertex& v, int i) const;
    void SetUIVertex(const UIVertex& v, int i);

    std::vector<UIVertex>& vertices() { return vertices_; }
    const std::vector<UIVertex>& vertices() const { return vertices_; }
    std::vector<int>& indices() { return indices_; }
    const std::vector<int>& indices() const { return indices_; }

private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

// What a graphic's mesh is made from, as bytes: the mesh is rebuilt only when they change.
class MeshKey {
public:
    void Clear() { size_ = 0; }
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(Grow(sizeof(T)), &v, sizeof(T));
    }
    void Add(const std::string& s) {
        Add(s.size());
        if (!s.empty()) std::memcpy(Grow(s.size()), s.data(), s.size());
    }
    bool operator==(const MeshKey& o) const {
        return size_ == o.size_ && (size_ == 0 || std::memcmp(bytes_.data(), o.bytes_.data(), size_) == 0);
    }
    // Copies the bytes into storage this key already holds where it can.
    void Assign(const MeshKey& o) {
        if (bytes_.size() < o.size_) bytes_.resize(o.size_);
        if (o.size_) std::memcpy(bytes_.data(), o.bytes_.data(), o.size_);
        size_ = o.size_;
    }

private:
    // Room for n more bytes; the storage only grows, so a key filled every frame keeps it.
    unsigned char* Grow(size_t n) {
        if (bytes_.size() < size_ + n) bytes_.resize(std::max(bytes_.size() * 2, size_ + n));
        unsigned char* at = bytes_.data() + size_;
        size_ += n;
        return at;
    }
    std::vector<unsigned char> bytes_;
    size_t size_ = 0;
};

class Graphic : public Behaviour {
public:
    Graphic() = default;
    ~Graphic() override;

    Color color = Color::white();
    // Takes part in pointer hit tests.
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The nearest canvas up the hierarchy (or null).
    Canvas* canvas() const;

    // The state-transition tint: multiplies the colour when drawn and never changes `color`.
    // Cross-fades move it over `duration` seconds, on unscaled time when `ignoreTimeScale`.
    Color tintColor() const { return tint_; }
    void SetTintColor(Color c);
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    bool IsFading() const { return fade_.active; }
    // Where a running fade is heading (the tint itself when none runs).
    Color fadeTarget() const { return fade_.active ? fade_.to : tint_; }

    // PopulateMesh, then every enabled mesh effect on this object, in component order.
    void BuildMesh(VertexHelper& vh);
    // The element's own mesh; the default is one quad over the rect in `color`.
    virtual void PopulateMesh(VertexHelper& vh);
    // The texture drawn with; null for plain white.
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

    // BuildMesh's result, kept: rebuilt only when what it is made from changed (the graphic's
    // fields, its text, its colour, its rect, its canvas's scale, its mesh effects) or after
    // SetVerticesDirty.
    const VertexHelper& CachedMesh();
    // Rises with every rebuild of CachedMesh, never the same for two graphics.
    uint64_t meshVersion() const { return meshVersion_; }
    // For changes the graphic cannot see in its own fields.
    void SetVerticesDirty() { meshDirty_ = true; }
    // Rebuilds of CachedMesh by all graphics so far.
    static long long meshRebuilds();

    // Hit test of a screen point against the rect (and IsRaycastLocationValid).
    bool Raycast(Vector2 screenPoint) const;
    virtual bool IsRaycastLocationValid(Vector2 /*screenPoint*/) const { return true; }

    void Awake() override;
    void Fields(FieldIO& io) override;

    // Advances every running cross-fade (the interface's frame step).
    static void AdvanceFades(float unscaledDeltaTime, float deltaTime);

protected:
    // Everything PopulateMesh reads: the base writes the colour and the rect, each subclass adds
    // the fields its PopulateMesh uses.
    virtual void MeshInputs(MeshKey& key) const;

private:
    struct Fade {
        bool active = false;
        Color from, to;
        float duration = 0, elapsed = 0;
        bool ignoreTimeScale = true;
    };
    bool StepFade(float dt);

    Color tint_ = Color::white();
    Fade fade_;
    VertexHelper mesh_;
    MeshKey meshKey_;
    uint64_t meshVersion_ = 0;
    bool meshDirty_ = true;
};

// Rewrites a graphic's vertices after it built them (gradients, shadows, outlines).
class BaseMeshEffect : public Behaviour {
public:
    virtual void ModifyMesh(VertexHelper& vh) = 0;
    bool IsActive() const { return isActiveAndEnabled(); }
    Graphic* graphic() const;
    // Writes what ModifyMesh reads besides the mesh; false (the default) when the effect does
    // not say, and its graphic is then rebuilt every time it is asked for.
    virtual bool MeshInputs(MeshKey& /*key*/) const { return false; }
};

// A copy of the mesh behind it, offset and in one colour.
class Shadow : public BaseMeshEffect {
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vector2 effectDistance{1, -1};
    // The copy's alpha is also multiplied by each vertex's own alpha.
    bool useGraphicAlpha = true;

    void ModifyMesh(VertexHelper& vh) override;
    bool MeshInputs(MeshKey& key) const override;
    void Fields(FieldIO& io) override;

protected:
    void AddCopies(VertexHelper& vh, const std::vector<Vector2>& offsets) const;
};

// Four shadow copies around the mesh, at (+-x, +-y) of the effect distance.
class Outline : public Shadow {
public:
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace engine
