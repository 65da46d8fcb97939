#pragma once
// The frame's drawing: each enabled camera (by depth, render-texture cameras first) collects
// what its layer mask sees into a pass, then the screen-space interface is drawn on top. The
// passes go to a backend: OpenGL when a window or an offscreen context exists, otherwise the
// null backend, which draws nothing (so headless runs need no GPU).
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Geometry.h"
#include "engine/ui/EnumFields.h"

namespace engine {

class Camera;
class Material;
class Mesh;
class RenderTexture;
class Texture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
BLOCKBOUT_ENUM_FIELD(CameraClearFlags, "Skybox", "SolidColor", "Depth", "Nothing");

// What a camera sees, handed to renderers while collecting.
struct RenderView {
    const Camera* camera = nullptr;
    Matrix4x4 view;        // world -> eye (OpenGL: looking down -z)
    Matrix4x4 projection;  // eye -> clip
    Matrix4x4 viewProjection;
    Vector3 position;
    Quaternion rotation;
    Vector3 forward;
    int cullingMask = -1;
    int pixelWidth = 1, pixelHeight = 1;
    std::array<Vector4, 6> frustum{};  // planes (a, b, c, d), inside when a*x + b*y + c*z + d >= 0
    bool Visible(const Bounds& b) const;
};

struct DrawItem {
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    const Material* material = nullptr;
    // Texture to use instead of the material's main texture (interface images, text).
    const Texture* texture = nullptr;
    Matrix4x4 model = Matrix4x4::identity();
    Color tint = Color::white();  // multiplies the material colour
    int queue = 2000;
    int sortingOrder = 0;
    float depth = 0;  // distance along the camera's view, for sorting
    // Interface clipping: only pixels inside clipRect (screen pixels) are drawn.
    bool clip = false;
    Rect clipRect;
    // Clears the depth buffer before drawing (3-D models placed in the interface).
    bool clearDepthBefore = false;
    const void* source = nullptr;  // the renderer or graphic that made it
    // Instancing: the first item of a run of copies that differ only in model and colour holds
    // the run's length and draws them all in one call; the copies after it hold 0.
    int instanceCount = 1;
};

// What the backend sent to the GPU in one frame (the null backend counts what OpenGL would).
struct FrameStats {
    int drawCalls = 0;
    long long triangles = 0;
    int shaderBinds = 0;   // programs put in use
    int textureBinds = 0;  // changes of the texture drawn with
    long long bufferBytes = 0;  // vertex, index and instance data uploaded
    int instanced = 0;     // items drawn as copies in another item's call
};

struct LightInfo {
    enum Kind { Directional, Point, Spot } kind = Directional;
    Vector3 direction;  // travel direction of directional light
    Vector3 position;
    Color color;        // colour x intensity
    float range = 10;
};

struct RenderPass {
    const Camera* camera = nullptr;  // null for the interface pass
    RenderTexture* target = nullptr;  // null for the screen
    int targetWidth = 0, targetHeight = 0;
    int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    CameraClearFlags clear = CameraClearFlags::SolidColor;
    Color background;
    RenderView view;
    Color ambient;
    std::vector<LightInfo> lights;
    std::vector<DrawItem> items;  // in drawing order
    bool overlay = false;         // interface pass: screen pixels, drawn in list order
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // The frame being drawn, and the last one finished.
    FrameStats& stats() { return stats_; }
    const FrameStats& lastStats() const { return last_; }
    virtual const char* name() const = 0;
    // False for the null backend.
    virtual bool draws() const = 0;
    virtual void BeginFrame(int width, int height) = 0;
    virtual void Execute(const RenderPass& pass) = 0;
    virtual void EndFrame() = 0;
    // Pixels of the target (null: the screen's last frame), row 0 at the bottom.
    virtual bool ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out) = 0;
    // An asset went away; drop GPU copies of it.
    virtual void Forget(uint64_t /*assetId*/) {}

protected:
    void StartStats() { stats_ = {}; }
    void FinishStats() { last_ = stats_; }

private:
    FrameStats stats_, last_;
};

