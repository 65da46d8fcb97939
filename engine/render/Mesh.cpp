/*
 * Holds triangle geometry as parallel per-vertex lists plus one index list per sub-mesh, and
 * builds such meshes from OBJ text. The setters keep two rules: a per-vertex list is either empty
 * or as long as the positions, and indices point at existing vertices, so positions must be set
 * before anything else. Normals and bounds are then derived from the triangles without further
 * range checks. For OBJ input, material names are collected first, the library parses the text,
 * and BuildFromObj merges corners into vertices and makes one sub-mesh per material, passing the
 * result through the same setters.
 */
#include "engine/render/Mesh.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/core/Log.h"

namespace engine {

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    uv_.clear();
    uv2_.clear();
    colors_.clear();
    boneWeights_.clear();
    // One empty sub-mesh remains, so triangles can be set on sub-mesh 0 straight away.
    subMeshes_.assign(1, {});
    bounds_ = Bounds();
    Touch();
}

std::vector<Color32> Mesh::colors32() const {
    std::vector<Color32> out;
    out.reserve(colors_.size());
    for (const Color& c : colors_) out.emplace_back(c);
    return out;
}

// An empty list passes, which is how a caller removes an attribute. Any other length than the
// vertex count is logged and the setter keeps the old list.
bool Mesh::SameLength(size_t n, const char* what) const {
    if (n == 0 || n == vertices_.size()) return true;
    Log::Error("Mesh '" + name + "': " + what + " has " + std::to_string(n) + " entries for " +
               std::to_string(vertices_.size()) + " vertices; not set");
    return false;
}

// Replaces the positions and drops whatever no longer fits them. The bounds are not updated here;
// that happens when triangles are set or RecalculateBounds is called.
void Mesh::SetVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    const uint32_t n = static_cast<uint32_t>(vertices_.size());
    for (auto& sm : subMeshes_) {
        // One bad index empties the whole sub-mesh but keeps its slot, so the numbering holds. A
        // quad with indices 0 1 2 0 2 3 cut down to 3 vertices loses both triangles, since 3 is
        // out of range.
        bool bad = false;
        for (uint32_t i : sm) bad |= i >= n;
        if (bad) sm.clear();
    }
    // Per-vertex lists of another length no longer belong to these positions.
    auto fit = [&](auto& list) {
        if (!list.empty() && list.size() != vertices_.size()) list.clear();
    };
    fit(normals_);
    fit(tangents_);
    fit(uv_);
    fit(uv2_);
    fit(colors_);
    fit(boneWeights_);
    Touch();
}

void Mesh::SetNormals(std::vector<Vector3> n) {
    if (!SameLength(n.size(), "normals")) return;
    normals_ = std::move(n);
    Touch();
}
void Mesh::SetTangents(std::vector<Vector4> t) {
    if (!SameLength(t.size(), "tangents")) return;
    tangents_ = std::move(t);
    Touch();
}
void Mesh::SetUVs(std::vector<Vector2> uv) {
    if (!SameLength(uv.size(), "uv")) return;
    uv_ = std::move(uv);
    Touch();
}
void Mesh::SetUV2(std::vector<Vector2> uv) {
    if (!SameLength(uv.size(), "uv2")) return;
    uv2_ = std::move(uv);
    Touch();
}
void Mesh::SetColors(std::vector<Color> c) {
    if (!SameLength(c.size(), "colors")) return;
    colors_ = std::move(c);
    Touch();
}
void Mesh::SetColors(const std::vector<Color32>& c) {
    std::vector<Color> out(c.begin(), c.end());
    SetColors(std::move(out));
}
void Mesh::SetBoneWeights(std::vector<BoneWeight> w) {
    if (!SameLength(w.size(), "bone weights")) return;
    boneWeights_ = std::move(w);
    Touch();
}
// Bind poses are not per vertex, so there is no length to check against.
void Mesh::SetBindposes(std::vector<Matrix4x4> b) {
    bindposes_ = std::move(b);
    Touch();
}

