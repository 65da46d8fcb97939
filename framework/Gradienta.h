#pragma once
// A two-colour gradient over an interface element along its height or width; the element's own
// vertex colours multiply it.
#include "engine/core/Fields.h"
#include "engine/ui/EnumFields.h"
#include "engine/ui/Graphic.h"

enum class GradientDir { Vertical = 0, Horizontal = 1 };

namespace engine {
BLOCKBOUT_ENUM_FIELD(::GradientDir, "Vertical", "Horizontal");
}

class Gradienta : public engine::BaseMeshEffect {
public:
    GradientDir gradientDir = GradientDir::Vertical;
    // Subtracted from the normalised position before clamping.
    float Offset = 0;
    // Top (vertical) or right (horizontal).
    engine::Color vertex1{1, 1, 1, 1};
    // Bottom (vertical) or left (horizontal).
    engine::Color vertex2{0, 0, 0, 1};

    void ModifyMesh(engine::VertexHelper& vh) override;
    bool MeshInputs(engine::MeshKey& key) const override;
    void Fields(engine::FieldIO& io) override;
};
