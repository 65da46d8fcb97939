/*
 * Draws render passes with one shader program, keeping GPU copies of meshes, textures and render
 * targets in maps keyed by asset id. BeginFrame stores the screen size, Execute sets up target,
 * clears, camera and lights and calls Draw for each run of items, and EndFrame unbinds and closes
 * the statistics. Draw gets its GPU objects from MeshFor and TextureFor, which upload again when
 * an asset's version differs from the one stored with its copy. The upload paths also keep
 * boundTexture_ equal to the texture they bind, because Draw relies on it to skip repeated binds.
 */
#include "engine/render/GLBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
// Must equal the literal 10 in the fragment shader's two light arrays and its loop, as Execute
// uploads this many elements whatever the light count. Lights after the tenth in a pass are
// dropped in list order.
constexpr int kMaxLights = 10;

// Has no version line because the constructor puts one in front. Locations 0 to 3 must match the
// vertex layout in MeshFor, and 4 to 11 the per-copy layout in Draw. The normal matrix comes as
// three vec4 columns whose w is padding. The tint is flat since it is the same for all vertices of
// a copy.
const char* kVertexBody = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in vec4 i_normal0;
layout(location = 9) in vec4 i_normal1;
layout(location = 10) in vec4 i_normal2;
layout(location = 11) in vec4 i_color;
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat3 u_normalMatrix;
uniform vec4 u_uvST;
uniform vec4 u_color;
uniform int u_instanced;
out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_tint;
void main() {
    mat4 model = u_model;
    mat3 normalMatrix = u_normalMatrix;
    v_tint = u_color;
    if (u_instanced == 1) {
        model = mat4(i_model0, i_model1, i_model2, i_model3);
        normalMatrix = mat3(i_normal0.xyz, i_normal1.xyz, i_normal2.xyz);
        v_tint = i_color;
    }
    vec4 wp = model * vec4(a_position, 1.0);
    v_worldPos = wp.xyz;
    v_normal = normalMatrix * a_normal;
    v_uv = a_uv * u_uvST.xy + u_uvST.zw;
    v_color = a_color;
    gl_Position = u_viewProj * wp;
}
)";

// A light with w = 0 holds a unit vector towards the light; otherwise xyz is a position and the
// colour's alpha is the range. Point light fades with the square of 1 - (distance / range)²: at
// half the range that is 0.75² = 0.5625, and at the range it is 0. Back faces flip the normal so
// both sides can be lit, and a zero normal becomes straight up to avoid dividing by zero. Lighting
// leaves alpha alone.
const char* kFragmentBody = R"(
uniform sampler2D u_tex;
uniform float u_cutoff;
uniform int u_alphaTest;
uniform int u_lit;
uniform vec3 u_ambient;
uniform int u_lightCount;
uniform vec4 u_lightPos[10];
uniform vec4 u_lightColor[10];
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_tint;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 c = texture(u_tex, v_uv) * v_color * v_tint;
    if (u_alphaTest == 1 && c.a < u_cutoff) discard;
    if (u_lit == 1) {
        vec3 n = v_normal;
        float len = length(n);
        n = len > 1e-6 ? n / len : vec3(0.0, 1.0, 0.0);
        if (!gl_FrontFacing) n = -n;
        vec3 light = u_ambient;
        for (int i = 0; i < 10; ++i) {
            if (i >= u_lightCount) break;
            vec4 lp = u_lightPos[i];
            vec4 lc = u_lightColor[i];
            if (lp.w == 0.0) {
                light += lc.rgb * max(dot(n, lp.xyz), 0.0);
            } else {
                vec3 d = lp.xyz - v_worldPos;
                float dist = length(d);
                float f = clamp(1.0 - (dist * dist) / (lc.a * lc.a), 0.0, 1.0);
                light += lc.rgb * max(dot(n, d / max(dist, 1e-5)), 0.0) * f * f;
            }
        }
        c.rgb *= light;
    }
    o_color = c;
}
)";