// Empties the mesh and hands its buffers back so that a caller rebuilding it often can refill them
// without allocating. The swap also gives the mesh the caller's old buffers; both sides end up
// empty, normally with their capacity kept.
void Mesh::Reclaim(std::vector<Vector3>& positions, std::vector<Vector2>& uvs, std::vector<Color>& colors,
                   std::vector<uint32_t>& indices) {
    positions.swap(vertices_);
    uvs.swap(uv_);
    colors.swap(colors_);
    if (subMeshes_.empty()) subMeshes_.resize(1);
    indices.swap(subMeshes_[0]);
    vertices_.clear();
    uv_.clear();
    colors_.clear();
    subMeshes_[0].clear();
    positions.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
    // The other per-vertex lists no longer fit the (now empty) positions.
    normals_.clear();
    tangents_.clear();
    uv2_.clear();
    boneWeights_.clear();
    Touch();
}

// Growing adds empty sub-meshes and shrinking drops the last ones with their triangles. Counts
// outside 0 to 1024 change nothing.
void Mesh::SetSubMeshCount(int count) {
    if (count < 0 || count > 1024) {
        Log::Error("Mesh '" + name + "': sub-mesh count " + std::to_string(count) + " refused");
        return;
    }
    subMeshes_.resize(static_cast<size_t>(count));
    Touch();
}

std::vector<int> Mesh::triangles() const {
    std::vector<int> out;
    for (auto& sm : subMeshes_) out.insert(out.end(), sm.begin(), sm.end());
    return out;
}

const std::vector<uint32_t>& Mesh::GetIndices(int subMesh) const {
    // Static, so the reference returned for a bad sub-mesh number stays valid after the call.
    static const std::vector<uint32_t> empty;
    if (subMesh < 0 || subMesh >= subMeshCount()) return empty;
    return subMeshes_[static_cast<size_t>(subMesh)];
}

std::vector<int> Mesh::GetTriangles(int subMesh) const {
    const auto& idx = GetIndices(subMesh);
    return std::vector<int>(idx.begin(), idx.end());
}

bool Mesh::SetTriangles(const std::vector<int>& triangles, int subMesh, bool calculateBounds) {
    std::vector<uint32_t> idx;
    idx.reserve(triangles.size());
    for (int i : triangles) {
        // Checked before the cast, which would turn -1 into 4294967295. One negative index refuses
        // the whole list.
        if (i < 0) {
            Log::Error("Mesh '" + name + "': negative triangle index; triangles not set");
            return false;
        }
        idx.push_back(static_cast<uint32_t>(i));
    }
    return SetIndices(std::move(idx), subMesh, calculateBounds);
}

// All checks come before the first write, so on failure the mesh is unchanged. The other methods
// index vertices_ directly on the strength of the range check here.
bool Mesh::SetIndices(std::vector<uint32_t> indices, int subMesh, bool calculateBounds) {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        Log::Error("Mesh '" + name + "': no sub-mesh " + std::to_string(subMesh));
        return false;
    }
    if (indices.size() % 3 != 0) {
        Log::Error("Mesh '" + name + "': triangle list length " + std::to_string(indices.size()) +
                   " is not a multiple of 3");
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(vertices_.size());
    for (uint32_t i : indices)
        if (i >= n) {
            Log::Error("Mesh '" + name + "': triangle index " + std::to_string(i) + " out of range (" +
                       std::to_string(n) + " vertices)");
            return false;
        }
    subMeshes_[static_cast<size_t>(subMesh)] = std::move(indices);
    if (calculateBounds) RecalculateBounds();
    Touch();
    return true;
}

