// Pictures drawn by the OpenGL backend in an offscreen context (SDL's EGL "offscreen" driver
// on Mesa), and once in a real window on an Xvfb display. Checks look at properties of the
// picture (colours in regions, coverage), never at exact pixels. The window layer's handling of
// SDL events is checked here too, since it needs an open window.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "EngineFixture.h"
#include "support/PictureDiff.h"
#include "support/SoftwareDriver.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Window.h"
#include "engine/ui/Image.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The fixture and the Xvfb test both open their window through here, so KeepSoftwareDriverLoaded()
// has run before Window::Open() in either case.
bool OpenWindow(const WindowSettings& ws, std::string& error) {
    KeepSoftwareDriverLoaded();
    return Window::Open(ws, error);
}

// Builds a unit cube around the origin with 24 vertices and 36 indices. The corners are not shared
// between faces: each face has four of its own, so all four can carry that face's normal and the
// face is lit flat.
std::shared_ptr<Mesh> Cube() {
    auto m = std::make_shared<Mesh>();
    std::vector<Vector3> pos, nrm;
    std::vector<int> tri;
    const Vector3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (Vector3 n : normals) {
        // v is one edge direction of the face. The top and bottom normals lie along y, where a
        // cross product with the y axis would be zero, so those two faces take z instead.
        Vector3 v = std::fabs(n.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        // For n = (0, 0, -1) and v = (0, 1, 0) this gives u = (1, 0, 0). The corners below then
        // run lower left, upper left, upper right, lower right, the same order and winding as in
        // Quad().
        Vector3 u = Vector3::Cross(n, v);
        Vector3 c = n * 0.5f;
        // Index of this face's first corner. For the second face b is 4, so its triangles are 4 5
        // 6 and 4 6 7.
        int b = static_cast<int>(pos.size());
        for (Vector3 p : {c - u * 0.5f - v * 0.5f, c - u * 0.5f + v * 0.5f, c + u * 0.5f + v * 0.5f, c + u * 0.5f - v * 0.5f}) {
            pos.push_back(p);
            nrm.push_back(n);
        }
        tri.insert(tri.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    m->SetVertices(pos);
    m->SetNormals(nrm);
    // The cube gets no texture coordinates; the tests that show a texture put it on Quad().
    m->SetUVs({});
    m->SetTriangles(tri);
    return m;
}

// A unit square in the xy plane, wound like the cube's -z face, so it is seen from a camera at
// negative z such as the one MakeCamera() places.
std::shared_ptr<Mesh> Quad() {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    m->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    m->RecalculateNormals();
    return m;
}

// A frame copied back from the backend. Pixels are stored row by row from the bottom of the
// picture, so y = h - 1 is the top row.
struct Picture {
    int w = 0, h = 0;
    std::vector<Color32> px;
    // Both coordinates must lie inside the picture. With w = 160 the pixel (80, 60) is entry 60 *
    // 160 + 80 = 9680.
    Color32 At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Share of pixels (0..1) in the rectangle for which `test` holds.
    template <class F>
    float Coverage(F test, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        // A negative x1 or y1, the default, means up to the picture's edge. Both upper bounds are
        // exclusive, and the rectangle needs at least one pixel because its area is the divisor
        // below.
        if (x1 < 0) x1 = w;
        if (y1 < 0) y1 = h;
        int hit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) hit += test(At(x, y)) ? 1 : 0;
        return static_cast<float>(hit) / static_cast<float>((x1 - x0) * (y1 - y0));
    }
};

// Compares red with the other channels instead of asking for full red, so a shaded face still
// counts: (90, 20, 20) passes. Yellow (255, 255, 0) fails because 255 is not more than 2 * 255,
// and red under weak ambient light, about (26, 0, 0), fails at the floor of 80.
bool Reddish(Color32 c) { return c.r > 80 && c.r > 2 * c.g && c.r > 2 * c.b; }
// Fixed limits are enough here, as this matches the plain blue that MakeCamera() clears to by
// default.
bool Bluish(Color32 c) { return c.b > 150 && c.r < 60 && c.g < 60; }

// Gives each test its own small offscreen window and helpers to fill a scene. A test builds
// objects, calls Draw() and examines the returned Picture. The window size and the helpers'
// distances are fixed, so expected pixel positions can be worked out by hand.
class RenderVisualTest : public EngineTest {
protected:
    static constexpr int W = 160, H = 120;
    void SetUp() override {
        EngineTest::SetUp();
        WindowSettings ws;
        ws.width = W;
        ws.height = H;
        ws.offscreen = true;
        // Read once, here, so a derived fixture has to set preferGLES_ before it calls this
        // SetUp().
        ws.preferGLES = preferGLES_;
        std::string error;
        // A skip in SetUp() leaves out the test body, but TearDown() still runs and so must cope
        // with a window that never opened.
        if (!OpenWindow(ws, error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    }
    void TearDown() override {
        // The base teardown goes first, while the window and its context still exist. The Xvfb
        // test keeps the same order with Engine::Reset() and Window::Close().
        EngineTest::TearDown();
        Window::Close();
        Device::Reset();
        // A static setting that several tests change; putting it back keeps one test's light out
        // of the next one's picture.
        RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
    }
    // The camera stands 5 units before the origin and looks along +z. With a 60 degree view it
    // sees 2 * 5 * tan 30 = 5.77 units of height there, so one unit at the origin is about 20.8 of
    // the 120 pixels. The pixel positions in the tests follow from this.
    Camera* MakeCamera(Color background = Color::blue()) {
        auto* go = GameObject::Create("Cam");
        go->tag = "MainCamera";
        go->transform()->SetPosition({0, 0, -5});
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = background;
        return cam;
    }
    // Puts a mesh into the scene with a material of its own. Because the material is new on each
    // call, a test can change the colour, texture or queue of one thing without touching the
    // others, even when they share a mesh.
    MeshRenderer* Thing(std::shared_ptr<Mesh> mesh, const std::string& shader, Color color, Vector3 at = {}) {
        auto* go = GameObject::Create("Thing");
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
        auto* r = go->AddComponent<MeshRenderer>();
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetColor(color);
        r->SetSharedMaterial(m);
        return r;
    }
    // The light meets the cube's front face head on, since its direction (0, 0, 1) is opposite to
    // that face's normal (0, 0, -1).
    Light* Sun(float intensity) {
        auto* l = GameObject::Create("Sun")->AddComponent<Light>();
        l->type = LightType::Directional;
        l->intensity = intensity;
        l->transform()->SetForward({0, 0, 1});  // shines the way the camera looks
        return l;
    }
    // Renders one frame directly, without stepping the engine, so no game time passes between two
    // calls. Tests can therefore change one thing, draw again and compare the pictures.
    Picture Draw() {
        Picture p;
        p.w = Window::drawableWidth();
        p.h = Window::drawableHeight();
        Graphics::RenderFrame(p.w, p.h);
        // A null texture asks for the window's own picture. RenderFrame() has to come first, as
        // this reads what it has just drawn.
        EXPECT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, p.w, p.h, p.px));
        return p;
    }
    bool preferGLES_ = false;
};
}  // namespace

TEST_F(RenderVisualTest, LitCubeCoversWhatItsSizeAtThatDistanceSays) {
    MakeCamera();
    Thing(Cube(), "Standard", Color::red());
    // Kept so that the second picture can be taken with the same light turned down to zero.
    Light* sun = Sun(1);
    RenderSettings::ambientLight = Color(0.1f, 0.1f, 0.1f, 1);
    Picture lit = Draw();
    ASSERT_EQ(lit.w, W);
    EXPECT_TRUE(Reddish(lit.At(W / 2, H / 2)));
    EXPECT_TRUE(Bluish(lit.At(2, 2)));
    // The front face, 4.5 away under a 60 degree view, spans 1 / (2 * 4.5 * tan 30) of the height.
    float side = H / (2 * 4.5f * std::tan(30 * Mathf::Deg2Rad));
    // From straight ahead only the front face is visible. Its side is 120 / 5.196 = 23.1 pixels,
    // so it covers 533 of 19200 pixels, a share of 0.028. The 20 percent tolerance accepts about
    // 0.022 to 0.033.
    float expected = side * side / (W * H);
    EXPECT_NEAR(lit.Coverage(Reddish), expected, expected * 0.2f);
    // Without the sun only the ambient light is left.
    sun->intensity = 0;
    Picture dark = Draw();
    EXPECT_GT(lit.At(W / 2, H / 2).r, dark.At(W / 2, H / 2).r + 100);
    // Ambient 0.1 on a pure red material gives 0.1 * 255 = 25.5, so values from 18 to 33 pass.
    EXPECT_NEAR(dark.At(W / 2, H / 2).r, 0.1f * 255, 8);
}

TEST_F(RenderVisualTest, SeeThroughQuadBlendsOverTheCubeAndTheBackground) {
    MakeCamera();
    Thing(Cube(), "Unlit/Color", Color::red());
    // Covers the right half of the view in front of the cube.
    auto* glass = Thing(Quad(), "Unlit/Transparent", Color(0, 1, 0, 0.5f), {2, 0, -1});
    // Four units wide around x = 2, the pane reaches from x = 0 to x = 4. Its left edge therefore
    // falls on the middle column, and at 4 units from the camera it runs past the right, top and
    // bottom edges of the view.
    glass->transform()->SetLocalScale({4, 8, 1});
    Picture p = Draw();
    // The cube reaches about 11 pixels to either side of the middle column. Three pixels to the
    // right is cube behind glass, and six pixels to the left, used further down, is bare cube.
    Color32 overCube = p.At(W / 2 + 3, H / 2);
    // Half of red (255, 0, 0) plus half of green (0, 255, 0) is about (128, 128, 0). Over the blue
    // sky the same pane gives about (0, 128, 128).
    EXPECT_NEAR(overCube.r, 128, 12);
    EXPECT_NEAR(overCube.g, 128, 12);
    Color32 overSky = p.At(W - 5, H / 2);
    EXPECT_NEAR(overSky.g, 128, 12);
    EXPECT_NEAR(overSky.b, 128, 12);
    Color32 cubeOnly = p.At(W / 2 - 6, H / 2);
    EXPECT_GT(cubeOnly.r, 240);
    EXPECT_LT(cubeOnly.g, 15);
}

TEST_F(RenderVisualTest, RenderTexturePictureShowsWhereItIsUsedAndReadsBack) {
    // A preview camera looks at a red quad against yellow, far from the main scene.
    auto rt = std::make_shared<RenderTexture>(64, 64);
    auto* preview = MakeCamera(Color::yellow());
    // MakeCamera() tags what it creates as the main camera. This one only feeds a texture, so the
    // tag is taken off and left to the camera made below.
    preview->gameObject()->tag = "Untagged";
    preview->transform()->SetPosition({100, 0, -5});
    // With a target texture set, this camera draws into rt instead of the window. One Draw() then
    // covers both cameras, and the quad shows the preview of that same frame.
    preview->targetTexture = rt;
    Thing(Cube(), "Unlit/Color", Color::red(), {100, 0, 0});
    // The main camera shows that picture on a quad filling the middle of the view.
    MakeCamera(Color::black());
    auto* screen = Thing(Quad(), "Unlit/Texture", Color::white(), {0, 0, 0});
    // Three units are about 62 pixels on screen, so the quad ends 31 pixels from the middle. The
    // cube inside the picture is about 12 pixels wide and ends near 6, which puts the sample at 22
    // well within the yellow ring.
    screen->transform()->SetLocalScale({3, 3, 1});
    screen->sharedMaterial()->SetMainTexture(rt);
    Picture p = Draw();
    // Middle: the red cube seen through the picture; a ring around it: the yellow background.
    EXPECT_TRUE(Reddish(p.At(W / 2, H / 2)));
    Color32 ring = p.At(W / 2 + 22, H / 2);
    EXPECT_GT(ring.r, 200);
    EXPECT_GT(ring.g, 200);
    EXPECT_LT(ring.b, 40);
    EXPECT_LT(p.At(2, 2).r + p.At(2, 2).g, 20);  // outside the quad: black

    // Texture2D::ReadPixels() takes its source from this static, so it is set for the copy and
    // cleared straight after to keep later reads away from rt.
    RenderTexture::active = rt;
    Texture2D copy(64, 64);
    ASSERT_TRUE(copy.ReadPixels(Rect(0, 0, 64, 64), 0, 0));
    RenderTexture::active = nullptr;
    // Row 32, column 32 is the middle of the 64 by 64 picture, where the cube is. Pixel (1, 1)
    // below is a corner, and its high green tells the yellow background from the red cube.
    EXPECT_TRUE(Reddish(copy.GetPixels32()[32 * 64 + 32]));
    EXPECT_GT(Color32(copy.GetPixel(1, 1)).g, 200);
}

TEST_F(RenderVisualTest, ScreenshotFileHoldsTheFrame) {
    MakeCamera();
    Thing(Cube(), "Unlit/Color", Color::red());
    // The process id in the name keeps test programs running side by side from sharing a file.
    fs::path file = fs::temp_directory_path() / ("blockbout-shot-" + std::to_string(getpid()) + ".png");
    // This only asks for the picture. The file is written in the course of the next frame, so
    // Draw() has to come before the file is read.
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot(file.string()));
    Draw();
    std::string bytes;
    ASSERT_TRUE(Resources::ReadFile(file.string(), bytes));
    // The bytes are in memory by now, so the file can go before the checks below have a chance to
    // fail.
    fs::remove(file);
    // Starts as a single pixel; LoadImage() gives it the size of the decoded picture, which is
    // what the size checks rely on.
    Texture2D shot(1, 1);
    ASSERT_TRUE(shot.LoadImage(bytes));
    EXPECT_EQ(shot.width(), W);
    EXPECT_EQ(shot.height(), H);
    EXPECT_TRUE(Reddish(Color32(shot.GetPixel(W / 2, H / 2))));
    // Close to the top left corner, since rows count from the bottom. The cube is nowhere near it.
    EXPECT_TRUE(Bluish(Color32(shot.GetPixel(3, H - 3))));
    // A saved screenshot must be opaque, whatever alpha the frame buffer held.
    EXPECT_EQ(Color32(shot.GetPixel(0, 0)).a, 255);
}

