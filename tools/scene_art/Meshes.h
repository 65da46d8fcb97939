#pragma once
// The small meshes of the game scene's own objects (floor tiles, build markers, the grid arrow),
// written as OBJ text with fixed precision.
#include <string>
#include <vector>

namespace art {

struct MeshFile {
    std::string name;
    std::string text;
};

std::vector<MeshFile> SceneMeshes();

}  // namespace art
