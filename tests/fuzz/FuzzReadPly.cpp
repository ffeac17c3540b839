// The tool's Ply reader on arbitrary bytes (see FuzzReader.h).
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qstlgeo_test::FuzzReader(stlgeo::ReadPly, "fuzz.ply", data, size);
}
