// The tool's glTF reader, JSON and GLB, on arbitrary bytes; no side-car
// buffer is ever read (see FuzzReader.h).
#include "FuzzReader.h"

namespace {

void ReadGltfAlone(const stlgeo::ReaderInput& in, std::vector<stlgeo::MeshObject>& objects) {
  stlgeo::ReadGltf(in, nullptr, objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qstlgeo_fuzz::FuzzObjectReader(ReadGltfAlone, "fuzz.gltf", data, size);
}
