#include "RealSuite.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

#include "FreshProcess.h"
#include "Straight.h"

namespace {

// The approaches the goals compare, timed often; the slow designs fewer
// times. CGAL's soup orientation grows with the valence of a mesh's nodes:
// the big files are left to the generated cases.
constexpr Approach kCompared[] = {Approach::kIsSingleBody, Approach::kMeshopt, Approach::kAdmesh};
// Warm only, in the same rounds: the report's entry point, held to
// IsSingleBody and to the text of its report, and the straightforward weld +
// join, whose answers are held to the library's.
constexpr Approach kWarmOnly[] = {Approach::kDebug, Approach::kStraight};
constexpr Approach kSlow[] = {Approach::kReference, Approach::kCgal};
constexpr std::int64_t kCgalMaxTri3s = 50000;

// Warm rounds: at least five, more while a round is short, so that the
// small files' medians are not one timer tick.
constexpr int kMinRounds = 5;
constexpr int kMaxRounds = 101;
constexpr double kWarmSeconds = 0.02;
constexpr int kSlowRounds = 3;
constexpr int kColdChildren = 3;
constexpr int kSmokeFiles = 3;

bool Applies(Approach a, std::int64_t tri3s) {
  if (!IsAvailable(a)) return false;
  return a != Approach::kCgal || tri3s <= kCgalMaxTri3s;
}

double TimeOnce(Approach a, const BenchMesh& mesh, bool& answer) {
  const auto start = std::chrono::steady_clock::now();
  answer = RunOnce(a, mesh).answer;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same triangles in two packages (or two names in one) count once.
std::uint64_t Fingerprint(const BenchMesh& mesh) {
  std::uint64_t h = 1469598103934665603ull;
  for (double v : mesh.xyz) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h ^ static_cast<std::uint64_t>(mesh.tri3s);
}

}  // namespace

void RunRealSuite(const std::vector<MeshFileEntry>& list, bool smoke, Results& results) {
  RealSuiteResults& suite = results.real;
  std::set<std::uint64_t> seen;
  suite.listed = static_cast<int>(list.size());
  for (const MeshFileEntry& entry : list) {
    if (smoke && static_cast<int>(suite.files.size()) >= kSmokeFiles) break;
    struct stat info{};
    if (stat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      ++suite.missing;
      continue;
    }
    BenchMesh mesh;
    std::string format;
    std::string error;
    if (!LoadMeshFile(entry.path, mesh, format, error)) {
      std::printf("real %s: left out: %s\n", entry.path.c_str(), error.c_str());
      ++suite.unreadable;
      continue;
    }
    if (!seen.insert(Fingerprint(mesh)).second) {
      ++suite.duplicates;
      continue;
    }
    RealResult r;
    r.package = entry.package;
    r.path = entry.path;
    r.format = format;
    r.tri3s = mesh.tri3s;

    // Warm: one untimed call each, then rounds in which every approach
    // takes its turn.
    std::vector<Approach> warm(std::begin(kCompared), std::end(kCompared));
    warm.insert(warm.end(), std::begin(kWarmOnly), std::end(kWarmOnly));
    double slowest = 0.0;
    for (Approach a : warm) {
      if (!Applies(a, mesh.tri3s)) continue;
      bool answer = false;
      slowest = std::max(slowest, TimeOnce(a, mesh, answer));
    }
    // The report's triangles, found untimed, and the floor of its text.
    const std::vector<std::int64_t> unreached = StraightUnreachedTri3s(mesh.xyz.data(), mesh.tri3s);
    r.unreached = static_cast<std::int64_t>(unreached.size());
    std::vector<double> floor;
    const int rounds =
        smoke ? 1
              : std::clamp(static_cast<int>(std::ceil(kWarmSeconds / std::max(slowest, 1e-9))), kMinRounds,
                           kMaxRounds);
    std::map<Approach, std::vector<double>> samples;
    for (int round = 0; round < rounds; ++round) {
      for (Approach a : warm) {
        if (!Applies(a, mesh.tri3s)) continue;
        samples[a].push_back(TimeOnce(a, mesh, r.timings[a].answer));
      }
      if (unreached.empty()) continue;
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(FormatReportFloor(mesh, unreached));
      floor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!floor.empty()) r.formatFloor = Median(floor);
    for (Approach a : kSlow) {
      if (!Applies(a, mesh.tri3s)) continue;
      bool answer = false;
      TimeOnce(a, mesh, answer);
      for (int round = 0; round < (smoke ? 1 : kSlowRounds); ++round) {
        samples[a].push_back(TimeOnce(a, mesh, r.timings[a].answer));
      }
    }
    for (auto& [a, s] : samples) r.timings[a].warm = Median(s);

    // Cold: fresh processes that read the file again.
    for (Approach a : kCompared) {
      if (!Applies(a, mesh.tri3s)) continue;
      const ColdOutcome cold = ColdCall(a, "file:" + entry.path, smoke ? 1 : kColdChildren);
      if (cold.measured) r.timings[a].cold = cold.seconds;
    }
    for (Approach a : kSlow) {
      if (!Applies(a, mesh.tri3s)) continue;
      const ColdOutcome cold = ColdCall(a, "file:" + entry.path, 1);
      if (cold.measured) r.timings[a].cold = cold.seconds;
    }

    const FileTiming* lib = r.Timing(Approach::kIsSingleBody);
    std::printf("real %-60s %8lld tri  warm %9.1f us  cold %9.1f us\n", entry.path.c_str(),
                static_cast<long long>(r.tri3s), lib ? lib->warm * 1e6 : -1.0, lib ? lib->cold * 1e6 : -1.0);
    suite.files.push_back(std::move(r));
  }
}