TEST_F(RenderVisualTest, GlowsAndParticlesAddLight) {
    MakeCamera(Color::black());
    auto* flare = GameObject::Create("Headlight")->AddComponent<LensFlare>();
    flare->brightness = 2;
    auto* ps = GameObject::Create("Sparks")->AddComponent<ParticleSystem>();
    // Stops the system's own emission, so the single particle from Emit(1) is the only one. With
    // the shape off and no speed it sits exactly at the system's position.
    ps->Stop();
    ps->transform()->SetPosition({-1.5f, 0, 0});
    ps->shape.enabled = false;
    ps->main.startSpeed = 0;
    ps->main.startSize = 0.8f;
    ps->main.startColor = Color::green();
    ps->Emit(1);
    Picture p = Draw();
    Color32 glow = p.At(W / 2, H / 2);
    EXPECT_GT(glow.r, 150);
    EXPECT_GT(glow.g, 150);
    auto lit = [](Color32 c) { return c.r + c.g + c.b > 30; };
    // Bright in the middle, fading out, black far away.
    EXPECT_LT(p.Coverage(lit), 0.5f);
    EXPECT_LT(p.At(W - 2, 2).r, 5);
    // The particle left of the glow is green.
    int px = static_cast<int>(W / 2 - 1.5f / (2 * 5 * std::tan(30 * Mathf::Deg2Rad)) * H);
    EXPECT_GT(p.At(px, H / 2).g, 60);
    flare->brightness = 0;
    Picture off = Draw();
    // With the flare off the middle goes black again, which shows that the glow there came from
    // the flare and not from the particle, whose edge is some 23 pixels away.
    EXPECT_LT(off.At(W / 2, H / 2).r, 5);
}

