// The one road (gmBodies and the report made from it) against the
// ordered-map reference model on random meshes.
//
// The weld, the join and the passes over their labels must be observably the
// ordered-map design: the same answer at every detail; the same bodies for
// every input triangle, ranked by size; the same repeats, distinct
// triangles and edge tallies; a soup's nodes with the model's ids and
// positions; the same report, byte for byte. Meshes are drawn from small palettes of corners or indices so that
// corners, edges and whole triangles are shared often, and they include
// repeated and degenerate triangles, tiny and signed-zero coordinates, NaNs,
// infinities, and extreme indices.
//
// Everything is seeded. QSTLGEO_DIFF_ROUNDS=<n> runs n times as many meshes
// per test, each round from fresh seeds, for a longer hunt.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceMesh.h"
#include "mesh/gmBodies.h"
#include "report/WriteUnConnectedTri3s.h"

namespace {

using qstlgeo_test::ReferenceMesh;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// splitmix64: the same sequence with every compiler and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  std::int32_t Between(std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(static_cast<std::uint32_t>(v.size()))];
  }

 private:
  std::uint64_t state_;
};

double WithBits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int Rounds() {
  const char* text = std::getenv("QSTLGEO_DIFF_ROUNDS");
  const int rounds = text ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

// How a random mesh is put together from a palette of corners: percentages of
// repeated triangles (any corner order), degenerate ones, and ones that reuse
// an edge of an earlier triangle (which makes single bodies likely).
struct Shape {
  std::int32_t minTri3s, maxTri3s;
  std::int32_t minCorners, maxCorners;
  std::uint32_t repeatPct, degeneratePct, sharePct;
};

using Tri3 = std::array<std::int32_t, 3>;  // indexes into the corner palette

std::vector<Tri3> MakeTopology(Rng& rng, const Shape& shape, std::int32_t corners) {
  const std::int32_t count = rng.Between(shape.minTri3s, shape.maxTri3s);
  std::vector<Tri3> tri3s;
  auto corner = [&] { return rng.Between(0, corners - 1); };
  for (std::int32_t added = 0; added < count; ++added) {
    const std::uint32_t roll = rng.Below(100);
    Tri3 t{corner(), corner(), corner()};
    if (!tri3s.empty() && roll < shape.repeatPct) {
      const Tri3 old = rng.Pick(tri3s);
      const std::int32_t r = rng.Between(0, 2);
      const bool flip = rng.Below(2) == 1;
      for (std::int32_t k = 0; k < 3; ++k) {
        t[static_cast<std::size_t>(k)] = old[static_cast<std::size_t>((flip ? 3 - k + r : k + r) % 3)];
      }
    } else if (roll < shape.repeatPct + shape.degeneratePct) {
      const std::int32_t a = tri3s.empty() || rng.Below(2) ? corner() : rng.Pick(tri3s)[0];
      t = {a, a, rng.Below(3) ? corner() : a};
      const std::uint32_t i = rng.Below(3);
      const std::uint32_t j = rng.Below(3);
      std::swap(t[i], t[j]);
    } else if (!tri3s.empty() && roll < shape.repeatPct + shape.degeneratePct + shape.sharePct) {
      const Tri3 old = rng.Pick(tri3s);
      const std::uint32_t k = rng.Below(3);
      const std::int32_t a = old[k];
      const std::int32_t b = old[(k + 1) % 3];
      t = rng.Below(2) ? Tri3{b, a, corner()} : Tri3{corner(), a, b};
    }
    tri3s.push_back(t);
  }
  return tri3s;
}

std::vector<double> MakeSoup(Rng& rng, const Shape& shape, const std::vector<double>& values) {
  const std::int32_t corners = rng.Between(shape.minCorners, shape.maxCorners);
  std::vector<double> palette;
  for (std::int32_t i = 0; i < 3 * corners; ++i) palette.push_back(rng.Pick(values));
  std::vector<double> soup;
  for (const Tri3& t : MakeTopology(rng, shape, corners)) {
    for (std::int32_t c : t) {
      const double* p = &palette[static_cast<std::size_t>(3 * c)];
      soup.insert(soup.end(), p, p + 3);
    }
  }
  return soup;
}

std::vector<std::int32_t> MakeIndexed(Rng& rng, const Shape& shape,
                                      const std::vector<std::int32_t>& extremes) {
  const std::int32_t corners = rng.Between(shape.minCorners, shape.maxCorners);
  std::vector<std::int32_t> palette;
  for (std::int32_t i = 0; i < corners; ++i) {
    palette.push_back(rng.Below(3) ? rng.Pick(extremes) : static_cast<std::int32_t>(rng.Next()));
  }
  std::vector<std::int32_t> indices;
  for (const Tri3& t : MakeTopology(rng, shape, corners)) {
    for (std::int32_t c : t) indices.push_back(palette[static_cast<std::size_t>(c)]);
  }
  return indices;
}

// Appends "what: expected E, got G" for the first difference and answers
// whether one was found.
class Diff {
 public:
  template <class A, class B>
  bool Check(bool same, const std::string& what, const A& expected, const B& actual) {
    if (same || !text_.empty()) return !text_.empty();
    std::ostringstream out;
    out << what << ": reference " << expected << ", library " << actual;
    text_ = out.str();
    return true;
  }
  bool Found() const { return !text_.empty(); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string Join(const std::int32_t* ids, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(ids[i]);
  return s + "]";
}

std::string Exact(double value) {
  char text[64];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "nan(0x%016llx)", static_cast<unsigned long long>(Bits(value)));
  } else {
    std::snprintf(text, sizeof text, "%.17g", value);  // round-trips exactly
  }
  return text;
}

// A different hash seed for every mesh of a run, the same ones on every run:
// no id, order or answer may depend on the seed.
std::uint64_t NextSeed() {
  static std::mt19937_64 seeds(20261224);
  return seeds();
}

gmMeshInput SoupInput(const std::vector<double>& soup) {
  gmMeshInput input;
  input.tri3s = soup.size() / 9;
  input.xyz = soup.data();
  return input;
}

gmMeshInput IndexedInput(const std::vector<std::int32_t>& indices) {
  gmMeshInput input;
  input.tri3s = indices.size() / 3;
  input.indices = indices.data();
  return input;
}

gmBodies Described(const gmMeshInput& input, gmDetail detail) {
  gmBodies bodies(input, detail, NextSeed());
  bodies.Describe();
  return bodies;
}

// The bodies of every input triangle as the model has them, against the
// library's at kTables: the same partition, ranked largest first with ties
// to the earlier first triangle, the same repeats, counts and edge tallies.
void CompareTables(const gmBodies& lib, const ReferenceMesh& ref, Diff& d) {
  const qstlgeo_test::IdList& ids = ref.InputTri3s();
  const qstlgeo_test::IdList body = ref.BodyOfTri3s();
  const auto rb = ref.CountBodies();
  if (d.Check(lib.Count() == static_cast<std::size_t>(rb.count), "bodies", rb.count, lib.Count()) ||
      d.Check(lib.DistinctTri3s() == static_cast<std::size_t>(rb.tri3s), "distinct triangles", rb.tri3s,
              lib.DistinctTri3s()) ||
      d.Check(lib.Facts()[0].tri3s == static_cast<std::uint32_t>(rb.largest), "largest body", rb.largest,
              lib.Facts()[0].tri3s) ||
      d.Check(lib.Facts()[lib.FirstRank()].tri3s == static_cast<std::uint32_t>(rb.first),
              "the first triangle's body", rb.first, lib.Facts()[lib.FirstRank()].tri3s)) {
    return;
  }
  // The model's body of each rank, learnt from the first triangle met.
  std::vector<std::int32_t> bodyOfRank(lib.Count(), -1);
  std::vector<std::int32_t> seen(ids.size() + 1, 0);
  for (std::size_t t = 0; t < ids.size() && !d.Found(); ++t) {
    const std::string at = "triangle " + std::to_string(t);
    const std::int32_t id = ids[t];
    d.Check(lib.IsRepeat(t) == (seen[static_cast<std::size_t>(id)] != 0), at + " repeat",
            seen[static_cast<std::size_t>(id)] != 0, lib.IsRepeat(t));
    seen[static_cast<std::size_t>(id)] = 1;
    const std::uint32_t rank = lib.BodyOf(t);
    const std::int32_t b = body[static_cast<std::size_t>(id)];
    if (bodyOfRank[rank] < 0) bodyOfRank[rank] = b;
    d.Check(bodyOfRank[rank] == b, at + " body", b, bodyOfRank[rank]);
  }
  // Sizes, first triangles and the ranking.
  std::vector<std::uint32_t> size(lib.Count(), 0), first(lib.Count(), 0);
  for (std::size_t t = ids.size(); t-- > 0;) {
    if (lib.IsRepeat(t)) continue;
    ++size[lib.BodyOf(t)];
    first[lib.BodyOf(t)] = static_cast<std::uint32_t>(t);
  }
  for (std::size_t r = 0; r < lib.Count() && !d.Found(); ++r) {
    const gmBodyFacts& f = lib.Facts()[r];
    const std::string at = "rank " + std::to_string(r);
    d.Check(f.tri3s == size[r], at + " triangles", size[r], f.tri3s);
    d.Check(f.first == first[r], at + " first triangle", first[r], f.first);
    if (r > 0) {
      const gmBodyFacts& g = lib.Facts()[r - 1];
      d.Check(g.tri3s > f.tri3s || (g.tri3s == f.tri3s && g.first < f.first), at + " order",
              "after rank " + std::to_string(r - 1), "before it");
    }
  }
  // Edges by their triangles, in all and per body.
  std::uint64_t open = 0, nonmanifold = 0;
  std::vector<std::uint64_t> openOf(lib.Count(), 0), nonmanifoldOf(lib.Count(), 0);
  std::vector<std::int32_t> rankOfBody(lib.Count(), 0);
  for (std::size_t r = 0; r < lib.Count(); ++r) {
    if (bodyOfRank[r] >= 0) rankOfBody[static_cast<std::size_t>(bodyOfRank[r])] = static_cast<std::int32_t>(r);
  }
  for (std::int32_t e = 1; e <= ref.EdgeCount(); ++e) {
    const auto& tri3s = ref.EdgeById(e).tri3s;
    const auto r = static_cast<std::size_t>(rankOfBody[static_cast<std::size_t>(body[static_cast<std::size_t>(*tri3s.begin())])]);
    if (tri3s.size() == 1) ++open, ++openOf[r];
    if (tri3s.size() >= 3) ++nonmanifold, ++nonmanifoldOf[r];
  }
  d.Check(lib.Edges().open == open, "open edges", open, lib.Edges().open);
  d.Check(lib.Edges().nonmanifold == nonmanifold, "non-manifold edges", nonmanifold, lib.Edges().nonmanifold);
  for (std::size_t r = 0; r < lib.Count() && !d.Found(); ++r) {
    const gmEdgeTally& tally = lib.Facts()[r].edges;
    d.Check(tally.open == openOf[r] && tally.nonmanifold == nonmanifoldOf[r],
            "rank " + std::to_string(r) + " edges (open non-manifold)",
            std::to_string(openOf[r]) + " " + std::to_string(nonmanifoldOf[r]),
            std::to_string(tally.open) + " " + std::to_string(tally.nonmanifold));
  }
}

// A soup's nodes: the model's ids are the weld's plus one, in the order of
// first occurrence, with the same snapped positions, and each distinct
// triangle keeps the corners of its first occurrence.
void CompareNodes(const gmBodies& lib, const ReferenceMesh& ref, Diff& d) {
  if (d.Check(lib.Nodes() == static_cast<std::uint32_t>(ref.NodeCount()), "node count", ref.NodeCount(),
              lib.Nodes())) {
    return;
  }
  for (std::int32_t id = 1; id <= ref.NodeCount() && !d.Found(); ++id) {
    const auto& r = ref.NodeById(id);
    const gmPosition& p = lib.Position(static_cast<std::uint32_t>(id - 1));
    const double rp[3] = {r.pos.x, r.pos.y, r.pos.z};
    const std::uint64_t lp[3] = {p.x, p.y, p.z};
    for (std::size_t k = 0; k < 3; ++k) {
      d.Check(Bits(rp[k]) == lp[k], "node " + std::to_string(id) + " pos[" + std::to_string(k) + "]",
              Exact(rp[k]), Exact(WithBits(lp[k])));
    }
  }
  const qstlgeo_test::IdList& ids = ref.InputTri3s();
  for (std::size_t t = 0; t < ids.size() && !d.Found(); ++t) {
    if (lib.IsRepeat(t)) continue;
    const auto& r = ref.Tri3ById(ids[t]);
    const std::int32_t nodes[3] = {static_cast<std::int32_t>(lib.NodeOf(3 * t)) + 1,
                                   static_cast<std::int32_t>(lib.NodeOf(3 * t + 1)) + 1,
                                   static_cast<std::int32_t>(lib.NodeOf(3 * t + 2)) + 1};
    d.Check(std::equal(nodes, nodes + 3, r.nodes), "triangle " + std::to_string(t) + " nodes", Join(r.nodes, 3),
            Join(nodes, 3));
  }
}

// Empty when the library, at every detail and with a seed of its own each
// time, and the model agree on this input.
std::string Mismatch(const gmMeshInput& input, const ReferenceMesh& ref, bool* single) {
  Diff d;
  const bool answer = gmBodies(input, gmDetail::kAnswer, NextSeed()).IsOneBody();
  if (single) *single = answer;
  d.Check(answer == ref.Answer(), "answer", ref.Answer(), answer);
  const gmBodies tables = Described(input, gmDetail::kTables);
  d.Check(tables.IsOneBody() == ref.Answer(), "answer with the tables", ref.Answer(), tables.IsOneBody());
  CompareTables(tables, ref, d);
  if (input.xyz != nullptr) {
    CompareNodes(tables, ref, d);
    // The report from the bodies as IsSingleBodyDebug has them, and from the
    // tables.
    const gmBodies reported = Described(input, gmDetail::kReport);
    for (const gmBodies* from : {&reported, &tables}) {
      std::string report;
      const std::int32_t facets = gmReport::WriteUnConnectedTri3s(*from, report);
      const std::string which = from == &tables ? " (from the tables)" : "";
      d.Check(facets == ref.FacetCount(), "facet count" + which, ref.FacetCount(), facets);
      d.Check(report == ref.Report(), "report text" + which, "\n" + ref.Report() + "\n", "\n" + report);
    }
  }
  return d.Text();
}

std::string MismatchOfSoup(const std::vector<double>& soup, bool* single = nullptr) {
  return Mismatch(SoupInput(soup), ReferenceMesh::FromSoup(soup.data(), soup.size()), single);
}

std::string MismatchOfIndices(const std::vector<std::int32_t>& indices, bool* single = nullptr) {
  return Mismatch(IndexedInput(indices), ReferenceMesh::FromIndices(indices.data(), indices.size() / 3),
                  single);
}

// Drops triangles one at a time while the mismatch stays, so that a failure
// is reported on a small input.
template <class T>
std::vector<T> Shrink(std::vector<T> input, std::size_t stride,
                      const std::function<std::string(const std::vector<T>&)>& mismatch) {
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t at = 0; input.size() > stride && at < input.size(); at += stride) {
      std::vector<T> smaller = input;
      smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(at),
                    smaller.begin() + static_cast<std::ptrdiff_t>(at + stride));
      if (!mismatch(smaller).empty()) {
        input = std::move(smaller);
        progress = true;
        at -= stride;
      }
    }
  }
  return input;
}

