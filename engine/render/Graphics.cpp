#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/render/Asset.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
struct State {
    std::unique_ptr<RenderBackend> backend = std::make_unique<NullRenderBackend>();
    std::map<int, std::function<void(RenderPass&)>> overlays;
    std::map<int, Graphics::WorldCollector> worldCollectors;
    int nextOverlay = 1;
    int frames = 0;
    int hook = 0;
    std::vector<std::string> screenshots;
    int lastWidth = 0, lastHeight = 0;
    bool inFrame = false;
};
State& S() {
    static auto* s = new State();
    return *s;
}

constexpr int kMaxDirectional = 2;
constexpr int kMaxPoint = 8;

std::array<Vector4, 6> FrustumPlanes(const Matrix4x4& m) {
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    std::array<Vector4, 6> p = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (auto& v : p) {
        float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len > 0) v = v / len;
    }
    return p;
}

bool IsTransparentQueue(int queue) { return queue > 2500; }

void SortItems(std::vector<DrawItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        bool ta = IsTransparentQueue(a.queue), tb = IsTransparentQueue(b.queue);
        if (ta != tb) return !ta;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        // Opaque near to far (less overdraw), see-through far to near (correct blending).
        return ta ? a.depth > b.depth : a.depth < b.depth;
    });
}

void CollectLights(RenderPass& pass, int cullingMask) {
    std::vector<LightInfo> directional, point;
    for (Light* l : Light::All()) {
        if (!l->gameObject() || !(l->cullingMask & cullingMask)) continue;
        LightInfo info;
        info.color = l->color * l->intensity;
        info.color.a = 1;
        info.position = l->transform()->position();
        info.direction = l->transform()->forward();
        info.range = std::max(l->range, 1e-3f);
        if (l->type == LightType::Directional) {
            info.kind = LightInfo::Directional;
            directional.push_back(info);
        } else {
            info.kind = l->type == LightType::Spot ? LightInfo::Spot : LightInfo::Point;
            point.push_back(info);
        }
    }
    // The brightest suns and the point lights nearest the camera.
    std::stable_sort(directional.begin(), directional.end(), [](const LightInfo& a, const LightInfo& b) {
        return a.color.r + a.color.g + a.color.b > b.color.r + b.color.g + b.color.b;
    });
    Vector3 eye = pass.view.position;
    std::stable_sort(point.begin(), point.end(), [&](const LightInfo& a, const LightInfo& b) {
        return (a.position - eye).sqrMagnitude() < (b.position - eye).sqrMagnitude();
    });
    if (directional.size() > kMaxDirectional) directional.resize(kMaxDirectional);
    if (point.size() > kMaxPoint) point.resize(kMaxPoint);
    pass.lights = directional;
    pass.lights.insert(pass.lights.end(), point.begin(), point.end());
}
}  // namespace

bool RenderView::Visible(const Bounds& b) const {
    Vector3 c = b.center, e = b.extents;
    for (const Vector4& p : frustum) {
        float r = e.x * std::fabs(p.x) + e.y * std::fabs(p.y) + e.z * std::fabs(p.z);
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w + r < 0) return false;
    }
    return true;
}

void NullRenderBackend::BeginFrame(int, int) {
    passes_.clear();
    ++frames_;
}

void NullRenderBackend::Execute(const RenderPass& pass) { passes_.push_back(pass); }

void Graphics::SetBackend(std::unique_ptr<RenderBackend> backend) {
    S().backend = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
    static const int listener = Asset::AddReleaseListener([](uint64_t id) { S().backend->Forget(id); });
    (void)listener;
}

RenderBackend& Graphics::backend() { return *S().backend; }

int Graphics::frameCount() { return S().frames; }
bool Graphics::inFrame() { return S().inFrame; }