// Returns 0 on failure, after logging the driver's message and deleting the shader, so the caller
// has nothing to clean up. The source string need not outlive the call because GL copies it.
unsigned Compile(GLenum kind, const std::string& source) {
    GLuint s = glCreateShader(kind);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        Log::Error(std::string("Shader did not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Alpha is blended separately from colour so that a render texture keeps a usable alpha.
// AlphaBlend accumulates coverage: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. Additive and
// Multiply keep the target's alpha unchanged.
void SetBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::AlphaBlend:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Multiply:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
            break;
    }
}
// The colour one item draws with: the material's (or twice its tint) times the item's tint.
Color TintOf(const DrawItem& item) {
    const Material& mat = *item.material;
    // Doubling makes 0.5 the neutral value: a _TintColor channel of 0.5 becomes 1 and leaves the
    // texture as it is, while higher values brighten it.
    Color c = mat.shader()->tinted ? mat.GetColor("_TintColor") * 2.0f : mat.color();
    return c * item.tint;
}
}  // namespace

// The version is that of the mesh data last uploaded. The ranges are rebuilt together with the
// index buffer and count indices, not bytes.
struct GLBackend::GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    std::vector<std::pair<size_t, size_t>> ranges;  // per sub-mesh: first index, count
};

struct GLBackend::GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    bool mips = false;
    float anisotropy = 1;  // as last set on the texture
};

namespace {

// The anisotropy QualitySettings asks of mipmapped textures, within what the driver offers.
float WantedAnisotropy() {
    // The driver's limit is asked for once, on the first call, which therefore needs a current
    // context. It stays 1 if neither extension is present.
    static const float most = [] {
        GLfloat m = 1;
        if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
            epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m);
        return m;
    }();
    using Aniso = QualitySettings::AnisotropicFiltering;
    if (most <= 1 || QualitySettings::anisotropicFiltering == Aniso::Disable) return 1;
    // The wish is capped by the driver: with a limit of 8, ForceEnable gives 8 and the ordinary
    // setting gives 4.
    const float want = QualitySettings::anisotropicFiltering == Aniso::ForceEnable ? 16.0f : 4.0f;
    return std::max(1.0f, std::min(want, static_cast<float>(most)));
}

}  // namespace

// Depth stays 0 for a render texture without a depth buffer; GL ignores 0 when deleting. The size
// is kept to notice a resize and to give BindTarget the limits for the viewport.
struct GLBackend::GpuTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    uint64_t version = 0;
};

// ES fragment shaders have no default float precision, so that header must state one. If compiling
// or linking fails, program_ stays 0, the remaining set-up is skipped and Execute returns without
// drawing.
GLBackend::GLBackend(bool gles) : gles_(gles) {
    std::string header = gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    GLuint vs = Compile(GL_VERTEX_SHADER, header + kVertexBody);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, header + kFragmentBody);
    if (vs && fs) {
        GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
            Log::Error(std::string("Shader program did not link: ") + log);
            glDeleteProgram(p);
        } else {
            program_ = p;
        }
    }
    // Shaders attached to a program are merely marked here and go away with it, so this is right
    // after a good link too.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!program_) return;
    u_.model = glGetUniformLocation(program_, "u_model");
    u_.viewProj = glGetUniformLocation(program_, "u_viewProj");
    u_.normalMatrix = glGetUniformLocation(program_, "u_normalMatrix");
    u_.uvST = glGetUniformLocation(program_, "u_uvST");
    u_.color = glGetUniformLocation(program_, "u_color");
    u_.cutoff = glGetUniformLocation(program_, "u_cutoff");
    u_.alphaTest = glGetUniformLocation(program_, "u_alphaTest");
    u_.lit = glGetUniformLocation(program_, "u_lit");
    u_.ambient = glGetUniformLocation(program_, "u_ambient");
    u_.lightCount = glGetUniformLocation(program_, "u_lightCount");
    u_.lightPos = glGetUniformLocation(program_, "u_lightPos");
    u_.lightColor = glGetUniformLocation(program_, "u_lightColor");
    u_.tex = glGetUniformLocation(program_, "u_tex");
    u_.instanced = glGetUniformLocation(program_, "u_instanced");
    glGenBuffers(1, &instanceBuffer_);

    // Used where there is no texture: sampling it gives 1, so the colour comes from the vertex
    // colour and tint alone. The filter must be set because GL's default minifying filter expects
    // mipmaps, and a texture with one level would then be incomplete.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

