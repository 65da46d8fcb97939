#pragma once
// Objects that move as one rigid whole (the welded islands of the physics layer) draw what they
// share as one mesh: per group, layer, sorting order and drawing state (shader, texture, texture
// placement, cut-off, queue), the members' opaque meshes are merged in the lead object's frame,
// each block's colour carried in its vertex colours, and drawn with the lead's pose. The physics
// layer installs the source of the groups; the renderer does not include physics.
#include <cstdint>
#include <vector>

namespace engine {

class GameObject;
struct DrawItem;
struct RenderView;

struct RigidGroupSource {
    // Rises whenever a group forms or comes apart.
    uint64_t (*revision)() = nullptr;
    // Every group as a run of objects in `objects`, lead first; `sizes` holds the runs' lengths.
    void (*list)(std::vector<GameObject*>& objects, std::vector<int>& sizes) = nullptr;
};

namespace RigidBatches {

void SetSource(RigidGroupSource source);
// Brings the merged meshes up to date: groups that formed or came apart, and members whose
// material, colour, mesh, layer, sorting order or active state changed, or that are gone.
void Update();
// The merged meshes a camera sees; their members were left out of the renderers' items.
void Collect(const RenderView& view, std::vector<DrawItem>& out);
// A renderer or mesh filter is being destroyed: the next update checks the members through
// their references.
void MemberGone();

// Merged meshes, and member renderers drawn through them, as of the last update.
int batchCount();
int memberCount();
// Merged meshes built since start (tests tell a rebuild from a kept batch by it).
int builds();

}  // namespace RigidBatches

}  // namespace engine
