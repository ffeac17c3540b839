// IsSingleBodyDebug on palette-drawn soups, held to the reference model: the
// answer, the timing and report messages, and the report file byte for byte.
// Some inputs name a path that cannot be written (empty, a directory, a
// missing directory, one so long that the message is cut): the answer and
// the messages must not change, and nothing may be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FuzzCheck.h"
#include "QuelvarSTLGeoutils.h"
#include "ReferenceMesh.h"

using namespace qstlgeo_test;

namespace {

// A directory of this process, gone when the process exits normally.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/qstlgeo-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) Finding("scratch directory", pattern);
    return pattern;
  }();
  return dir;
}

std::string ReportPath() { return ScratchDir() + "/report.stl"; }

void RemoveScratch() {
  unlink(ReportPath().c_str());
  rmdir(ScratchDir().c_str());
}

std::string PathFor(std::uint8_t mode, bool& writable) {
  writable = false;
  switch ((mode >> 2) & 7) {
    case 4: return ScratchDir();
    case 5: return "";
    case 6: return ScratchDir() + "/missing/report.stl";
    case 7: return ScratchDir() + "/missing/" + std::string(1100, 'x') + ".stl";
    default: writable = true; return ReportPath();
  }
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ScratchDir();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SoupCall call = DecodeSoup(data, size);
  bool writable = false;
  std::string path = PathFor(call.mode, writable);
  unlink(ReportPath().c_str());
  ChannelProbe& channel = Channel();
  channel.Take();
  const auto xyz = ExactCopy(call.xyz);
  const bool answer = QuelvarSTLGeoUtils::IsSingleBodyDebug(
      call.count, call.refusal == Refusal::kNullPointer ? nullptr : xyz.get(), &path[0]);
  const std::vector<std::string> messages = channel.Take();
  std::string file;
  const bool written = ReadFile(ReportPath(), file);

  if (call.refusal != Refusal::kNone) {
    if (answer || !messages.empty() || written) {
      Finding("refused soup answered, sent or wrote", DescribeSoup(call.xyz, call.xyz.size()) +
                                                          "\n" + DescribeMessages(messages));
    }
    return 0;
  }
  const auto reference = qstlgeo_test::ReferenceMesh::FromSoup(call.xyz.data(), call.count);
  if (answer != reference.Answer()) {
    Finding(answer ? "IsSingleBodyDebug true, reference false"
                   : "IsSingleBodyDebug false, reference true",
            DescribeSoup(call.xyz, call.count));
  }
  char report[1024];
  std::snprintf(report, sizeof report, "STLGeoUtils FreeTri3s:%d, Output: %s",
                static_cast<int>(reference.FacetCount()), path.c_str());
  if (messages.size() != 2 ||
      !IsTimingMessage(messages[0], TimingPrefix("IsSingleBody", call.count / 9, answer)) ||
      messages[1] != report) {
    Finding("timing and report messages", DescribeMessages(messages) + "\nexpected report [" +
                                              report + "]\n" + DescribeSoup(call.xyz, call.count));
  }
  if (written != writable || (written && file != reference.Report())) {
    Finding("report file", "path [" + path + "]\n--- written\n" + file + "\n--- reference\n" +
                               reference.Report() + "\n" + DescribeSoup(call.xyz, call.count));
  }
  return 0;
}