std::string DescribeSoup(const std::vector<double>& soup) {
  std::string s = std::to_string(soup.size() / 9) + " triangles:";
  for (std::size_t i = 0; i < soup.size(); ++i) {
    s += (i % 9 == 0 ? "\n  " : (i % 3 == 0 ? " | " : " ")) + Exact(soup[i]);
  }
  return s;
}

std::string DescribeIndices(const std::vector<std::int32_t>& indices) {
  std::string s = std::to_string(indices.size() / 3) + " triangles:";
  for (std::size_t i = 0; i < indices.size(); ++i) {
    s += (i % 3 == 0 ? "\n  " : " ") + std::to_string(indices[i]);
  }
  return s;
}

struct Tally {
  int single = 0;
  int meshes = 0;
  bool mismatch = false;
};

// Runs `meshes` random soups per round; stops at the first mismatch and
// reports it shrunk.
Tally RunSoups(std::uint64_t seed, int meshes, const Shape& shape, const std::vector<double>& values) {
  Tally tally;
  for (int round = 0; round < Rounds(); ++round) {
    Rng rng(seed + 0x1000u * static_cast<std::uint64_t>(round));
    for (int i = 0; i < meshes; ++i) {
      const std::vector<double> soup = MakeSoup(rng, shape, values);
      bool single = false;
      const std::string mismatch = MismatchOfSoup(soup, &single);
      if (!mismatch.empty()) {
        const std::vector<double> small = Shrink<double>(soup, 9, [](const std::vector<double>& v) { return MismatchOfSoup(v); });
        ADD_FAILURE() << "seed " << seed << " round " << round << " mesh " << i << "\n"
                      << MismatchOfSoup(small) << "\nshrunk input, " << DescribeSoup(small);
        tally.mismatch = true;
        return tally;
      }
      ++tally.meshes;
      tally.single += single ? 1 : 0;
    }
  }
  return tally;
}

