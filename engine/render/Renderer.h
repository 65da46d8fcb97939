#pragma once
// Things that draw: the renderer base (materials, shadow flags, the registry the frame walks),
// meshes on objects (MeshFilter + MeshRenderer) and skinned figures (SkinnedMeshRenderer).
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Geometry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/ui/EnumFields.h"

namespace engine {

struct DrawItem;
struct RenderView;

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };
BLOCKBOUT_ENUM_FIELD(ShadowCastingMode, "Off", "On", "TwoSided", "ShadowsOnly");

class Renderer : public Behaviour {
public:
    Renderer() = default;
    ~Renderer() override;

    // Shared materials: changing one changes every renderer that uses it.
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
    // Counts changes of which materials this renderer holds (not of what they contain).
    uint64_t materialsStamp() const { return materialsChanged_; }
    // This renderer's own copy of its first material, made on first use ("Name (Instance)").
    std::shared_ptr<Material> material();
    // Own copies of all materials.
    const std::vector<std::shared_ptr<Material>>& materials();
    // Uses the given material as this renderer's own.
    void SetMaterial(std::shared_ptr<Material> m);
    void SetMaterials(std::vector<std::shared_ptr<Material>> m);

    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;
    int sortingOrder = 0;

    // World-space box around what this draws.
    virtual Bounds bounds() const;
    // Drawn by some camera in the last rendered frame.
    bool isVisible() const { return visibleFrame_ >= 0 && visibleFrame_ + 1 >= lastRenderedFrame(); }

    // Adds what this renderer draws for one camera.
    virtual void Collect(const RenderView& view, std::vector<DrawItem>& out) = 0;

    void Fields(FieldIO& io) override;
    void OnEnable() override;
    void OnDisable() override;

    // Renderers that are enabled on active objects, in the order they became so.
    static const std::vector<Renderer*>& All();
    // The part of All() not drawn through a rigid group, in the same order.
    static const std::vector<Renderer*>& Ungrouped();

    // Internal, for the frame.
    void MarkVisible(int frame) { visibleFrame_ = frame; }
    static int lastRenderedFrame();
    // In All(): enabled on an active object.
    bool registered() const { return registered_; }
    // Drawn through its rigid group's merged mesh: the frame leaves its own items out.
    bool drawnInGroup() const { return drawnInGroup_; }
    void SetDrawnInGroup(bool on);

protected:
    void AddMeshItems(const RenderView& view, const Mesh& mesh, const Matrix4x4& model, std::vector<DrawItem>& out);

private:
    void Register();
    void Unregister();
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> owned_;
    uint64_t materialsChanged_ = 0;
    int visibleFrame_ = -1;
    bool registered_ = false;
    bool drawnInGroup_ = false;
};

class MeshFilter : public Component {
public:
    ~MeshFilter() override;
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> m) {
        mesh_ = std::move(m);
        owned_ = false;
    }
    // This filter's own copy of its mesh, made on first use.
    std::shared_ptr<Mesh> mesh();
    // Uses the given mesh as this filter's own.
    void SetMesh(std::shared_ptr<Mesh> m) {
        mesh_ = std::move(m);
        owned_ = true;
    }
    void Fields(FieldIO& io) override;

private:
    std::shared_ptr<Mesh> mesh_;
    bool owned_ = false;
};

class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
    void Collect(const RenderView& view, std::vector<DrawItem>& out) override;

private:
    // The object's mesh filter, found once (looking it up was a good part of a frame).
    MeshFilter* Filter();
    Ref<MeshFilter> filter_;
};

// A mesh bent by bone transforms (linear blend of up to four bones per vertex). Without bones
// or weights it draws like a mesh renderer.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    std::vector<Ref<Transform>> bones;
    Ref<Transform> rootBone;
    // Skin the mesh even when the box says it is off screen.
    bool updateWhenOffscreen = false;

    Bounds bounds() const override;
    void Collect(const RenderView& view, std::vector<DrawItem>& out) override;
    // Positions and normals after skinning, in world space (also for tests and picking).
    bool BakeMesh(Mesh& out) const;
    void Fields(FieldIO& io) override;

private:
    std::shared_ptr<Mesh> skinned_;
};

}  // namespace engine