namespace {
// Runs the base fixture with an OpenGL ES context requested. The flag has to be set before the
// base SetUp(), which opens the window.
class RenderVisualESTest : public RenderVisualTest {
protected:
    void SetUp() override {
        preferGLES_ = true;
        RenderVisualTest::SetUp();
    }
};
}  // namespace

TEST_F(RenderVisualESTest, SameShadersDrawOnOpenGLES) {
    // The preference is only a request: the window may have opened with desktop OpenGL, and then
    // this test would prove nothing about ES.
    if (!Window::usingGLES()) GTEST_SKIP() << "no OpenGL ES context here";
    MakeCamera();
    Thing(Cube(), "Standard", Color::red());
    Sun(1);
    Picture p = Draw();
    EXPECT_TRUE(Reddish(p.At(W / 2, H / 2)));
    EXPECT_GT(p.At(W / 2, H / 2).r, 200);
    EXPECT_TRUE(Bluish(p.At(2, 2)));
}

// A visible window on a virtual X display, the way the desktop player draws.
TEST(RenderWindowTest, WindowOnAnXvfbDisplayDrawsAndReportsItsSize) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    // Xvfb reports through this pipe. It picks a free display itself and writes the number and a
    // newline to the descriptor given with -displayfd, by which time it is ready for clients.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
        // Reached only when execl() fails. _exit() ends the child without running the test
        // program's exit handlers a second time.
        _exit(127);
    }
    // The parent has to drop its copy of the write end. Otherwise the read loop would never see
    // the end of the pipe if Xvfb quit without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "Xvfb did not start";
    }
    // Copied into a string because setenv() may invalidate the pointer from getenv(). An unset
    // DISPLAY becomes an empty string, which is why an empty one is unset again at the end.
    std::string oldDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", (":" + number).c_str(), 1);

    // No fixture stands behind this test, so it resets the engine itself before and after.
    Engine::Reset();
    WindowSettings ws;
    ws.width = 320;
    ws.height = 200;
    std::string error;
    bool opened = OpenWindow(ws, error);
    // An EXPECT and not an ASSERT: when the window does not open, the code at the end still has to
    // restore DISPLAY and stop Xvfb.
    EXPECT_TRUE(opened) << error;
    if (opened) {
        EXPECT_EQ(Window::videoDriver(), "x11");
        EXPECT_EQ(Device::ScreenWidth(), 320);
        EXPECT_EQ(Device::ScreenHeight(), 200);
        auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::green();
        Engine::Step(1.0f / 60);  // the frame hook draws
        std::vector<Color32> px;
        // Read before Present(), because a buffer swap may leave the back buffer's contents
        // undefined. Index 100 * 320 + 160 is the middle of the window.
        ASSERT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, 320, 200, px));
        EXPECT_GT(px[100 * 320 + 160].g, 240);
        EXPECT_LT(px[100 * 320 + 160].r, 15);
        Window::Present();
        Engine::Reset();
        Window::Close();
    }
    Device::Reset();
    if (oldDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    // The server goes last, after the window is closed: Xlib ends the whole process when it loses
    // its server. waitpid() then collects the child so that no zombie is left.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

namespace {
// An interface laid out from a scene file: a red bar along the top, a text in the middle and
// a render texture picture in the bottom right corner.
const char* kInterfaceScene = R"({"objects": [
  {"name": "UI", "layer": 5, "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "transform": {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                  "anchoredPosition": [0, 0], "sizeDelta": [0, 20]},
     "components": [{"type": "Image", "color": [1, 0, 0, 1]}]},
    {"name": "Title", "transform": {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                                    "pivot": [0.5, 0.5], "anchoredPosition": [0, 0], "sizeDelta": [150, 40]},
     "components": [{"type": "Text", "text": "HHHHHH", "fontSize": 30, "color": [1, 1, 1, 1], "alignment": "MiddleCenter"}]},
    {"name": "Preview", "transform": {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
                                      "anchoredPosition": [0, 0], "sizeDelta": [40, 30]},
     "components": [{"type": "RawImage"}]}
  ]}]})";
}  // namespace