Tally RunIndexed(std::uint64_t seed, int meshes, const Shape& shape,
                 const std::vector<std::int32_t>& extremes) {
  Tally tally;
  for (int round = 0; round < Rounds(); ++round) {
    Rng rng(seed + 0x1000u * static_cast<std::uint64_t>(round));
    for (int i = 0; i < meshes; ++i) {
      const std::vector<std::int32_t> indices = MakeIndexed(rng, shape, extremes);
      bool single = false;
      const std::string mismatch = MismatchOfIndices(indices, &single);
      if (!mismatch.empty()) {
        const std::vector<std::int32_t> small =
            Shrink<std::int32_t>(
            indices, 3, [](const std::vector<std::int32_t>& v) { return MismatchOfIndices(v); });
        ADD_FAILURE() << "seed " << seed << " round " << round << " mesh " << i << "\n"
                      << MismatchOfIndices(small) << "\nshrunk input, " << DescribeIndices(small);
        tally.mismatch = true;
        return tally;
      }
      ++tally.meshes;
      tally.single += single ? 1 : 0;
    }
  }
  return tally;
}

// The generators must keep producing both answers, or the report and the
// ranking go untested.
void ExpectBothAnswers(const Tally& tally) {
  if (tally.mismatch) return;
  std::printf("%d meshes, %d single bodies\n", tally.meshes, tally.single);
  EXPECT_GT(tally.single, tally.meshes / 10) << tally.single << " of " << tally.meshes;
  EXPECT_LT(tally.single, tally.meshes - tally.meshes / 10) << tally.single << " of " << tally.meshes;
}