void Graphics::InstallFrameHook() {
    if (S().hook) return;
    // Nothing to do while the null backend is in place (headless runs, after the window closed).
    S().hook = Engine::AddRender([] {
        if (drawing()) RenderFrame(Device::ScreenWidth(), Device::ScreenHeight());
    });
}

RenderPass Graphics::BuildCameraPass(const Camera& cam, int screenWidth, int screenHeight) {
    RenderPass pass;
    pass.camera = &cam;
    pass.target = cam.targetTexture.get();
    pass.targetWidth = pass.target ? pass.target->width() : screenWidth;
    pass.targetHeight = pass.target ? pass.target->height() : screenHeight;
    Rect r = cam.pixelRect();
    if (!pass.target) {
        // The camera measures the screen through Device; the frame may be drawn at another size.
        float sx = static_cast<float>(screenWidth) / std::max(1, Device::ScreenWidth());
        float sy = static_cast<float>(screenHeight) / std::max(1, Device::ScreenHeight());
        r = Rect(r.x * sx, r.y * sy, r.width * sx, r.height * sy);
    }
    pass.viewportX = static_cast<int>(std::lround(r.x));
    pass.viewportY = static_cast<int>(std::lround(r.y));
    pass.viewportWidth = std::max(1, static_cast<int>(std::lround(r.width)));
    pass.viewportHeight = std::max(1, static_cast<int>(std::lround(r.height)));
    pass.clear = cam.clearFlags;
    pass.background = cam.backgroundColor;
    RenderView& v = pass.view;
    v.camera = &cam;
    v.view = cam.worldToCameraMatrix();
    v.projection = cam.projectionMatrix();
    v.viewProjection = v.projection * v.view;
    v.position = cam.transform()->position();
    v.rotation = cam.transform()->rotation();
    v.forward = cam.transform()->forward();
    v.cullingMask = cam.cullingMask;
    v.pixelWidth = pass.viewportWidth;
    v.pixelHeight = pass.viewportHeight;
    v.frustum = FrustumPlanes(v.viewProjection);
    pass.ambient = RenderSettings::ambientLight * RenderSettings::ambientIntensity;
    pass.ambient.a = 1;
    CollectLights(pass, cam.cullingMask);
    // Copy: collecting may not change the list, but renderers can go away with their objects.
    std::vector<Renderer*> renderers = Renderer::All();
    for (Renderer* rd : renderers) {
        GameObject* go = rd->gameObject();
        if (!go || rd->IsDestroyed() || !rd->isActiveAndEnabled()) continue;
        if (!(cam.cullingMask & (1 << (go->layer & 31)))) continue;
        rd->Collect(v, pass.items);
    }
    auto collectors = S().worldCollectors;
    for (auto& [id, collect] : collectors) collect(v, pass.items);
    SortItems(pass.items);
    return pass;
}

int Graphics::AddWorldCollector(WorldCollector collect) {
    int id = S().nextOverlay++;
    S().worldCollectors[id] = std::move(collect);
    return id;
}

void Graphics::RemoveWorldCollector(int id) { S().worldCollectors.erase(id); }

int Graphics::AddOverlay(std::function<void(RenderPass&)> build) {
    int id = S().nextOverlay++;
    S().overlays[id] = std::move(build);
    return id;
}

void Graphics::RemoveOverlay(int id) { S().overlays.erase(id); }