TEST_F(RenderVisualTest, InterfaceDrawsOverTheCameraWhereItsLayoutPutsIt) {
    Camera* cam = MakeCamera();
    // Clears bit 5, the layer the scene text gives its UI object. The interface then cannot get
    // into the picture as an ordinary object seen by this camera.
    cam->cullingMask = ~(1 << 5);
    ASSERT_TRUE(SceneManager::BuildFromText(kInterfaceScene, "interface"));
    auto rt = std::make_shared<RenderTexture>(32, 32);
    auto* preview = MakeCamera(Color::green());
    preview->gameObject()->tag = "Untagged";
    // This camera's only job is to clear rt to green, which makes the raw image easy to find in
    // the corner.
    preview->targetTexture = rt;
    // The scene text leaves the RawImage without a texture, as rt exists only in this test.
    GameObject::Find("UI/Preview")->GetComponent<RawImage>()->texture = rt;

    Picture p = Draw();
    auto red = [](Color32 c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    auto white = [](Color32 c) { return c.r > 128 && c.g > 128 && c.b > 128; };
    auto green = [](Color32 c) { return c.g > 200 && c.r < 40 && c.b < 40; };
    // The bar: the top 20 rows, all of them red; nothing red below.
    EXPECT_GT(p.Coverage(red, 0, H - 20, W, H), 0.99f);
    // Stops two rows short of the bar's lower edge so that a blended edge row does not count. The
    // green check below leaves out two columns for the same reason.
    EXPECT_LT(p.Coverage(red, 0, 0, W, H - 22), 0.01f);
    // The text: ink only inside its box, and a fair share of the box (six capital H).
    float inside = p.Coverage(white, W / 2 - 75, H / 2 - 20, W / 2 + 75, H / 2 + 20);
    // The 150 by 40 box spans columns 5 to 154 and rows 40 to 79. Too little ink means missing
    // glyphs; too much means solid blocks in place of letters.
    EXPECT_GT(inside, 0.08f);
    EXPECT_LT(inside, 0.6f);
    EXPECT_EQ(p.Coverage(white, 0, 0, W / 2 - 76, H - 22), 0.0f);
    // The glyphs are laid out across the box, not piled up: ink in both halves.
    EXPECT_GT(p.Coverage(white, W / 2 - 75, H / 2 - 20, W / 2, H / 2 + 20), 0.05f);
    EXPECT_GT(p.Coverage(white, W / 2, H / 2 - 20, W / 2 + 75, H / 2 + 20), 0.05f);
    // The preview camera's picture fills the raw image in the corner.
    EXPECT_GT(p.Coverage(green, W - 40, 0, W, 30), 0.99f);
    EXPECT_LT(p.Coverage(green, 0, 0, W - 42, H), 0.01f);
}

namespace {
// Writes down each notice in order of arrival, so the test can compare the whole sequence and
// would also catch a notice sent twice.
struct NoticeLog : Behaviour {
    std::vector<std::string> seen;
    void OnApplicationFocus(bool focused) override { seen.push_back(focused ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
};

// Queues a window event as if SDL had produced it. SDL copies the event into its queue, so the
// local variable may go away. Fields not set here, the window id among them, are zero.
void PushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}
}  // namespace

// What the window layer makes of SDL's events at the start of a frame.
TEST_F(RenderVisualTest, WindowEventsBecomeNoticesInputAndQuit) {
    auto* log = GameObject::Create("Listener")->AddComponent<NoticeLog>();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // once is enough
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.x = 40;
    click.button.y = 30;  // from the top of the window
    SDL_PushEvent(&click);
    // The queued events are handled at the start of this frame, so the results below are there
    // once it returns.
    Frames(1, 1.0f / 60);
    EXPECT_EQ(log->seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    // The mouse press shows up as a touch. This must be an ASSERT because the next lines read
    // touch 0.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, Input::kMouseFingerId);
    // SDL counts y from the top and the engine from the bottom, so 30 becomes 120 - 30 = 90.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(40, H - 30));
    EXPECT_FALSE(Engine::quitRequested);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Frames(1, 1.0f / 60);
    EXPECT_TRUE(Engine::quitRequested);
    // No button release was ever queued, so the press is cleared here rather than left held.
    Input::Reset();
}

namespace {
// The desktop player next to this test program in the build tree.
std::string PlayerPath() {
    // Goes from this program's real path up two levels: /b/tests/run leads to /b/app/blockbout.
    // The result is empty when the link cannot be read or no player is there, and the fixture then
    // skips.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path player = self.parent_path().parent_path() / "app" / "blockbout";
    return fs::exists(player, ec) ? player.string() : std::string();
}

struct PlayerRun {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // standard output and error together
    long peakKB = 0;     // the process's peak resident memory
};

// Runs the player with these arguments; without a display when asked.
PlayerRun RunPlayer(const std::string& player, const std::vector<std::string>& args, bool noDisplay = false) {
    // The early returns leave status at -1, which no normal exit produces, so a failed pipe or
    // fork cannot pass for a successful run.
    PlayerRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        close(fds[0]);
        // Both streams go into the one pipe, so messages can be searched for without knowing which
        // stream they were written to.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        if (noDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        // execv() wants writable strings and a null at the end of the array. The pointers are
        // taken after the player's path has been inserted, because inserting moves the strings.
        std::vector<std::string> copy = args;
        copy.insert(copy.begin(), player);
        std::vector<char*> argv;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(player.c_str(), argv.data());
        // A player that cannot be started thus shows up as status 127.
        _exit(127);
    }
    // While the parent holds a write end the loop below would never reach the end of the pipe.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    // The pipe is drained before the wait. Waiting first could hang, with the player blocked on a
    // full pipe and the parent blocked on the player.
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4() reports the resource use of this one child, so earlier player runs do not count
    // towards its peak. A player killed by a signal keeps status -1.
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // Linux gives ru_maxrss in kilobytes.
    run.peakKB = usage.ru_maxrss;
    return run;
}

// Splits at any run of white space and knows no quoting, so an argument passed through Run()
// cannot contain a space.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Tests the player as a separate process, judged by its exit status, its output and the files it
// leaves. No window is opened in the test program itself.
class RenderPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = PlayerPath();
        if (player.empty()) GTEST_SKIP() << "the player is not built next to the tests";
        // Stays empty when the test is skipped above. TearDown() runs even then and checks for
        // that before removing anything.
        dir = fs::temp_directory_path() / ("blockbout-player-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    PlayerRun Run(const std::string& args, bool noDisplay = false) {
        // The data directory lies inside dir, so it is removed with it. Several runs within one
        // test share it.
        std::vector<std::string> all = {"--data-dir", (dir / "data").string()};
        for (std::string& w : Words(args)) all.push_back(std::move(w));
        return RunPlayer(player, all, noDisplay);
    }
    std::string player;
    fs::path dir;
};
}  // namespace

TEST_F(RenderPlayerTest, ScreenshotRunWritesAPictureOfTheAskedSizeAndBadFlagsAreRefused) {
    fs::path shot = dir / "shot.png";
    // Without a display a window cannot open, but a screenshot run needs none.
    EXPECT_EQ(Run("--screenshot " + shot.string() + " --frames 3 --size 400x240", true).status, 0);
    std::string bytes;
    ASSERT_TRUE(Resources::ReadFile(shot.string(), bytes));
    Texture2D picture(1, 1);
    ASSERT_TRUE(picture.LoadImage(bytes));
    EXPECT_EQ(picture.width(), 400);
    EXPECT_EQ(picture.height(), 240);
    // Status 0 means the run went through, 2 that the command line was refused.
    struct Case {
        const char* args;
        int status;
    } cases[] = {
        {"--headless --frames 2", 0},
        {"--headless --frames 2 --language ru --dev", 0},
        {"--bogus", 2},
        {"--size 300x900", 2},
        {"--size big", 2},
        {"--headless --screenshot x.png", 2},
        {"--headless --frames 3 --press 1:q --press 2:w", 0},
        {"--headless --press q", 2},
        {"--headless --press 5:F1", 2},
    };
    for (auto& c : cases) EXPECT_EQ(Run(c.args).status, c.status) << c.args;
    // The flags are fine here, but a plain run needs a window and there is no display. That
    // failure has its own status, 1.
    EXPECT_EQ(Run("--frames 1", true).status, 1);
}

TEST_F(RenderPlayerTest, FramesTakesAWholeNumberOfZeroOrMore) {
    // Covers a negative number, a word, a fraction and a value too large for a 32-bit int.
    for (const char* bad : {"-1", "abc", "1.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        PlayerRun run = Run(std::string("--headless --frames ") + bad);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("--frames: a whole number of 0 or more"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("0000000000"), std::string::npos) << run.output;
    }
    // Zero is the lowest value allowed and has to end normally.
    EXPECT_EQ(Run("--headless --frames 0").status, 0);
}

TEST_F(RenderPlayerTest, ALanguageTheGameDoesNotHaveIsSaidBeforeEnglish) {
    PlayerRun run = Run("--headless --frames 1 --language pt-BR");
    // An unknown language is no error: the run goes on in English and only says so.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("--language pt-BR: the game has no texts in that language; playing in English"),
              std::string::npos)
        << run.output;
    run = Run("--headless --frames 1 --language zh-TW");
    // zh-TW has to be taken without any such notice.
    EXPECT_EQ(run.output.find("--language"), std::string::npos) << run.output;
}

// Nothing paces an offscreen surface: unless each frame is waited for, the frames queue up in
// the driver and memory grows by megabytes a frame.
TEST_F(RenderPlayerTest, ALongScreenshotRunKeepsItsMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory hides the player's";
#endif
    fs::path shot = dir / "long.png";
    PlayerRun run = Run("--screenshot " + shot.string() + " --frames 1000 --size 1280x720", true);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(shot));
    // One 1280 by 720 frame at four bytes a pixel is about 3.5 MB, so a thousand held back would
    // need some 3.5 GB. The limit of 300 MB is far below that.
    EXPECT_LT(run.peakKB, 300 * 1024) << run.peakKB / 1024 << " MB at the peak";
}

