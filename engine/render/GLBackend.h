#pragma once
// Draws render passes with OpenGL 3.3 core or OpenGL ES 3.0 into the current context (made
// by the window layer). One program serves every built-in shader: lighting, alpha test and
// tints are switches; blending, depth, culling, masks and clipping are GL state.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Graphics.h"

namespace engine {

class GLBackend : public RenderBackend {
public:
    // Needs a current GL context; `gles` picks the GLSL dialect.
    explicit GLBackend(bool gles);
    ~GLBackend() override;

    // False when the shaders did not build (the reason is logged).
    bool ok() const { return program_ != 0; }

    const char* name() const override { return gles_ ? "OpenGL ES 3.0" : "OpenGL 3.3"; }
    bool draws() const override { return true; }
    void BeginFrame(int width, int height) override;
    void Execute(const RenderPass& pass) override;
    void EndFrame() override;
    bool ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out) override;
    void Forget(uint64_t assetId) override;

    // The context is going away: GL objects are dropped without GL calls.
    void LoseContext() { contextLost_ = true; }

private:
    struct GpuMesh;
    struct GpuTexture;
    struct GpuTarget;

    GpuMesh* MeshFor(const Mesh& mesh);
    unsigned TextureFor(const Texture* texture);
    GpuTarget* TargetFor(RenderTexture& rt);
    void BindTarget(RenderTexture* target, int& width, int& height);
    // Draws `instances` items from `items` (copies of the first) in one call.
    void Draw(const RenderPass& pass, const DrawItem* items, size_t instances);

    bool gles_;
    bool contextLost_ = false;
    unsigned program_ = 0;
    unsigned whiteTexture_ = 0;
    unsigned instanceBuffer_ = 0;
    unsigned boundTexture_ = ~0u;  // texture unit 0 as GL holds it
    const Texture* drawnTexture_ = nullptr;
    bool haveDrawn_ = false;
    // Reused between uploads, so a steady frame allocates nothing.
    std::vector<float> vertexScratch_, instanceScratch_;
    std::vector<uint32_t> indexScratch_;
    int frameWidth_ = 0, frameHeight_ = 0;
    struct Uniforms {
        int model = -1, viewProj = -1, normalMatrix = -1, uvST = -1, color = -1, cutoff = -1, alphaTest = -1,
            lit = -1, ambient = -1, lightCount = -1, lightPos = -1, lightColor = -1, tex = -1, instanced = -1;
    } u_;
    std::unordered_map<uint64_t, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<uint64_t, std::unique_ptr<GpuTexture>> textures_;
    std::unordered_map<uint64_t, std::unique_ptr<GpuTarget>> targets_;
};

}  // namespace engine
