// The tool's 3MF reader on arbitrary bytes: the zip package and the model's
// XML (see FuzzReader.h).
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qstlgeo_fuzz::FuzzObjectReader(stlgeo::ReadThreeMf, "fuzz.3mf", data, size);
}