RenderPass Graphics::BuildOverlayPass(int screenWidth, int screenHeight) {
    RenderPass pass;
    pass.overlay = true;
    pass.clear = CameraClearFlags::Nothing;
    pass.targetWidth = screenWidth;
    pass.targetHeight = screenHeight;
    pass.viewportWidth = std::max(1, screenWidth);
    pass.viewportHeight = std::max(1, screenHeight);
    RenderView& v = pass.view;
    // Screen pixels from the bottom left, looking along +z like a camera: smaller z is nearer.
    v.view = Matrix4x4::Scale({1, 1, -1});
    v.projection = Matrix4x4::Ortho(0, static_cast<float>(pass.viewportWidth), 0,
                                    static_cast<float>(pass.viewportHeight), -10000, 10000);
    v.viewProjection = v.projection * v.view;
    v.position = {pass.viewportWidth * 0.5f, pass.viewportHeight * 0.5f, -10000};
    v.forward = Vector3::forward();
    v.pixelWidth = pass.viewportWidth;
    v.pixelHeight = pass.viewportHeight;
    v.frustum = FrustumPlanes(v.viewProjection);
    pass.ambient = RenderSettings::ambientLight * RenderSettings::ambientIntensity;
    pass.ambient.a = 1;
    CollectLights(pass, -1);
    auto builders = S().overlays;
    for (auto& [id, build] : builders) build(pass);
    return pass;
}

void Graphics::RenderFrame(int screenWidth, int screenHeight) {
    RenderBackend& b = backend();
    ++S().frames;
    S().inFrame = true;
    b.BeginFrame(screenWidth, screenHeight);
    std::vector<Camera*> cams = Camera::allCameras();
    // Cameras drawing into textures go first (their pictures may show on screen), then by depth.
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* c) {
        bool ta = a->targetTexture != nullptr, tc = c->targetTexture != nullptr;
        if (ta != tc) return ta;
        return a->depth < c->depth;
    });
    bool screenDrawn = false;
    for (Camera* cam : cams) {
        if (cam->IsDestroyed() || !cam->isActiveAndEnabled()) continue;
        if (!cam->targetTexture && !screenDrawn) {
            // Whatever the first screen camera leaves uncleared starts black.
            RenderPass clear;
            clear.clear = CameraClearFlags::SolidColor;
            clear.background = Color::black();
            clear.targetWidth = screenWidth;
            clear.targetHeight = screenHeight;
            clear.viewportWidth = screenWidth;
            clear.viewportHeight = screenHeight;
            b.Execute(clear);
            screenDrawn = true;
        }
        b.Execute(BuildCameraPass(*cam, screenWidth, screenHeight));
    }
    if (!screenDrawn) {
        RenderPass clear;
        clear.clear = CameraClearFlags::SolidColor;
        clear.background = Color::black();
        clear.targetWidth = screenWidth;
        clear.targetHeight = screenHeight;
        clear.viewportWidth = screenWidth;
        clear.viewportHeight = screenHeight;
        b.Execute(clear);
    }
    RenderPass overlay = BuildOverlayPass(screenWidth, screenHeight);
    if (!overlay.items.empty()) b.Execute(overlay);
    b.EndFrame();
    S().inFrame = false;
    S().lastWidth = screenWidth;
    S().lastHeight = screenHeight;
    auto shots = std::move(S().screenshots);
    S().screenshots.clear();
    for (const std::string& path : shots) {
        std::vector<Color32> px;
        if (!b.ReadPixels(nullptr, 0, 0, screenWidth, screenHeight, px)) {
            Log::Error("Screenshot '" + path + "': the frame could not be read");
            continue;
        }
        // The screen holds no meaningful alpha; the picture is opaque.
        for (Color32& c : px) c.a = 255;
        if (WritePNG(path, screenWidth, screenHeight, px)) Log::Info("Screenshot written: " + path);
    }
}

bool Graphics::RequestScreenshot(std::string path) {
    if (!drawing()) {
        Log::Warning("Screenshot '" + path + "' not taken: nothing draws pictures in this run");
        return false;
    }
    S().screenshots.push_back(std::move(path));
    return true;
}

void Graphics::RenderCamera(Camera& camera) {
    RenderBackend& b = backend();
    b.Execute(BuildCameraPass(camera, Device::ScreenWidth(), Device::ScreenHeight()));
}

bool Graphics::ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out) {
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 64LL * 1024 * 1024) return false;
    return backend().ReadPixels(target, x, y, w, h, out);
}

}  // namespace engine