// Bytes per vertex and per instance as the OpenGL backend lays them out.
constexpr int kVertexBytes = 12 * 4;
constexpr int kInstanceBytes = 32 * 4;
// The scissor of one item in target pixels (the viewport, cut by its clip); empty when nothing
// of it can show.
Rect ClipScissor(const RenderPass& pass, const DrawItem& item);

// Keeps the passes of the last frame as data.
class NullRenderBackend : public RenderBackend {
public:
    const char* name() const override { return "null"; }
    bool draws() const override { return false; }
    void BeginFrame(int width, int height) override;
    void Execute(const RenderPass& pass) override;
    void EndFrame() override;
    bool ReadPixels(const RenderTexture*, int, int, int, int, std::vector<Color32>&) override { return false; }
    void Forget(uint64_t assetId) override { uploaded_.erase(assetId); }

    const std::vector<RenderPass>& lastFrame() const { return passes_; }
    int frames() const { return frames_; }

private:
    void Count(const RenderPass& pass);
    std::vector<RenderPass> passes_;
    size_t used_ = 0;
    int frames_ = 0;
    int frameWidth_ = 1, frameHeight_ = 1;
    // Mesh versions as OpenGL would hold them, and the texture last drawn with.
    std::unordered_map<uint64_t, uint64_t> uploaded_;
    uint64_t boundTexture_ = ~0ull;
};

class Graphics {
public:
    // Null restores the null backend.
    static void SetBackend(std::unique_ptr<RenderBackend> backend);
    // Puts another backend in place and hands back the one that was (null: the null backend).
    static std::unique_ptr<RenderBackend> SwapBackend(std::unique_ptr<RenderBackend> backend);
    static RenderBackend& backend();
    static bool drawing() { return backend().draws(); }

    // Adds the frame's drawing to the engine's render hook (once).
    static void InstallFrameHook();
    // Draws every camera and the interface into the screen of the given size.
    static void RenderFrame(int screenWidth, int screenHeight);
    // Draws one camera now (into its target texture, or the screen).
    static void RenderCamera(Camera& camera);
    // The pass one camera would draw; nothing is drawn.
    static RenderPass BuildCameraPass(const Camera& camera, int screenWidth, int screenHeight);

    // Builders of the screen-space interface: each adds its items to the interface pass.
    static int AddOverlay(std::function<void(RenderPass&)> build);
    static void RemoveOverlay(int id);
    static RenderPass BuildOverlayPass(int screenWidth, int screenHeight);
    // Extra things drawn in the world by every camera (world-space interface), after the
    // renderers; items are sorted with theirs.
    using WorldCollector = std::function<void(const RenderView& view, std::vector<DrawItem>& out)>;
    static int AddWorldCollector(WorldCollector collect);
    static void RemoveWorldCollector(int id);

    static bool ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out);
    // Writes a PNG of the screen once the frame being drawn is complete; false (and a log line)
    // when nothing draws pictures in this run.
    static bool RequestScreenshot(std::string path);
    // BuildCameraPass and BuildOverlayPass into a pass whose storage is reused.
    static void FillCameraPass(RenderPass& pass, const Camera& camera, int screenWidth, int screenHeight);
    static void FillOverlayPass(RenderPass& pass, int screenWidth, int screenHeight);

    // Frames drawn so far.
    static int frameCount();
    // What the backend issued for the last finished frame.
    static const FrameStats& lastStats() { return backend().lastStats(); }
    // One line of them for the development overlay.
    static void FormatStats(const FrameStats& s, char* out, size_t size);
    // Copies of one mesh and material are drawn in one call, and consecutive interface graphics
    // sharing a texture in one mesh (off: every item in its own call, for comparisons).
    static bool batching();
    static void SetBatching(bool on);
    // True while RenderFrame runs (what is gathered once per frame may be shared then).
    static bool inFrame();
};

}  // namespace engine
