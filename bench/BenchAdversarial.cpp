// Crafted inputs against the welds' hash tables, and whether they stay
// linear.
//
//   qstlgeo_bench_adversarial [--smoke]
//
// Each input is made to collide under the hashes of a call made with the
// fixed seed: node indices that all fall into one run of the index weld's
// slots, and positions that all give one node hash; plain strips of each
// kind stand beside them. They are then run through the entry points, which
// seed every call afresh, at doubling sizes; the program prints ns/triangle
// per size and whether the largest size costs at most twice the smallest per
// triangle. The same inputs through a mesh with the fixed seed, until a call
// takes a second, show what the crafting does without the seed. --smoke runs
// the smallest sizes only.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QuelvarSTLGeoutils.h"
#include "mesh/gmBodies.h"
#include "mesh/gmHash.h"

namespace {

constexpr std::uint64_t kOne = 0x3ff0000000000000ULL;  // the bits of 1.0
// The index weld's slot is named by this many high bits of the product at
// least, for every size below: the crafted indices agree in all of them.
constexpr int kRunBits = 14;

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// `count` ascending node indices whose products with the fixed seed's
// first factor agree in their high kRunBits bits: one run of slots of the
// index weld, whatever its size. Spread so wide that the weld hashes them.
std::vector<std::int32_t> OneRunIndices(std::int32_t count) {
  const std::uint64_t factor = gmHashFactors()[0];
  std::vector<std::int32_t> ids;
  for (std::uint64_t index = 0; ids.size() < static_cast<std::size_t>(count) && index < (std::uint64_t{1} << 31);
       ++index) {
    if (((index * factor) >> (64 - kRunBits)) != 0) continue;
    ids.push_back(static_cast<std::int32_t>(index));
  }
  return ids;
}

// `count` positions that all give one node hash under the fixed seed: the
// weld's hash sums fold(x)*F0 + fold(y)*F1 + fold(z)*F2, and with the
// factors known, each x gets the y that makes up the difference.
std::vector<double> OneHashPositions(std::int32_t count) {
  const gmHashFactors fixed;
  const std::uint64_t k0 = fixed[0], k1 = fixed[1], k2 = fixed[2];
  std::uint64_t inverse = k1;  // of k1 modulo 2^64, by Newton's iteration
  for (int i = 0; i < 6; ++i) inverse *= 2 - k1 * inverse;
  const auto fold = [](std::uint64_t w) { return w ^ (w >> 32); };
  const std::uint64_t z = kOne, target = 0x0123456789abcdefULL;
  std::vector<double> xyz;
  for (std::uint64_t i = 0; xyz.size() < 3 * static_cast<std::size_t>(count); ++i) {
    const std::uint64_t x = kOne + i;
    const double y = FromBits(fold((target - fold(x) * k0 - fold(z) * k2) * inverse));
    if (!(std::fabs(y) >= 1e-9) || std::isinf(y)) continue;  // would snap, or is not finite
    xyz.insert(xyz.end(), {FromBits(x), y, FromBits(z)});
  }
  return xyz;
}

// A strip: triangle i has the nodes i, i + 1, i + 2.
std::vector<std::int32_t> StripIndices(const std::vector<std::int32_t>& nodes) {
  std::vector<std::int32_t> indices;
  for (std::size_t i = 0; i + 2 < nodes.size(); ++i) {
    indices.insert(indices.end(), {nodes[i], nodes[i + 1], nodes[i + 2]});
  }
  return indices;
}

std::vector<double> StripSoup(const std::vector<double>& positions) {
  std::vector<double> soup;
  for (std::size_t i = 0; i + 8 < positions.size(); i += 3) {
    soup.insert(soup.end(), positions.begin() + static_cast<std::ptrdiff_t>(i),
                positions.begin() + static_cast<std::ptrdiff_t>(i + 9));
  }
  return soup;
}

// The median of `rounds` calls, in seconds.
double Median(int rounds, const std::function<void()>& call) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    call();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Input {
  std::vector<std::int32_t> indices;  // for the indexed cases
  std::vector<double> soup;           // for the soup cases
};

struct Case {
  const char* name;
  std::function<Input(std::int32_t tri3s)> make;
  bool indexed;
};

bool RunEntryPoint(Input& in, bool indexed) {
  if (indexed) {
    return QuelvarSTLGeoUtils::IsSingleBodyQuick(
        static_cast<QuelvarSTLGeoUtils::Count>(in.indices.size() / 3), in.indices.data());
  }
  return QuelvarSTLGeoUtils::IsSingleBody(static_cast<QuelvarSTLGeoUtils::Count>(in.soup.size()),
                                          in.soup.data());
}

bool RunFixedSeed(const Input& in, bool indexed) {
  gmMeshInput input;
  if (indexed) {
    input.tri3s = in.indices.size() / 3;
    input.indices = in.indices.data();
  } else {
    input.tri3s = in.soup.size() / 9;
    input.xyz = in.soup.data();
  }
  return gmBodies(input, gmDetail::kAnswer, gmHashFactors::kFixedSeed).IsOneBody();
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const std::vector<Case> cases = {
      {"strip, plain indices",
       [](std::int32_t n) {
         std::vector<std::int32_t> nodes(static_cast<std::size_t>(n) + 2);
         for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = static_cast<std::int32_t>(i);
         return Input{StripIndices(nodes), {}};
       },
       true},
      {"strip, indices in one run of slots",
       [](std::int32_t n) { return Input{StripIndices(OneRunIndices(n + 2)), {}}; }, true},
      {"strip, plain positions",
       [](std::int32_t n) {
         std::vector<double> positions;
         for (std::int32_t i = 0; i < n + 2; ++i) {
           positions.insert(positions.end(), {static_cast<double>(i), 0.5 * (i % 2), 1.0});
         }
         return Input{{}, StripSoup(positions)};
       },
       false},
      {"strip, positions of one node hash",
       [](std::int32_t n) { return Input{{}, StripSoup(OneHashPositions(n + 2))}; }, false},
  };
  const std::vector<std::int32_t> sizes =
      smoke ? std::vector<std::int32_t>{1000, 2000} : std::vector<std::int32_t>{16000, 32000, 64000, 128000};
  bool allLinear = true;
  std::printf("%-36s %8s %14s %14s\n", "case", "tri3s", "seeded ns/tri", "fixed ns/tri");
  for (const Case& c : cases) {
    std::vector<double> perTri3;
    bool fixedStopped = false;
    for (std::int32_t n : sizes) {
      Input in = c.make(n);
      bool answer = true;
      const double seeded = Median(7, [&] { answer = RunEntryPoint(in, c.indexed) && answer; });
      perTri3.push_back(seeded * 1e9 / n);
      std::string fixed = "-";
      // The fixed seed only until a call takes a second: it is the crafted
      // quadratic case.
      if (!fixedStopped) {
        const double t = Median(1, [&] { answer = RunFixedSeed(in, c.indexed) && answer; });
        fixed = std::to_string(static_cast<long long>(t * 1e9 / n));
        fixedStopped = t > 1.0;
      }
      std::printf("%-36s %8d %14.1f %14s%s\n", c.name, n, seeded * 1e9 / n, fixed.c_str(),
                  answer ? "" : "  WRONG ANSWER");
      if (!answer) allLinear = false;
    }
    const double growth = perTri3.back() / perTri3.front();
    const bool linear = growth <= 2.0;
    allLinear = allLinear && linear;
    std::printf("%-36s growth of ns/tri from %d to %d triangles: %.2f (at most 2): %s\n\n", c.name,
                sizes.front(), sizes.back(), growth, linear ? "linear" : "NOT LINEAR");
  }
  std::printf("adversarial inputs: %s\n", allLinear ? "all linear" : "NOT ALL LINEAR");
  return allLinear ? 0 : 1;
}
