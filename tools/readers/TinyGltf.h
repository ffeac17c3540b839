// The glTF parser's declarations, with the same options wherever it is
// included: no image decoding (no image is ever looked at) and no file
// access of its own (side-car buffers come through the reader's callbacks).
#ifndef QSTLGEO_TOOLS_READERS_TINYGLTF_H
#define QSTLGEO_TOOLS_READERS_TINYGLTF_H

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#endif  // QSTLGEO_TOOLS_READERS_TINYGLTF_H