// Adds up the normals of the faces around each vertex and normalises the sum. Faces sharing a
// vertex are therefore shaded smoothly across their edge; a hard edge needs separate vertices at
// the same position.
void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size());
    for (auto& sm : subMeshes_)
        for (size_t t = 0; t + 2 < sm.size(); t += 3) {
            uint32_t a = sm[t], b = sm[t + 1], c = sm[t + 2];
            // Left unnormalised on purpose of weighting: its length is twice the face's area, so
            // larger faces count for more. Legs of 2 and 2 at a right angle give length 4 for an
            // area of 2.
            Vector3 face = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    for (auto& v : n) v = v.normalized();
    normals_ = std::move(n);
    Touch();
}

void Mesh::RecalculateBounds() {
    bool any = false;
    Vector3 mn, mx;
    auto take = [&](const Vector3& v) {
        mn = any ? Vector3::Min(mn, v) : v;
        mx = any ? Vector3::Max(mx, v) : v;
        any = true;
    };
    // The box around the points the triangles use (a point used twice changes nothing).
    for (auto& sm : subMeshes_)
        for (uint32_t i : sm) take(vertices_[i]);
    // A mesh without triangles still has a box around its points.
    if (!any)
        for (const Vector3& v : vertices_) take(v);
    // Reset first, so a mesh with no points gets the default box and not its old one.
    bounds_ = Bounds();
    if (any) bounds_.SetMinMax(mn, mx);
}

// Adds the other mesh's vertices, transformed by m, behind the existing ones and shifts its
// indices to match. The other mesh's sub-meshes are joined into one list, whichever way that list
// is stored below.
void Mesh::Append(const Mesh& other, const Matrix4x4& m, bool mergeSubMeshes) {
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    // Taken before the positions grow, because the padding below needs the length from before.
    const size_t oldCount = vertices_.size();
    const size_t add = other.vertices_.size();
    // Joins two lists of which either may be empty, padding the absent side with fill. Appending 3
    // vertices with UVs to 4 without gives 4 fill values followed by the 3 UVs, so the length
    // again matches the positions.
    auto extend = [&](auto& mine, const auto& theirs, auto fill) {
        if (mine.empty() && theirs.empty()) return;
        mine.resize(oldCount, fill);
        if (theirs.empty())
            mine.resize(oldCount + add, fill);
        else
            mine.insert(mine.end(), theirs.begin(), theirs.end());
    };
    for (const Vector3& v : other.vertices_) vertices_.push_back(m.MultiplyPoint3x4(v));
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the slope direction (1, -1, 0) into (2, -1, 0); normal (1, 1, 0) becomes (0.5, 1, 0), and
    // their dot product is 1 - 1 = 0.
    Matrix4x4 nm = m.inverse().transpose();
    if (!normals_.empty() || !other.normals_.empty()) {
        normals_.resize(oldCount, Vector3::up());
        if (other.normals_.empty())
            normals_.resize(oldCount + add, Vector3::up());
        else
            for (const Vector3& n : other.normals_) normals_.push_back(nm.MultiplyVector(n).normalized());
    }
    extend(uv_, other.uv_, Vector2());
    extend(uv2_, other.uv2_, Vector2());
    extend(colors_, other.colors_, Color::white());
    // Tangents and bone weights are not carried over. Kept as they were, they would be shorter
    // than the new vertex list.
    tangents_.clear();
    boneWeights_.clear();
    std::vector<uint32_t> idx;
    for (auto& sm : other.subMeshes_)
        for (uint32_t i : sm) idx.push_back(i + base);
    if (mergeSubMeshes && !subMeshes_.empty())
        subMeshes_.back().insert(subMeshes_.back().end(), idx.begin(), idx.end());
    else if (subMeshes_.size() == 1 && subMeshes_[0].empty() && oldCount == 0)
        subMeshes_[0] = std::move(idx);
    else
        subMeshes_.push_back(std::move(idx));
    // Must follow the index changes, as the box is taken from the points the triangles use.
    RecalculateBounds();
    Touch();
}

// ---- Wavefront OBJ

