// gmTriangleMesh, and the answer without the records (gmSingleBody), against
// the ordered-map reference model on random meshes.
//
// The flat tables and hash indexes must be observably the ordered-map design:
// same answer, same ids, same edge and triangle records, same walk order, same
// report; the answer without the records must be the model's answer. Meshes are drawn from small palettes of corners or indices so that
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
#include "mesh/gmSingleBody.h"
#include "mesh/gmTriangleMesh.h"

namespace {

using qstlgeo_test::ReferenceMesh;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// splitmix64: the same sequence with every compiler and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state moves on by an odd constant modulo 2^64, so it takes every 64-bit value once before
  // it repeats. The shifts and multiplications only scramble the value handed out and never feed
  // back into the state.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // n must not be zero. The remainder favours small values by a margin that does not matter here,
  // and unlike the standard distributions it gives the same numbers with every library.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  // Both ends are included: Between(0, 2) draws from three values. hi - lo + 1 is computed in 32
  // signed bits, so the range has to be narrower than that.
  std::int32_t Between(std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    // v must not be empty, because Below would then divide by zero.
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

// Positions are compared by bits, so a zero with the wrong sign or a NaN with another payload
// counts as a difference.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int Rounds() {
  const char* text = std::getenv("QSTLGEO_DIFF_ROUNDS");
  // atoi gives 0 for text that is not a number, so such text, zero and negative values all fall
  // back to one round.
  const int rounds = text ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

// How a random mesh is put together from a palette of corners: percentages of
// repeated triangles (any corner order), degenerate ones, and ones that reuse
// an edge of an earlier triangle (which makes single bodies likely).
struct Shape {
  std::int32_t minTri3s, maxTri3s;
  std::int32_t minCorners, maxCorners;
  // One roll from 0 to 99 is cut into consecutive bands, so the three should add up to at most
  // 100. With 10, 8 and 45, rolls 0 to 9 repeat, 10 to 17 degenerate, 18 to 62 share an edge, and
  // the rest keep three free corners.
  std::uint32_t repeatPct, degeneratePct, sharePct;
};

using Tri3 = std::array<std::int32_t, 3>;  // indexes into the corner palette

std::vector<Tri3> MakeTopology(Rng& rng, const Shape& shape, std::int32_t corners) {
  const std::int32_t count = rng.Between(shape.minTri3s, shape.maxTri3s);
  std::vector<Tri3> tri3s;
  auto corner = [&] { return rng.Between(0, corners - 1); };
  for (std::int32_t added = 0; added < count; ++added) {
    const std::uint32_t roll = rng.Below(100);
    // The three corners are drawn before the branch is chosen, even if it discards them. A braced
    // list is evaluated from left to right, so the draws fall in the same order with every
    // compiler.
    Tri3 t{corner(), corner(), corner()};
    // The first triangle has nothing to repeat. A roll in this band then meets the next condition
    // as well and gives a degenerate triangle.
    if (!tri3s.empty() && roll < shape.repeatPct) {
      const Tri3 old = rng.Pick(tri3s);
      const std::int32_t r = rng.Between(0, 2);
      const bool flip = rng.Below(2) == 1;
      for (std::int32_t k = 0; k < 3; ++k) {
        // r rotates and flip reverses. For old corners a b c and r = 1 this gives b c a, or b a c
        // when flipped; together the two reach all six orders. 3 - k keeps the index from going
        // negative.
        t[static_cast<std::size_t>(k)] = old[static_cast<std::size_t>((flip ? 3 - k + r : k + r) % 3)];
      }
    } else if (roll < shape.repeatPct + shape.degeneratePct) {
      // The doubled corner is either a fresh one or the first corner of an earlier triangle, so
      // degenerate triangles also touch the rest of the mesh.
      const std::int32_t a = tri3s.empty() || rng.Below(2) ? corner() : rng.Pick(tri3s)[0];
      t = {a, a, rng.Below(3) ? corner() : a};
      const std::uint32_t i = rng.Below(3);
      const std::uint32_t j = rng.Below(3);
      // Moves the odd corner out of the last place in some of the draws, so the repeated pair is
      // not tied to one side of the triangle. When i equals j nothing changes.
      std::swap(t[i], t[j]);
    } else if (!tri3s.empty() && roll < shape.repeatPct + shape.degeneratePct + shape.sharePct) {
      const Tri3 old = rng.Pick(tri3s);
      const std::uint32_t k = rng.Below(3);
      const std::int32_t a = old[k];
      const std::int32_t b = old[(k + 1) % 3];
      // The shared edge appears once reversed, as b a, and once in its old direction, as a b, and
      // it lands in different sides of the new triangle. The third corner is drawn freely and may
      // coincide with a or b.
      t = rng.Below(2) ? Tri3{b, a, corner()} : Tri3{corner(), a, b};
    }
    tri3s.push_back(t);
  }
  return tri3s;
}

std::vector<double> MakeSoup(Rng& rng, const Shape& shape, const std::vector<double>& values) {
  const std::int32_t corners = rng.Between(shape.minCorners, shape.maxCorners);
  std::vector<double> palette;
  // Each coordinate is picked on its own, so two palette corners can turn out equal and have to be
  // merged by position.
  for (std::int32_t i = 0; i < 3 * corners; ++i) palette.push_back(rng.Pick(values));
  std::vector<double> soup;
  for (const Tri3& t : MakeTopology(rng, shape, corners)) {
    for (std::int32_t c : t) {
      // Corner c occupies three consecutive doubles: corner 4 starts at index 12.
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
    // Two in three palette entries come from the given list. The others are the low 32 bits of a
    // draw, so they may be any index, negative ones included.
    palette.push_back(rng.Below(3) ? rng.Pick(extremes) : static_cast<std::int32_t>(rng.Next()));
  }
  std::vector<std::int32_t> indices;
  for (const Tri3& t : MakeTopology(rng, shape, corners)) {
    for (std::int32_t c : t) indices.push_back(palette[static_cast<std::size_t>(c)]);
  }
  return indices;
}

// What the library made of one input, read back through its accessors.
struct LibraryRun {
  bool answer = false;
  gmIdList expanded;
  std::string report;
  // Filled for soups only. An indexed run leaves facets at 0 and report empty, and Compare does
  // not look at them then.
  std::int32_t facets = 0;
  gmBodies bodies;
};

// Appends "what: expected E, got G" for the first difference and answers
// whether one was found.
class Diff {
 public:
  template <class A, class B>
  bool Check(bool same, const std::string& what, const A& expected, const B& actual) {
    // The first difference sticks. From then on every call answers true without looking at its own
    // result, so the return value speaks for the whole comparison so far, not for this check.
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
std::string Join(const std::vector<std::int32_t>& ids) { return Join(ids.data(), ids.size()); }

std::string Exact(double value) {
  char text[64];
  if (std::isnan(value)) {
    // A printed nan would hide sign and payload, which are exactly what a bitwise mismatch between
    // two NaNs is about.
    std::snprintf(text, sizeof text, "nan(0x%016llx)", static_cast<unsigned long long>(Bits(value)));
  } else {
    std::snprintf(text, sizeof text, "%.17g", value);  // round-trips exactly
  }
  return text;
}

void CompareRecords(const gmTriangleMesh& lib, const ReferenceMesh& ref, Diff& d) {
  // The counts come first, because the loops below look up ids 1 to the model's count in both
  // meshes and the library must have that many records. An earlier difference, such as a wrong
  // answer, also ends the comparison here.
  if (d.Check(lib.NodeCount() == ref.NodeCount(), "node count", ref.NodeCount(), lib.NodeCount()) ||
      d.Check(lib.EdgeCount() == ref.EdgeCount(), "edge count", ref.EdgeCount(), lib.EdgeCount()) ||
      d.Check(lib.Tri3Count() == ref.Tri3Count(), "tri3 count", ref.Tri3Count(), lib.Tri3Count())) {
    return;
  }
  for (std::int32_t id = 1; id <= ref.NodeCount() && !d.Found(); ++id) {
    const auto& r = ref.NodeById(id);
    const gmNode& n = lib.Node(id);
    const std::string at = "node " + std::to_string(id);
    d.Check(n.id == id, at + " id", id, n.id);
    d.Check(n.queued == -1 && n.visited == -1, at + " flags", "-1 -1",
            std::to_string(n.queued) + " " + std::to_string(n.visited));
    const double rp[3] = {r.pos.x, r.pos.y, r.pos.z};
    for (std::int32_t k = 0; k < 3; ++k) {
      // The library's position is read through the index operator, so this covers that accessor
      // too.
      d.Check(Bits(rp[k]) == Bits(n.GetPos()[k]), at + " pos[" + std::to_string(k) + "]",
              Exact(rp[k]), Exact(n.GetPos()[k]));
    }
  }
  for (std::int32_t id = 1; id <= ref.EdgeCount() && !d.Found(); ++id) {
    const auto& r = ref.EdgeById(id);
    const gmEdge& e = lib.Edge(id);
    const std::string at = "edge " + std::to_string(id);
    // Both sets are copied into vectors so that they can be compared and printed alike. Their
    // iteration order takes part in the comparison.
    const std::vector<std::int32_t> rt(r.tri3s.begin(), r.tri3s.end());
    const std::vector<std::int32_t> et(e.tri3s.begin(), e.tri3s.end());
    d.Check(e.id == id, at + " id", id, e.id);
    d.Check(e.nodes[0] == r.nodes[0] && e.nodes[1] == r.nodes[1], at + " nodes",
            Join(r.nodes, 2), Join(e.nodes, 2));
    // Join reads a pointer and a length, so a single value is passed as an array of one.
    d.Check(e.hi == r.hi && e.lo == r.lo, at + " hi/lo", Join(&r.hi, 1) + Join(&r.lo, 1),
            Join(&e.hi, 1) + Join(&e.lo, 1));
    d.Check(et == rt, at + " tri3s", Join(rt), Join(et));
    d.Check(e.queued == -1 && e.visited == -1, at + " flags", "-1 -1",
            std::to_string(e.queued) + " " + std::to_string(e.visited));
  }
  for (std::int32_t id = 1; id <= ref.Tri3Count() && !d.Found(); ++id) {
    const auto& r = ref.Tri3ById(id);
    const gmTri3& t = lib.Tri3(id);
    const std::string at = "tri3 " + std::to_string(id);
    auto same3 = [](const std::int32_t* a, const std::int32_t* b) {
      return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    d.Check(t.id == id, at + " id", id, t.id);
    d.Check(same3(t.nodes, r.nodes), at + " nodes", Join(r.nodes, 3), Join(t.nodes, 3));
    d.Check(same3(t.order, r.order), at + " order", Join(r.order, 3), Join(t.order, 3));
    d.Check(same3(t.edges, r.edges), at + " edges", Join(r.edges, 3), Join(t.edges, 3));
    // Unlike those of nodes and edges, these flags are compared with the model's. They are read
    // after all of the run's calls on the mesh, so a later call that disturbed them would show.
    d.Check(t.queued == r.queued, at + " queued", r.queued, t.queued);
    d.Check(t.visited == r.visited, at + " visited", r.visited, t.visited);
  }
}

std::string Compare(const gmTriangleMesh& lib, const LibraryRun& run, const ReferenceMesh& ref,
                    bool fromPoints) {
  Diff d;
  // Only the earliest difference is reported, so the checks go from the overall answer through the
  // records to what is derived from them.
  d.Check(run.answer == ref.Answer(), "answer", ref.Answer(), run.answer);
  CompareRecords(lib, ref, d);
  d.Check(run.expanded == ref.Expanded(), "expansion order", Join(ref.Expanded()),
          Join(run.expanded));
  const auto rb = ref.CountBodies();
  d.Check(run.bodies.count == rb.count && run.bodies.largest == rb.largest &&
              run.bodies.first == rb.first && run.bodies.tri3s == rb.tri3s,
          "bodies (count largest first tri3s)",
          Join(std::vector<std::int32_t>{rb.count, rb.largest, rb.first, rb.tri3s}),
          Join(std::vector<std::int32_t>{run.bodies.count, run.bodies.largest, run.bodies.first,
                                         run.bodies.tri3s}));
  // The report is taken for meshes made from points only.
  if (fromPoints) {
    d.Check(run.facets == ref.FacetCount(), "facet count", ref.FacetCount(), run.facets);
    d.Check(run.report == ref.Report(), "report text", "\n" + ref.Report() + "\n",
            "\n" + run.report);
  }
  return d.Text();
}

// A different hash seed for every mesh of a run, the same ones on every run:
// no id, order or answer may depend on the seed.
std::uint64_t NextSeed() {
  // One generator serves the whole process, so the seed a mesh gets depends on how many were drawn
  // before it. The standard fixes the output of this engine, so the sequence is the same with
  // every library.
  static std::mt19937_64 seeds(20261224);
  return seeds();
}

// How a mesh is filled: one add per triangle, or the batch add.
enum class Fill { kSingle, kBatch };

LibraryRun RunSoup(gmTriangleMesh& mesh, const std::vector<double>& soup, Fill fill) {
  // Nine doubles make a triangle, and the soup's size has to be a multiple of that.
  const std::int32_t tri3s = static_cast<std::int32_t>(soup.size() / 9);
  LibraryRun run;
  if (fill == Fill::kBatch) {
    mesh.AddTri3sByPoints(soup.data(), tri3s);
  } else {
    for (std::size_t i = 0; i < soup.size(); i += 9) {
      // The triangle at i = 9 has its corners at 9, 12 and 15.
      mesh.AddTri3ByPoints(&soup[i], &soup[i + 3], &soup[i + 6]);
    }
  }
  // The walk goes first and collects the expansion order, then come the report and the body count.
  // The mesh belongs to the caller, who compares its records after these calls.
  run.answer = mesh.IsConnected(&run.expanded);
  run.facets = mesh.WriteUnConnectedTri3s(run.report);
  run.bodies = mesh.CountBodies();
  return run;
}

LibraryRun RunIndices(gmTriangleMesh& mesh, const std::vector<std::int32_t>& indices, Fill fill) {
  const std::int32_t tri3s = static_cast<std::int32_t>(indices.size() / 3);
  LibraryRun run;
  if (fill == Fill::kBatch) {
    mesh.AddTri3sByIndices(indices.data(), tri3s);
  } else {
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      mesh.AddTri3ByIndices(indices[i], indices[i + 1], indices[i + 2]);
    }
  }
  run.answer = mesh.IsConnected(&run.expanded);
  run.bodies = mesh.CountBodies();
  return run;
}

// Empty when the library, filled both ways and with a seed of its own each
// time, and the model agree on this input.
std::string MismatchOfSoup(const std::vector<double>& soup, bool* single = nullptr) {
  const std::int32_t tri3s = static_cast<std::int32_t>(soup.size() / 9);
  // The model takes the number of doubles here, while the library calls take the number of
  // triangles.
  const ReferenceMesh ref = ReferenceMesh::FromSoup(soup.data(), soup.size());
  std::string mismatch;
  for (Fill fill : {Fill::kSingle, Fill::kBatch}) {
    gmTriangleMesh mesh(NextSeed());
    // A refused allocation is returned as a mismatch text, so it fails the test like any other
    // difference.
    if (!mesh.AllocTables(tri3s)) return "AllocTables answered false";
    const LibraryRun run = RunSoup(mesh, soup, fill);
    // Written once per fill, so the batch run's answer is the one that stays. When no mismatch is
    // returned both fills gave the model's answer, and it does not matter which was kept.
    if (single) *single = run.answer;
    const std::string d = Compare(mesh, run, ref, true);
    if (!d.empty()) mismatch += (fill == Fill::kBatch ? "batch add:\n" : "single adds:\n") + d;
  }
  // The answer computed without a mesh needs no fill mode, so it is checked once per input, with
  // yet another seed.
  if (gmSingleBody::OfSoup(soup.data(), soup.size() / 9, NextSeed()) != ref.Answer()) {
    mismatch += "the answer without the records differs from the model's\n";
  }
  return mismatch;
}

std::string MismatchOfIndices(const std::vector<std::int32_t>& indices, bool* single = nullptr) {
  const std::int32_t tri3s = static_cast<std::int32_t>(indices.size() / 3);
  // Here the model takes the number of triangles, not the number of indices as its soup
  // counterpart might suggest.
  const ReferenceMesh ref = ReferenceMesh::FromIndices(indices.data(), indices.size() / 3);
  std::string mismatch;
  for (Fill fill : {Fill::kSingle, Fill::kBatch}) {
    gmTriangleMesh mesh(NextSeed());
    if (!mesh.AllocTables(tri3s)) return "AllocTables answered false";
    const LibraryRun run = RunIndices(mesh, indices, fill);
    if (single) *single = run.answer;
    const std::string d = Compare(mesh, run, ref, false);
    if (!d.empty()) mismatch += (fill == Fill::kBatch ? "batch add:\n" : "single adds:\n") + d;
  }
  if (gmSingleBody::OfIndices(indices.data(), indices.size() / 3, NextSeed()) != ref.Answer()) {
    mismatch += "the answer without the records differs from the model's\n";
  }
  return mismatch;
}

// Drops triangles one at a time while the mismatch stays, so that a failure
// is reported on a small input.
template <class T>
std::vector<T> Shrink(std::vector<T> input, std::size_t stride,
                      const std::function<std::string(const std::vector<T>&)>& mismatch) {
  // Passes repeat until one of them removes nothing, since a triangle that was needed at first may
  // become removable once others are gone.
  for (bool progress = true; progress;) {
    progress = false;
    // At least one triangle is kept, so the mismatch function never sees an empty input.
    for (std::size_t at = 0; input.size() > stride && at < input.size(); at += stride) {
      std::vector<T> smaller = input;
      smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(at),
                    smaller.begin() + static_cast<std::ptrdiff_t>(at + stride));
      // Any mismatch counts, not just the one that started the search, so the small input may fail
      // with another message than the large one.
      if (!mismatch(smaller).empty()) {
        input = std::move(smaller);
        progress = true;
        // The next triangle has moved into this place, so the step forward is cancelled. At 0 the
        // unsigned value wraps around and the loop's increment brings it back to 0.
        at -= stride;
      }
    }
  }
  return input;
}

std::string DescribeSoup(const std::vector<double>& soup) {
  std::string s = std::to_string(soup.size() / 9) + " triangles:";
  for (std::size_t i = 0; i < soup.size(); ++i) {
    // Nine numbers to a line, with a bar between corners. Exact prints enough digits for the
    // failing input to be rebuilt from the message.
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
  // Counts the meshes that agreed; a mismatch returns before it is counted.
  int meshes = 0;
  bool mismatch = false;
};

// Runs `meshes` random soups per round; stops at the first mismatch and
// reports it shrunk.
Tally RunSoups(std::uint64_t seed, int meshes, const Shape& shape, const std::vector<double>& values) {
  Tally tally;
  for (int round = 0; round < Rounds(); ++round) {
    // Each round has its own start and round 0 uses the seed itself: seed 11 begins round 2 at 11
    // + 2 * 4096 = 8203.
    Rng rng(seed + 0x1000u * static_cast<std::uint64_t>(round));
    for (int i = 0; i < meshes; ++i) {
      const std::vector<double> soup = MakeSoup(rng, shape, values);
      bool single = false;
      const std::string mismatch = MismatchOfSoup(soup, &single);
      if (!mismatch.empty()) {
        // The lambda is needed because a default argument is not part of a function's type:
        // MismatchOfSoup itself cannot be called through a one-parameter std::function.
        const std::vector<double> small = Shrink<double>(soup, 9, [](const std::vector<double>& v) { return MismatchOfSoup(v); });
        // The comparison runs once more on the shrunk input, so the message describes the
        // triangles printed below it.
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

// The indexed twin of RunSoups, with three indices to a triangle instead of nine doubles. It also
// stops at the first mismatch.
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

// The generators must keep producing both answers, or the walk order goes
// untested.
void ExpectBothAnswers(const Tally& tally) {
  // After a mismatch the counts cover only part of the meshes and the test has already failed, so
  // judging the proportion would only add noise.
  if (tally.mismatch) return;
  std::printf("%d meshes, %d single bodies\n", tally.meshes, tally.single);
  // Each answer has to make up more than about a tenth: with 1500 meshes, between 151 and 1349
  // single bodies. The division is an integer one, so 40 meshes need 5 to 35.
  EXPECT_GT(tally.single, tally.meshes / 10) << tally.single << " of " << tally.meshes;
  EXPECT_LT(tally.single, tally.meshes - tally.meshes / 10) << tally.single << " of " << tally.meshes;
}

TEST(MeshMatchesReference, SoupsFromASmallPalette) {
  // The numbers follow the order of Shape's fields: 1 to 30 triangles on 3 to 9 corners, with 10
  // percent repeated, 8 percent degenerate and 45 percent sharing an edge.
  const Shape shape{1, 30, 3, 9, 10, 8, 45};
  ExpectBothAnswers(RunSoups(11, 1500, shape, {0, 1, 2, -1, 0.5, 3}));
}

TEST(MeshMatchesReference, SoupsWithTinyAndSignedZeroCoordinates) {
  const Shape shape{1, 25, 3, 10, 10, 8, 45};
  // The values sit on both sides of the snapping limit. 0, -0.0 and 1e-10 must end up as one
  // coordinate, while 1 and 1 + 1e-12 stay apart, because snapping works towards zero only and
  // does not join close neighbours.
  const std::vector<double> values = {0,     -0.0,  1e-10, -3e-10, 5e-10, -5e-10, 1e-9,
                                      -1e-9, 2e-9,  std::nextafter(1e-9, 0.0),
                                      -std::nextafter(1e-9, 0.0), 1,  -1, 1 + 1e-12};
  ExpectBothAnswers(RunSoups(23, 1000, shape, values));
}

TEST(MeshMatchesReference, SoupsWithNaNsInfinitiesAndHugeValues) {
  const Shape shape{1, 20, 3, 8, 10, 8, 45};
  const double inf = std::numeric_limits<double>::infinity();
  // A NaN ties with every value in the point order: (nan,1,0) is neither below nor above (0,1,0)
  // or (1,1,0), though those two differ. Which node such a corner joins can thus depend on the
  // points it is compared with, and the library still has to give the model's ids.
  const std::vector<double> values = {
      0, 1, -1, inf, -inf, 1e20, -1e300, std::numeric_limits<double>::max(),
      WithBits(0x7ff8000000000000u), WithBits(0x7ff8000000000001u), WithBits(0xfff8000000000000u),
      WithBits(0x7ff0000000000001u)};
  ExpectBothAnswers(RunSoups(37, 600, shape, values));
}

TEST(MeshMatchesReference, LargerSoups) {
  // The three percentages add up to 100, so after the first triangle none is left entirely free.
  // Without that, meshes of this size would hardly come out as one body often enough.
  const Shape shape{100, 400, 20, 80, 4, 1, 95};
  ExpectBothAnswers(RunSoups(41, 40, shape, {0, 1, 2, 3, -1, -2, 0.25}));
}

TEST(MeshMatchesReference, IndexedMeshesWithNegativeAndExtremeIndices) {
  const Shape shape{1, 30, 3, 10, 10, 8, 45};
  // The neighbours of both ends are included, so an index that overflowed or wrapped around by one
  // would fall onto another one in use.
  const std::vector<std::int32_t> extremes = {kMin, kMin + 1, -5, -1, 0, 1, 2, 3, kMax - 1, kMax};
  ExpectBothAnswers(RunIndexed(53, 1500, shape, extremes));
}

TEST(MeshMatchesReference, LargerIndexedMeshes) {
  const Shape shape{200, 600, 30, 150, 4, 1, 95};
  ExpectBothAnswers(RunIndexed(67, 40, shape, {kMin, -7, -1, 0, 1, 2, kMax}));
}

// Enough entities to fill many storage blocks and a large index.
TEST(MeshMatchesReference, FewLargeMeshes) {
  std::vector<double> values;
  // 31 values per axis give 29791 possible points, so a palette of a few thousand corners stays
  // mostly distinct and the tables really grow.
  for (int v = -15; v <= 15; ++v) values.push_back(v);
  const Shape shape{2000, 6000, 1000, 4000, 3, 1, 95};
  // The tally is dropped, since three meshes say nothing about proportions. A mismatch is still
  // reported from inside the call.
  RunSoups(79, 3, shape, values);
  std::vector<std::int32_t> extremes;
  // 2001 indices spread over both signs. The largest, 1000 * 1000003 = 1000003000, still fits in
  // 32 bits.
  for (std::int32_t v = -1000; v <= 1000; ++v) extremes.push_back(v * 1000003);
  RunIndexed(83, 3, shape, extremes);
  // Past the size from which the batch adds look ahead in the indexes.
  const Shape large{25000, 26000, 10000, 14000, 3, 1, 95};
  RunSoups(89, 1, large, values);
  RunIndexed(97, 1, large, extremes);
}

// Few corners and many triangles: edges carry more triangles than a lookup
// scans, so lookups move to the triangle index partway through a mesh, and
// every triangle registered before that must still be found.
TEST(MeshMatchesReference, MeshesWithBusyEdges) {
  // Sixteen corners have only 120 distinct pairs, while 150 triangles already have 450 sides, so
  // edges are bound to be reused heavily. The 30 percent of repeats look up triangles that are
  // already registered.
  const Shape shape{150, 400, 11, 16, 30, 5, 30};
  RunSoups(89, 60, shape, {0, 1, 2, 3, -1, -2, 0.5});
  RunIndexed(97, 60, shape, {kMin, -7, -1, 0, 1, 2, kMax});
}

}  // namespace