GLBackend::~GLBackend() {
    // The GL names went with the lost context, so there is nothing left to delete in it; the maps
    // still free their own memory.
    if (contextLost_) return;
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vbo);
        glDeleteBuffers(1, &m->ibo);
    }
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t->id);
    for (auto& [id, t] : targets_) {
        glDeleteFramebuffers(1, &t->fbo);
        glDeleteTextures(1, &t->color);
        glDeleteRenderbuffers(1, &t->depth);
    }
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (program_) glDeleteProgram(program_);
}

// The id does not say what kind of asset it was, so all three maps are searched, and an unknown id
// does nothing. If the asset is used again later, its GPU copy is made anew.
void GLBackend::Forget(uint64_t assetId) {
    if (contextLost_) {
        meshes_.erase(assetId);
        textures_.erase(assetId);
        targets_.erase(assetId);
        return;
    }
    if (auto it = meshes_.find(assetId); it != meshes_.end()) {
        glDeleteVertexArrays(1, &it->second->vao);
        glDeleteBuffers(1, &it->second->vbo);
        glDeleteBuffers(1, &it->second->ibo);
        meshes_.erase(it);
    }
    if (auto it = textures_.find(assetId); it != textures_.end()) {
        glDeleteTextures(1, &it->second->id);
        textures_.erase(it);
    }
    if (auto it = targets_.find(assetId); it != targets_.end()) {
        glDeleteFramebuffers(1, &it->second->fbo);
        glDeleteTextures(1, &it->second->color);
        glDeleteRenderbuffers(1, &it->second->depth);
        targets_.erase(it);
    }
}

// Returns with the mesh's vertex array bound. The map owns the result through a unique_ptr, so the
// pointer survives the map growing and is valid until Forget removes the mesh.
GLBackend::GpuMesh* GLBackend::MeshFor(const Mesh& mesh) {
    auto& slot = meshes_[mesh.assetId()];
    if (!slot) {
        slot = std::make_unique<GpuMesh>();
        glGenVertexArrays(1, &slot->vao);
        glGenBuffers(1, &slot->vbo);
        glGenBuffers(1, &slot->ibo);
        // The vertex array must be bound first because it records the attribute pointers and the
        // index buffer set below. Later draws then need to bind just this one object.
        glBindVertexArray(slot->vao);
        glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ibo);
        // One vertex is 12 floats, 48 bytes: position at 0, normal at 3, uv at 6 and colour at 8.
        // The filling loop below writes the same order.
        const GLsizei stride = 12 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    }
    GpuMesh* g = slot.get();
    glBindVertexArray(g->vao);
    if (g->version != mesh.version()) {
        const auto& pos = mesh.vertices();
        const auto& nrm = mesh.normals();
        const auto& uv = mesh.uv();
        const auto& col = mesh.colors();
        std::vector<float>& data = vertexScratch_;
        data.resize(pos.size() * 12);
        for (size_t i = 0; i < pos.size(); ++i) {
            float* v = &data[i * 12];
            v[0] = pos[i].x;
            v[1] = pos[i].y;
            v[2] = pos[i].z;
            // Normals, uvs and colours may be shorter than the positions. The gaps get an up
            // normal, a zero uv and white, so the buffer is complete and a missing colour does not
            // change the result.
            Vector3 n = i < nrm.size() ? nrm[i] : Vector3(0, 1, 0);
            v[3] = n.x;
            v[4] = n.y;
            v[5] = n.z;
            Vector2 t = i < uv.size() ? uv[i] : Vector2();
            v[6] = t.x;
            v[7] = t.y;
            Color c = i < col.size() ? col[i] : Color::white();
            v[8] = c.r;
            v[9] = c.g;
            v[10] = c.b;
            v[11] = c.a;
        }
        std::vector<uint32_t>& indices = indexScratch_;
        indices.clear();
        g->ranges.clear();
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            const auto& idx = mesh.GetIndices(s);
            // All sub-meshes share one index buffer, so each records where its part starts.
            // Sub-meshes of 36 and 6 indices give (0, 36) and (36, 6). An empty one still gets an
            // entry, which keeps the positions equal to the sub-mesh numbers.
            g->ranges.emplace_back(indices.size(), idx.size());
            indices.insert(indices.end(), idx.begin(), idx.end());
        }
        const GLenum usage = mesh.isDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), usage);
        // This binding belongs to the bound vertex array, so the mesh's own must be bound here or
        // another mesh would get these indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                     usage);
        g->version = mesh.version();
        stats().bufferBytes += static_cast<long long>(data.size() * sizeof(float) + indices.size() * sizeof(uint32_t));
    }
    return g;
}