namespace {
// Turns the parsed file into a mesh, or returns null if a triangle refers to data that is not
// there.
std::shared_ptr<Mesh> BuildFromObj(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                                   const std::string& where) {
    auto mesh = std::make_shared<Mesh>();
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    const bool hasColors = !attrib.colors.empty() && attrib.colors.size() == attrib.vertices.size();
    // Normals and UVs are used only if all corners have them. A single corner without a normal
    // discards the file's normals, and they are computed from the faces instead.
    bool hasNormals = true, hasUV = true;
    for (auto& s : shapes)
        for (auto& i : s.mesh.indices) {
            hasNormals &= i.normal_index >= 0;
            hasUV &= i.texcoord_index >= 0;
        }
    // OBJ indexes position, normal and UV separately, while a mesh has one index per vertex, so
    // each distinct combination becomes a vertex. A cube with 8 positions, one normal per side and
    // no UVs gives 8 x 3 = 24 vertices.
    std::map<std::tuple<int, int, int>, uint32_t> unique;
    std::map<int, std::vector<uint32_t>> byMaterial;  // material id -> indices
    // Sub-meshes are numbered by the first triangle that uses each material. The map alone would
    // order them by id, with -1, the id for no material, in front.
    std::vector<int> materialOrder;
    const size_t nv = attrib.vertices.size() / 3, nn = attrib.normals.size() / 3, nt = attrib.texcoords.size() / 2;
    for (auto& s : shapes) {
        // The corners of all faces lie in one flat list, so the offset must advance past skipped
        // faces too.
        size_t offset = 0;
        for (size_t f = 0; f < s.mesh.num_face_vertices.size(); ++f) {
            size_t fv = s.mesh.num_face_vertices[f];
            int mat = f < s.mesh.material_ids.size() ? s.mesh.material_ids[f] : -1;
            if (fv != 3) {  // points and lines are skipped; faces come triangulated
                offset += fv;
                continue;
            }
            if (!byMaterial.count(mat)) materialOrder.push_back(mat);
            auto& list = byMaterial[mat];
            // Mirrored in x and wound the other way round: OBJ files use right-handed axes with
            // counter-clockwise front faces, ours are left-handed with clockwise front faces.
            for (size_t k : {size_t(0), size_t(2), size_t(1)}) {
                const tinyobj::index_t& ix = s.mesh.indices[offset + k];
                // The flags already rule out negative normal and UV indices, so only the vertex
                // index needs a test against 0 before the casts.
                if (ix.vertex_index < 0 || static_cast<size_t>(ix.vertex_index) >= nv ||
                    (hasNormals && static_cast<size_t>(ix.normal_index) >= nn) ||
                    (hasUV && static_cast<size_t>(ix.texcoord_index) >= nt)) {
                    Log::Error(where + ": face refers to a missing vertex");
                    return nullptr;
                }
                // An attribute that is not used counts as -1, so corners that differ only in a
                // dropped index still share a vertex.
                auto key = std::make_tuple(ix.vertex_index, hasNormals ? ix.normal_index : -1,
                                           hasUV ? ix.texcoord_index : -1);
                auto it = unique.find(key);
                uint32_t index;
                if (it != unique.end()) {
                    index = it->second;
                } else {
                    index = static_cast<uint32_t>(pos.size());
                    unique.emplace(key, index);
                    const size_t v = static_cast<size_t>(ix.vertex_index);
                    pos.emplace_back(-attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
                    if (hasNormals) {
                        const size_t n = static_cast<size_t>(ix.normal_index);
                        nrm.emplace_back(-attrib.normals[3 * n], attrib.normals[3 * n + 1], attrib.normals[3 * n + 2]);
                    }
                    if (hasUV) {
                        const size_t t = static_cast<size_t>(ix.texcoord_index);
                        uv.emplace_back(attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]);
                    }
                    if (hasColors)
                        col.emplace_back(attrib.colors[3 * v], attrib.colors[3 * v + 1], attrib.colors[3 * v + 2], 1.0f);
                }
                list.push_back(index);
            }
            offset += fv;
        }
    }
    // The order matters: lists are checked against the positions, and indices against both the
    // positions and the sub-mesh count.
    mesh->SetVertices(std::move(pos));
    if (hasNormals) mesh->SetNormals(std::move(nrm));
    if (hasUV) mesh->SetUVs(std::move(uv));
    if (hasColors) mesh->SetColors(std::move(col));
    // A file without triangles still gets one empty sub-mesh.
    mesh->SetSubMeshCount(std::max<int>(1, static_cast<int>(materialOrder.size())));
    for (size_t i = 0; i < materialOrder.size(); ++i)
        mesh->SetIndices(std::move(byMaterial[materialOrder[i]]), static_cast<int>(i), false);
    // Needs the triangles in place, so it comes after the index lists. The bounds are computed
    // once at the end, not per sub-mesh.
    if (!hasNormals) mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

// Material libraries are not read (the game sets its own materials); the names a file uses
// are still told apart so that each becomes a sub-mesh.
class NamedMaterials : public tinyobj::MaterialReader {
public:
    explicit NamedMaterials(std::vector<std::string> names) : names_(std::move(names)) {}
    // Called by the reader for a material library line. It gives each name the index of its entry
    // in materials, so "stone" and "glass" become 0 and 1. Without these ids the faces would all
    // count as having no material and fall into one sub-mesh.
    bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* ids, std::string*, std::string*) override {
        for (const std::string& n : names_) {
            // The call can come again if the file has a library line of its own; known names keep
            // their id.
            if (ids->count(n)) continue;
            tinyobj::material_t m{};  // value-initialised: the type leaves its members unset
            m.name = n;
            (*ids)[n] = static_cast<int>(materials->size());
            materials->push_back(m);
        }
        return true;
    }

private:
    std::vector<std::string> names_;
};

// Collects the distinct names from the "usemtl" lines in order of first use, trimmed of blanks and
// of the carriage return that Windows line ends leave behind.
std::vector<std::string> UsedMaterialNames(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, 7, "usemtl ") != 0) continue;
        std::string n = line.substr(i + 7);
        while (!n.empty() && (n.back() == '\r' || n.back() == ' ' || n.back() == '\t')) n.pop_back();
        size_t j = n.find_first_not_of(" \t");
        n = j == std::string::npos ? std::string() : n.substr(j);
        if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        // Bounds the work on odd input, as each name is searched for in the list. Reading stops at
        // 257 names, and later ones get no id.
        if (names.size() > 256) break;
    }
    return names;
}
}  // namespace