TEST(MeshMatchesReference, SoupsFromASmallPalette) {
  const Shape shape{1, 30, 3, 9, 10, 8, 45};
  ExpectBothAnswers(RunSoups(11, 1500, shape, {0, 1, 2, -1, 0.5, 3}));
}

TEST(MeshMatchesReference, SoupsWithTinyAndSignedZeroCoordinates) {
  const Shape shape{1, 25, 3, 10, 10, 8, 45};
  const std::vector<double> values = {0,     -0.0,  1e-10, -3e-10, 5e-10, -5e-10, 1e-9,
                                      -1e-9, 2e-9,  std::nextafter(1e-9, 0.0),
                                      -std::nextafter(1e-9, 0.0), 1,  -1, 1 + 1e-12};
  ExpectBothAnswers(RunSoups(23, 1000, shape, values));
}

TEST(MeshMatchesReference, SoupsWithNaNsInfinitiesAndHugeValues) {
  const Shape shape{1, 20, 3, 8, 10, 8, 45};
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {
      0, 1, -1, inf, -inf, 1e20, -1e300, std::numeric_limits<double>::max(),
      WithBits(0x7ff8000000000000u), WithBits(0x7ff8000000000001u), WithBits(0xfff8000000000000u),
      WithBits(0x7ff0000000000001u)};
  ExpectBothAnswers(RunSoups(37, 600, shape, values));
}