// Reuses the target while version and size both match; otherwise it deletes the old GL objects and
// builds new ones, so the earlier contents are lost.
GLBackend::GpuTarget* GLBackend::TargetFor(RenderTexture& rt) {
    auto& slot = targets_[rt.assetId()];
    if (!slot) slot = std::make_unique<GpuTarget>();
    GpuTarget* t = slot.get();
    if (t->fbo && t->version == rt.version() && t->width == rt.width() && t->height == rt.height()) return t;
    if (t->fbo) {
        glDeleteFramebuffers(1, &t->fbo);
        glDeleteTextures(1, &t->color);
        glDeleteRenderbuffers(1, &t->depth);
        // The new settings may ask for no depth buffer, in which case nothing below would
        // overwrite the deleted name.
        t->depth = 0;
    }
    t->width = rt.width();
    t->height = rt.height();
    t->version = rt.version();
    glGenTextures(1, &t->color);
    glBindTexture(GL_TEXTURE_2D, t->color);
    boundTexture_ = t->color;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The target has a single level, so the filters must be ones without mipmaps; Trilinear
    // therefore becomes linear.
    GLint filter = rt.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
    if (rt.depth() > 0) {
        glGenRenderbuffers(1, &t->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
        // A depth of 16 gives 16 bits, and any other positive value gives 24.
        glRenderbufferStorage(GL_RENDERBUFFER, rt.depth() == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, t->width,
                              t->height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Render texture '" + rt.name + "' could not be made");
    rt.Create();
    return t;
}

// Returns the GL name without promising that it is bound: an unchanged texture is just looked up.
// A render texture is sampled through its colour attachment, which TargetFor makes first if
// needed.
unsigned GLBackend::TextureFor(const Texture* texture) {
    if (!texture) return whiteTexture_;
    if (texture->isRenderTexture()) {
        auto* rt = const_cast<RenderTexture*>(static_cast<const RenderTexture*>(texture));
        return TargetFor(*rt)->color;
    }
    const auto* tex = static_cast<const Texture2D*>(texture);
    auto& slot = textures_[tex->assetId()];
    if (!slot) {
        slot = std::make_unique<GpuTexture>();
        glGenTextures(1, &slot->id);
    }
    if (slot->version != tex->version()) {
        glBindTexture(GL_TEXTURE_2D, slot->id);
        boundTexture_ = slot->id;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex->GetPixels32().data());
        const bool mips = tex->mipChain() && tex->filterMode != FilterMode::Point;
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        GLint mag = tex->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        GLint min = mag;
        // Mipmaps matter only when minifying. Trilinear blends the two nearest levels, while the
        // other mipmapped mode takes the nearest one and filters within it.
        if (mips) min = tex->filterMode == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        GLint wrap = tex->wrapMode == TextureWrapMode::Clamp    ? GL_CLAMP_TO_EDGE
                     : tex->wrapMode == TextureWrapMode::Mirror ? GL_MIRRORED_REPEAT
                                                                : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        slot->version = tex->version();
        slot->mips = mips;
        // WantedAnisotropy is at least 1, so 0 makes the comparison below differ after an upload.
        slot->anisotropy = 0;  // set below
    }
    // Checked on each call and not just on upload, so a change in the quality settings reaches
    // textures that are already loaded.
    if (slot->mips) {
        const float want = WantedAnisotropy();
        if (want != slot->anisotropy) {
            glBindTexture(GL_TEXTURE_2D, slot->id);
            boundTexture_ = slot->id;
            // Without the extension the wish stays 1 and the stored value never exceeds 1, so GL
            // is not given a parameter it does not know.
            if (want > 1 || slot->anisotropy > 1) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, want);
            slot->anisotropy = want;
        }
    }
    return slot->id;
}

void GLBackend::BindTarget(RenderTexture* target, int& width, int& height) {
    if (target) {
        GpuTarget* t = TargetFor(*target);
        // TargetFor returns early for an unchanged target without binding it, so the bind is
        // needed here.
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        width = t->width;
        height = t->height;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        width = frameWidth_;
        height = frameHeight_;
    }
}

void GLBackend::BeginFrame(int width, int height) {
    // At least one pixel each way, so a window reported as zero-sized still gives a usable target
    // size.
    frameWidth_ = std::max(1, width);
    frameHeight_ = std::max(1, height);
    StartStats();
    // Makes the first draw of the frame count as a texture change even if the last frame ended
    // with the same texture.
    haveDrawn_ = false;
}

void GLBackend::EndFrame() {
    // With no mesh's vertex array bound, an index buffer bound later cannot end up in a cached
    // mesh.
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FinishStats();
}

void GLBackend::Execute(const RenderPass& pass) {
    if (!program_) return;
    int tw = 0, th = 0;
    BindTarget(pass.target, tw, th);
    // Keeps the rectangle inside the target: on a target 800 wide, x = 600 with width 400 is cut
    // to 200. A pass left with no area is skipped, its clear included.
    int vx = std::clamp(pass.viewportX, 0, tw), vy = std::clamp(pass.viewportY, 0, th);
    int vw = std::clamp(pass.viewportWidth, 0, tw - vx), vh = std::clamp(pass.viewportHeight, 0, th - vy);
    if (vw <= 0 || vh <= 0) return;
    glViewport(vx, vy, vw, vh);
    // Clearing ignores the viewport but obeys the scissor, which is what confines it to this
    // camera's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    // Clearing depth also obeys the depth mask, which an earlier draw may have turned off.
    glDepthMask(GL_TRUE);
    GLbitfield clear = 0;
    if (pass.clear == CameraClearFlags::SolidColor || pass.clear == CameraClearFlags::Skybox) {
        glClearColor(pass.background.r, pass.background.g, pass.background.b, pass.background.a);
        clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (pass.clear == CameraClearFlags::Depth) {
        clear = GL_DEPTH_BUFFER_BIT;
    }
    // An overlay drops the depth already there, so that scene geometry cannot hide it.
    if (pass.overlay) clear |= GL_DEPTH_BUFFER_BIT;
    if (clear) glClear(clear);
    if (pass.items.empty()) return;

    glUseProgram(program_);
    ++stats().shaderBinds;
    glUniformMatrix4fv(u_.viewProj, 1, GL_FALSE, pass.view.viewProjection.m);
    glUniform3f(u_.ambient, pass.ambient.r, pass.ambient.g, pass.ambient.b);
    float lp[kMaxLights * 4] = {}, lc[kMaxLights * 4] = {};
    int n = 0;
    for (const LightInfo& l : pass.lights) {
        if (n >= kMaxLights) break;
        if (l.kind == LightInfo::Directional) {
            // The shader wants the direction towards the light, so the light's own direction is
            // reversed; a w of 0 marks it as having no position.
            Vector3 toLight = (-l.direction).normalized();
            lp[n * 4 + 0] = toLight.x;
            lp[n * 4 + 1] = toLight.y;
            lp[n * 4 + 2] = toLight.z;
            lp[n * 4 + 3] = 0;
        } else {
            lp[n * 4 + 0] = l.position.x;
            lp[n * 4 + 1] = l.position.y;
            lp[n * 4 + 2] = l.position.z;
            lp[n * 4 + 3] = 1;
        }
        lc[n * 4 + 0] = l.color.r;
        lc[n * 4 + 1] = l.color.g;
        lc[n * 4 + 2] = l.color.b;
        lc[n * 4 + 3] = l.range;
        ++n;
    }
    glUniform1i(u_.lightCount, n);
    glUniform4fv(u_.lightPos, kMaxLights, lp);
    glUniform4fv(u_.lightColor, kMaxLights, lc);
    glUniform1i(u_.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    // Triangles wound clockwise on screen are front faces. Culling in Draw and the normal flip in
    // the shader both depend on this.
    glFrontFace(GL_CW);
    for (size_t i = 0; i < pass.items.size(); ++i) {
        const DrawItem& item = pass.items[i];
        if (item.instanceCount <= 0) continue;
        // The first item of a run carries the count for itself and the items after it; those must
        // carry 0 or they would be drawn again. Counts of 3, 0, 0, 1 make two Draw calls, of 3 and
        // 1. The minimum stops a count from running past the list.
        const size_t n = std::min(static_cast<size_t>(item.instanceCount), pass.items.size() - i);
        Draw(pass, &item, n);
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
}

// The first item decides mesh, sub-mesh, shader state, texture and clipping for the whole run; the
// others add just their model matrix and colour. Items may therefore share a run only if they
// agree on the rest, and each needs a material because TintOf reads it.
void GLBackend::Draw(const RenderPass& pass, const DrawItem* items, size_t instances) {
    const DrawItem& item = items[0];
    if (!item.mesh || !item.material) return;
    const Material& mat = *item.material;
    const Shader& sh = *mat.shader();
    GpuMesh* g = MeshFor(*item.mesh);
    if (item.subMesh < 0 || static_cast<size_t>(item.subMesh) >= g->ranges.size()) return;
    auto [first, count] = g->ranges[static_cast<size_t>(item.subMesh)];
    if (count == 0) return;

    SetBlend(sh.blend);
    if (sh.zTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(sh.zWrite ? GL_TRUE : GL_FALSE);
    // The last item may have left a narrower scissor and the depth mask off, and either would
    // limit the clear. This comes before the clip test, so the depth is cleared even if the item
    // itself is clipped away.
    if (item.clearDepthBefore) {
        glScissor(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(sh.zWrite ? GL_TRUE : GL_FALSE);
    }
    if (sh.cull == CullMode::Off) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(sh.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }

    // Interface clipping (masks and scroll views).
    const Rect scissor = ClipScissor(pass, item);
    // Tested before the statistics, so an item clipped away entirely counts neither as a draw call
    // nor as a texture change.
    if (scissor.width <= 0 || scissor.height <= 0) return;
    glScissor(static_cast<int>(scissor.x), static_cast<int>(scissor.y), static_cast<int>(scissor.width),
              static_cast<int>(scissor.height));
    Vector2 sc = mat.mainTextureScale(), of = mat.mainTextureOffset();
    // A texture set on the item replaces the material's, and the material's scale and offset go
    // with it: the uvs are used as they are.
    if (item.texture) {
        sc = {1, 1};
        of = {};
    }
    glUniform4f(u_.uvST, sc.x, sc.y, of.x, of.y);
    glUniform1i(u_.alphaTest, sh.alphaTest ? 1 : 0);
    glUniform1f(u_.cutoff, mat.GetFloat("_Cutoff"));
    glUniform1i(u_.lit, sh.program == ShaderProgram::Lit ? 1 : 0);
    // Holds a reference to the material's texture for the rest of the call, since tex is a plain
    // pointer to it.
    std::shared_ptr<Texture> main = item.texture ? nullptr : mat.mainTexture();
    const Texture* tex = item.texture ? item.texture : main.get();
    // Must come before the comparison, because an upload inside it can change boundTexture_.
    GLuint texId = TextureFor(tex);
    if (texId != boundTexture_) {
        glBindTexture(GL_TEXTURE_2D, texId);
        boundTexture_ = texId;
    }
    // Counted as the texture drawn with changes, as the null backend counts it.
    if (tex != drawnTexture_ || !haveDrawn_) {
        ++stats().textureBinds;
        drawnTexture_ = tex;
        haveDrawn_ = true;
    }
    glBindVertexArray(g->vao);
    FrameStats& st = stats();
    ++st.drawCalls;
    st.triangles += static_cast<long long>(count / 3) * static_cast<long long>(instances);
    if (instances <= 1) {
        glUniform1i(u_.instanced, 0);
        glUniformMatrix4fv(u_.model, 1, GL_FALSE, item.model.m);
        // The inverse transpose keeps normals perpendicular to surfaces under uneven scale: with a
        // scale of (2, 1, 1) a normal's x is halved, not doubled. The upper 3x3 is then copied by
        // columns, skipping each fourth element.
        Matrix4x4 nm = item.model.inverse().transpose();
        float n3[9] = {nm.m[0], nm.m[1], nm.m[2], nm.m[4], nm.m[5], nm.m[6], nm.m[8], nm.m[9], nm.m[10]};
        glUniformMatrix3fv(u_.normalMatrix, 1, GL_FALSE, n3);
        Color c = TintOf(item);
        glUniform4f(u_.color, c.r, c.g, c.b, c.a);
        // GL takes a byte offset into the index buffer, so a sub-mesh starting at index 36 is at
        // byte 144.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * sizeof(uint32_t)));
        return;
    }
    // Copies: model, normal matrix and colour per instance, from a buffer filled for this call.
    std::vector<float>& data = instanceScratch_;
    // Each copy takes 32 floats: 16 for the model, 12 for three padded normal columns and 4 for
    // the colour. These are the eight vec4 inputs at locations 4 to 11.
    data.resize(instances * 32);
    for (size_t k = 0; k < instances; ++k) {
        const DrawItem& it = items[k];
        float* d = &data[k * 32];
        std::memcpy(d, it.model.m, 16 * sizeof(float));
        Matrix4x4 nm = it.model.inverse().transpose();
        const float n[12] = {nm.m[0], nm.m[1], nm.m[2], 0, nm.m[4], nm.m[5], nm.m[6], 0, nm.m[8], nm.m[9], nm.m[10], 0};
        std::memcpy(d + 16, n, sizeof(n));
        Color c = TintOf(it);
        d[28] = c.r;
        d[29] = c.g;
        d[30] = c.b;
        d[31] = c.a;
    }
    const auto bytes = static_cast<GLsizeiptr>(data.size() * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, bytes, data.data(), GL_STREAM_DRAW);
    st.bufferBytes += bytes;
    // Counts the draw calls saved, so five copies in one call add 4.
    st.instanced += static_cast<int>(instances) - 1;
    const GLsizei stride = 32 * sizeof(float);
    // The pointers refer to the buffer bound just above and are stored in the mesh's vertex array.
    // A divisor of 1 moves on once per copy instead of once per vertex.
    for (GLuint a = 0; a < 8; ++a) {
        glEnableVertexAttribArray(4 + a);
        glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(a * 4 * sizeof(float)));
        glVertexAttribDivisor(4 + a, 1);
    }
    glUniform1i(u_.instanced, 1);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(first * sizeof(uint32_t)), static_cast<GLsizei>(instances));
    // The same vertex array also serves single draws of this mesh, which must not go on fetching
    // from the instance buffer.
    for (GLuint a = 0; a < 8; ++a) glDisableVertexAttribArray(4 + a);
}

// A null target reads the screen. The rectangle must lie wholly inside the target, or out is left
// untouched and false is returned. Rows arrive from the bottom up, with y counted from the lower
// edge.
bool GLBackend::ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out) {
    int tw = 0, th = 0;
    BindTarget(const_cast<RenderTexture*>(target), tw, th);
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > tw || y + h > th) {
        Log::Warning("ReadPixels: rectangle outside the target");
        return false;
    }
    out.assign(static_cast<size_t>(w) * h, Color32());
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return glGetError() == GL_NO_ERROR;
}

}  // namespace engine