// Parses OBJ text without touching the disk; where only labels the log messages. Returns null when
// the text cannot be parsed or refers to vertices it does not have.
std::shared_ptr<Mesh> MeshFromObjText(const std::string& text, const std::string& where) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The reader only runs for a material library line; one is added when the file has none.
    std::istringstream in("mtllib materials\n" + text);
    // The names must be known before parsing, since the reader asks for them at the library line,
    // ahead of the first "usemtl".
    NamedMaterials named(UsedMaterialNames(text));
    // The true asks for polygons to be split into triangles. The false stops the reader from
    // filling in white where the file has no vertex colours, so an empty colour list means there
    // were none.
    bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &named, true, false);
    // Logged even when parsing succeeds, since the reader can report a problem and still deliver a
    // model.
    if (!err.empty()) Log::Warning(where + ": " + err);
    if (!ok) {
        Log::Error(where + ": not a readable OBJ model");
        return nullptr;
    }
    return BuildFromObj(attrib, shapes, where);
}

// A path with no matching file gives null without a message from here; a file that is found but
// cannot be read or parsed is logged.
std::shared_ptr<Mesh> ResourceLoader<Mesh>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".obj"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) {
        Log::Error("Cannot read '" + *full + "'");
        return nullptr;
    }
    auto mesh = MeshFromObjText(text, *full);
    if (!mesh) return nullptr;
    mesh->name = std::filesystem::path(path).filename().string();
    mesh->resourcePath = path;
    return mesh;
}

}  // namespace engine
