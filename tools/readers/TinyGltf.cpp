// The glTF parser's code, compiled once for the readers. Its writer, which
// is compiled along though never called, wants <fstream> even with the
// parser's own file access left out.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include "readers/TinyGltf.h"
