// The tool's Off reader on arbitrary bytes (see FuzzReader.h).
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qstlgeo_test::FuzzReader(stlgeo::ReadOff, "fuzz.off", data, size);
}
