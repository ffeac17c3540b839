// The answer of IsSingleBody and IsSingleBodyQuick (gmBodies at kAnswer), on meshes whose answer follows from how they are
// built, from one triangle to sizes past the weld's look-ahead, in
// generation order and shuffled. A strip is the sharpest case: every one of
// its joins is needed, so a lost edge anywhere splits it. The random meshes
// of the differential test check the same answer against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Shapes.h"
#include "mesh/gmBodies.h"

namespace {

using namespace qstlgeo_test;

// The triangles in another order, each with its corners rotated.
Indexed Shuffled(const Indexed& mesh, std::mt19937& rng) {
  std::vector<std::size_t> order(mesh.size() / 3);
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
  std::shuffle(order.begin(), order.end(), rng);
  Indexed out;
  for (std::size_t t : order) {
    const std::size_t turn = rng() % 3;
    for (std::size_t k = 0; k < 3; ++k) out.push_back(mesh[3 * t + (k + turn) % 3]);
  }
  return out;
}

bool AnswerOf(const std::int32_t* indices, const double* xyz, std::size_t tri3s, std::uint64_t seed) {
  gmMeshInput input;
  input.tri3s = tri3s;
  input.indices = indices;
  input.xyz = xyz;
  return gmBodies(input, gmDetail::kAnswer, seed).IsOneBody();
}

// Both entry points' answers, each with a seed of its own.
void ExpectAnswer(const Indexed& mesh, bool single, const std::string& what) {
  static std::uint64_t seed = 1;
  EXPECT_EQ(AnswerOf(mesh.data(), nullptr, Tri3s(mesh), ++seed), single) << what << ", indices";
  const Soup soup = ToSoup(mesh);
  EXPECT_EQ(AnswerOf(nullptr, soup.data(), soup.size() / 9, ++seed), single) << what << ", soup";
}

TEST(SingleBody, EveryJoinOfAStripCounts) {
  std::mt19937 rng(5);
  for (std::int32_t n : {1, 2, 3, 1000, 120000}) {
    const std::string size = std::to_string(n) + " triangles";
    const Indexed strip = Strip(n);
    ExpectAnswer(strip, true, "strip of " + size);
    ExpectAnswer(Shuffled(strip, rng), true, "shuffled strip of " + size);
    if (n < 3) continue;
    // Its middle triangle swapped for one that keeps a single corner of it:
    // the strip falls in two.
    Indexed cut = strip;
    const std::size_t middle = 3 * static_cast<std::size_t>(n / 2);
    cut[middle + 1] = n + 10;
    cut[middle + 2] = n + 11;
    ExpectAnswer(cut, false, "cut strip of " + size);
    ExpectAnswer(Shuffled(cut, rng), false, "shuffled cut strip of " + size);
  }
}

TEST(SingleBody, BuiltBodies) {
  std::mt19937 rng(11);
  for (std::int32_t most : {30, 3000, 70000}) {
    for (int i = 0; i < (most > 10000 ? 4 : 40); ++i) {
      const RandomBodies bodies = MakeRandomBodies(rng, most);
      ExpectAnswer(bodies.mesh, bodies.singleBody, "bodies of up to " + std::to_string(most));
    }
  }
}

}  // namespace
