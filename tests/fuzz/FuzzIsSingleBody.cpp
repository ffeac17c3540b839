// IsSingleBody on palette-drawn soups, held to the reference model: the
// answer, and exactly one timing message with the count as passed; or, for
// input that the check refuses, false with no message and nothing read.
#include "FuzzCheck.h"
#include "QuelvarSTLGeoutils.h"
#include "ReferenceMesh.h"

using namespace qstlgeo_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SoupCall call = DecodeSoup(data, size);
  ChannelProbe& channel = Channel();
  channel.Take();
  const auto xyz = ExactCopy(call.xyz);
  const bool answer = QuelvarSTLGeoUtils::IsSingleBody(
      call.count, call.refusal == Refusal::kNullPointer ? nullptr : xyz.get());
  const std::vector<std::string> messages = channel.Take();

  if (call.refusal != Refusal::kNone) {
    if (answer || !messages.empty()) {
      Finding("refused soup answered or sent", DescribeSoup(call.xyz, call.xyz.size()) + "\n" +
                                                   DescribeMessages(messages));
    }
    return 0;
  }
  const auto reference = qstlgeo_test::ReferenceMesh::FromSoup(call.xyz.data(), call.count);
  if (answer != reference.Answer()) {
    Finding(answer ? "IsSingleBody true, reference false" : "IsSingleBody false, reference true",
            DescribeSoup(call.xyz, call.count));
  }
  if (messages.size() != 1 ||
      !IsTimingMessage(messages[0], TimingPrefix("IsSingleBody", call.count / 9, answer))) {
    Finding("timing message", DescribeMessages(messages));
  }
  return 0;
}