TEST(MeshMatchesReference, LargerSoups) {
  const Shape shape{100, 400, 20, 80, 4, 1, 95};
  ExpectBothAnswers(RunSoups(41, 40, shape, {0, 1, 2, 3, -1, -2, 0.25}));
}

TEST(MeshMatchesReference, IndexedMeshesWithNegativeAndExtremeIndices) {
  const Shape shape{1, 30, 3, 10, 10, 8, 45};
  const std::vector<std::int32_t> extremes = {kMin, kMin + 1, -5, -1, 0, 1, 2, 3, kMax - 1, kMax};
  ExpectBothAnswers(RunIndexed(53, 1500, shape, extremes));
}

TEST(MeshMatchesReference, LargerIndexedMeshes) {
  const Shape shape{200, 600, 30, 150, 4, 1, 95};
  ExpectBothAnswers(RunIndexed(67, 40, shape, {kMin, -7, -1, 0, 1, 2, kMax}));
}

// Enough nodes for tables beyond the caches.
TEST(MeshMatchesReference, FewLargeMeshes) {
  std::vector<double> values;
  for (int v = -15; v <= 15; ++v) values.push_back(v);
  const Shape shape{2000, 6000, 1000, 4000, 3, 1, 95};
  RunSoups(79, 3, shape, values);
  std::vector<std::int32_t> extremes;
  for (std::int32_t v = -1000; v <= 1000; ++v) extremes.push_back(v * 1000003);
  RunIndexed(83, 3, shape, extremes);
  // Past the size from which the weld loads its slots ahead.
  const Shape large{25000, 26000, 20000, 40000, 3, 1, 95};
  RunSoups(89, 1, large, values);
  RunIndexed(97, 1, large, extremes);
}

// Few corners and many triangles: edges carry many triangles, and many of
// them repeat one another in other corner orders.
TEST(MeshMatchesReference, MeshesWithBusyEdges) {
  const Shape shape{150, 400, 11, 16, 30, 5, 30};
  RunSoups(89, 60, shape, {0, 1, 2, 3, -1, -2, 0.5});
  RunIndexed(97, 60, shape, {kMin, -7, -1, 0, 1, 2, kMax});
}

}  // namespace
