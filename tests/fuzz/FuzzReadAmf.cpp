// The tool's AMF reader, plain XML or zipped, on arbitrary bytes (see
// FuzzReader.h).
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qstlgeo_fuzz::FuzzObjectReader(stlgeo::ReadAmf, "fuzz.amf", data, size);
}
