#pragma once
// Triangle meshes built at run time or loaded from Wavefront OBJ files
// (Resources::Load<Mesh>("Blocks/Block/0")). Front faces wind clockwise seen from outside.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Asset.h"
#include "engine/render/Geometry.h"

namespace engine {

struct BoneWeight {
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
};

class Mesh : public Asset {
public:
    Mesh() = default;
    Mesh(const Mesh& other) = default;

    // Removes every vertex, index and sub-mesh.
    void Clear();

    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<Vector4>& tangents() const { return tangents_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Vector2>& uv2() const { return uv2_; }
    const std::vector<Color>& colors() const { return colors_; }
    std::vector<Color32> colors32() const;
    const std::vector<BoneWeight>& boneWeights() const { return boneWeights_; }
    const std::vector<Matrix4x4>& bindposes() const { return bindposes_; }

    // Setting the positions drops indices that would point past the new end.
    void SetVertices(std::vector<Vector3> v);
    // The other per-vertex lists must be empty or as long as the positions; a list of another
    // length is refused with a log line.
    void SetNormals(std::vector<Vector3> n);
    void SetTangents(std::vector<Vector4> t);
    void SetUVs(std::vector<Vector2> uv);
    void SetUV2(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);
    void SetColors(const std::vector<Color32>& c);
    void SetBoneWeights(std::vector<BoneWeight> w);
    void SetBindposes(std::vector<Matrix4x4> b);

    // Sub-meshes hold triangle lists (three indices each).
    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    void SetSubMeshCount(int count);
    // All sub-meshes' triangles, one after the other.
    std::vector<int> triangles() const;
    const std::vector<uint32_t>& GetIndices(int subMesh) const;
    std::vector<int> GetTriangles(int subMesh) const;
    // Sets the whole mesh to one sub-mesh.
    void SetTriangles(const std::vector<int>& triangles) { SetTriangles(triangles, 0); }
    // Refused (false, log line) when the count is not a multiple of three, an index is out of
    // range or the sub-mesh does not exist.
    bool SetTriangles(const std::vector<int>& triangles, int subMesh, bool calculateBounds = true);
    bool SetIndices(std::vector<uint32_t> indices, int subMesh, bool calculateBounds = true);

    // Per-vertex normals: the area-weighted average of the faces that use each vertex.
    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    void SetBounds(const Bounds& b) { bounds_ = b; }

    // Rising number of the content; backends re-upload when it changes.
    uint64_t version() const { return version_; }
    void MarkDynamic() { dynamic_ = true; }
    bool isDynamic() const { return dynamic_; }

    // Empties the positions, uvs, colours and first sub-mesh into the given lists, which keep
    // their storage for the next Set calls: a mesh rebuilt every frame then allocates nothing.
    void Reclaim(std::vector<Vector3>& positions, std::vector<Vector2>& uvs, std::vector<Color>& colors,
                 std::vector<uint32_t>& indices);

    // Appends another mesh's geometry, transformed, as one more sub-mesh (or merged into the
    // last when mergeSubMeshes).
    void Append(const Mesh& other, const Matrix4x4& transform, bool mergeSubMeshes);

private:
    bool SameLength(size_t n, const char* what) const;
    void Touch() { ++version_; }

    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector4> tangents_;
    std::vector<Vector2> uv_;
    std::vector<Vector2> uv2_;
    std::vector<Color> colors_;
    std::vector<BoneWeight> boneWeights_;
    std::vector<Matrix4x4> bindposes_;
    std::vector<std::vector<uint32_t>> subMeshes_{1};
    Bounds bounds_;
    uint64_t version_ = 1;
    bool dynamic_ = false;
};

// Loads "path.obj": positions, normals, texture coordinates and vertex colours; one sub-mesh
// per material of the file in order of first use (a file without materials gives one). OBJ
// files keep their usual right-handed axes and counter-clockwise faces: x is mirrored and the
// faces turned round on loading, so a model looks as it did where it was made.
template <>
struct ResourceLoader<Mesh> {
    static std::shared_ptr<Mesh> Load(const std::string& path);
};

// Parses OBJ text (the loader's work, also for meshes that arrive as text).
std::shared_ptr<Mesh> MeshFromObjText(const std::string& text, const std::string& where);

}  // namespace engine
