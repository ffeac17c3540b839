// IsSingleBodyQuick on palette-drawn indices (small values that collide,
// the extremes of int32, sign flips), held to the reference model; counts
// past the bound and null pointers must be refused before anything is read.
#include "FuzzCheck.h"
#include "QuelvarSTLGeoutils.h"
#include "ReferenceMesh.h"

using namespace qstlgeo_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const IndexedCall call = DecodeIndexed(data, size);
  ChannelProbe& channel = Channel();
  channel.Take();
  const auto indices = ExactCopy(call.indices);
  const bool answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(
      call.tri3Count, call.refusal == Refusal::kNullPointer ? nullptr : indices.get());
  const std::vector<std::string> messages = channel.Take();

  if (call.refusal != Refusal::kNone) {
    if (answer || !messages.empty()) {
      Finding("refused indices answered or sent",
              "tri3Count " + std::to_string(call.tri3Count) + "\n" + DescribeMessages(messages));
    }
    return 0;
  }
  const auto reference =
      qstlgeo_test::ReferenceMesh::FromIndices(call.indices.data(), call.tri3Count);
  if (answer != reference.Answer()) {
    Finding(answer ? "IsSingleBodyQuick true, reference false"
                   : "IsSingleBodyQuick false, reference true",
            DescribeIndexed(call.indices));
  }
  if (messages.size() != 1 ||
      !IsTimingMessage(messages[0], TimingPrefix("IsSingleBodyQuick", call.tri3Count, answer))) {
    Finding("timing message", DescribeMessages(messages));
  }
  return 0;
}