TEST_F(RenderVisualTest, BatchedFrameLooksLikeTheUnbatchedOneAndTheNullBackendCountsTheSame) {
    Camera* cam = MakeCamera(Color(0.3f, 0.5f, 0.8f, 1));
    cam->transform()->SetPosition({0, 3, -8});
    cam->transform()->SetRotation(Quaternion::Euler(20, 0, 0));
    ASSERT_TRUE(SceneManager::BuildFromText(kInterfaceScene, "interface"));
    Sun(0.8f);
    RenderSettings::ambientLight = Color(0.3f, 0.3f, 0.3f, 1);
    // A floor, a brick of lit blocks in two colours, blob shadows of several strengths under
    // them and a see-through pane in front.
    auto cube = Cube();
    // The floor is 0.1 thick around y = -0.5, so its top is at -0.45. The shadows lie at -0.44,
    // just above it, where they do not fight with it for depth.
    Thing(cube, "Standard", Color(0.4f, 0.4f, 0.4f), {0, -0.5f, 0})->transform()->SetLocalScale({12, 0.1f, 12});
    auto shadowTex = std::make_shared<Texture2D>(8, 8);
    // Opaque in the middle, losing 50 of alpha for each step sideways or up: (4, 2) gets 155, and
    // the corner (0, 0), eight steps away, is clamped to 0.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            shadowTex->SetPixel(x, y, Color32(255, 255, 255, static_cast<uint8_t>(std::max(0, 255 - 50 * (std::abs(x - 4) + std::abs(y - 4))))));
    shadowTex->Apply();
    auto quad = Quad();
    // Six blocks across, three deep and two layers high. Block 20 is column 2, depth 0, layer 1,
    // which puts it at (-0.45, 1.2, 0). Blocks i and i + 18 stand above each other, so their
    // shadows overlap.
    for (int i = 0; i < 36; ++i) {
        const Vector3 at{static_cast<float>(i % 6) * 0.9f - 2.25f, 0.3f + static_cast<float>(i / 18) * 0.9f,
                         static_cast<float>((i / 6) % 3) * 0.9f};
        Thing(cube, "Standard", i % 3 ? Color::red() : Color::yellow(), at)->transform()->SetLocalScale({0.8f, 0.8f, 0.8f});
        // Five alphas from 0.10 to 0.18. Mesh and texture are shared, so the shadows differ only
        // in colour and place and can still go out in one call.
        auto* shadow = Thing(quad, "Unlit/Transparent", Color(0, 0, 0, 0.1f + 0.02f * static_cast<float>(i % 5)),
                             {at.x, -0.44f, at.z});
        shadow->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
        shadow->transform()->SetLocalScale({1.6f, 1.6f, 1});
        shadow->sharedMaterial()->SetMainTexture(shadowTex);
        shadow->sharedMaterial()->SetRenderQueue(2990);
    }
    auto* pane = Thing(quad, "Unlit/Transparent", Color(0, 1, 0, 0.4f), {1.5f, 1, -2});
    pane->transform()->SetLocalScale({2, 2, 1});

    Graphics::SetBatching(false);
    Picture unbatched = Draw();
    // Copied right after its frame, because lastStats() describes the latest one and the next
    // Draw() replaces it.
    const FrameStats before = Graphics::lastStats();
    Graphics::SetBatching(true);
    Picture batched = Draw();
    const FrameStats after = Graphics::lastStats();
    // Half a percent of 160 * 120 pixels is 96, the most that may count as different.
    EXPECT_LE(ShareDiffering(unbatched.px, batched.px, 8), 0.005f);
    // The 36 blocks, 36 shadows, floor and pane make 74 calls before any interface is drawn.
    EXPECT_GE(before.drawCalls, 75);
    // Turning 36 blocks and 36 shadows into one call each saves 70. Asking for 65 leaves a little
    // room.
    EXPECT_LE(after.drawCalls, before.drawCalls - 65) << "blocks and shadows each in one call";
    EXPECT_EQ(after.triangles, before.triangles);

    // What the null backend counts for a frame is what OpenGL issued for it.
    struct Case {
        bool batching;
    };
    for (Case c : {Case{false}, Case{true}}) {
        Graphics::SetBatching(c.batching);
        // SwapBackend() hands back the backend in use. It is held in gl while the null one counts,
        // then moved back in before anything is drawn for real.
        auto gl = Graphics::SwapBackend(std::make_unique<NullRenderBackend>());
        Graphics::RenderFrame(W, H);
        Graphics::RenderFrame(W, H);  // the null backend's uploads done, as the GL backend's are
        // Taken before OpenGL returns, since the frames drawn after that overwrite the statistics.
        const FrameStats counted = Graphics::lastStats();
        Graphics::SwapBackend(std::move(gl));
        Draw();  // uploads what changed while OpenGL was swapped out (kept interface meshes)
        Draw();
        const FrameStats issued = Graphics::lastStats();
        SCOPED_TRACE(c.batching ? "batched" : "unbatched");
        EXPECT_EQ(counted.drawCalls, issued.drawCalls);
        EXPECT_EQ(counted.triangles, issued.triangles);
        EXPECT_EQ(counted.shaderBinds, issued.shaderBinds);
        EXPECT_EQ(counted.textureBinds, issued.textureBinds);
        EXPECT_EQ(counted.bufferBytes, issued.bufferBytes);
        EXPECT_EQ(counted.instanced, issued.instanced);
    }
}
