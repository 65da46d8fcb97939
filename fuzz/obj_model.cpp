// OBJ models: the loader behind Resources::Load<Mesh>, also used for meshes that arrive as text.
#include "ClientSupport.h"
#include "engine/render/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)engine::MeshFromObjText(fuzz::Bytes(data, size), "fuzz.obj");
    return 0;
}
