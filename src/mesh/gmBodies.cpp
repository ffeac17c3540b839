#include "mesh/gmBodies.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "mesh/gmIndexWeld.h"
#include "mesh/gmPrefetch.h"

namespace {

// A closed mesh has about half as many nodes as triangles.
std::size_t ExpectedNodes(std::size_t tri3s) noexcept { return tri3s / 2 + 8; }

using Vec3 = std::array<double, 3>;

Vec3 Sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// All the arrays of a closed mesh come from one arena, sized before any
// input is read: the union-find and the corners' nodes, then the weld's
// slots, which the join's tables replace once the weld is done. The weld's
// positions grow in a block of their own; beyond the answer they stay.
gmBodies::gmBodies(const gmMeshInput& input, gmDetail detail, std::uint64_t seed)
    : input_(input), detail_(detail), tri3s_(input.tri3s) {
  const std::size_t cornerCount = 3 * tri3s_;
  const std::size_t expected = ExpectedNodes(tri3s_);
  const bool soup = input.IsSoup();
  const bool keepWeld = soup && detail != gmDetail::kAnswer;
  const bool tallied = detail >= gmDetail::kCounts;
  const std::size_t weldBytes = soup ? gmPositionWeld::ArenaBytes(expected) : 0;
  arena_ = gmArena(gmEdgeJoin::ArenaBytes(tri3s_) + gmScratch<std::uint32_t>::Room(cornerCount) +
                   std::max(weldBytes, gmEdgeJoin::JoinBytes(tri3s_, expected)));
  join_.emplace(tri3s_, arena_);
  corners_ = gmScratch<std::uint32_t>(cornerCount, arena_);
  const gmHashFactors factors(seed);
  if (soup) {
    const std::size_t mark = arena_.Mark();
    weld_.emplace(expected, cornerCount, factors, arena_);
    if (input.source != nullptr) {
      WeldSource(cornerCount);
    } else {
      weld_->FindAll(input.xyz, cornerCount, corners_.get());
    }
    nodes_ = weld_->Count();
    if (keepWeld) {
      weld_->DropSlots();
    } else {
      weld_.reset();
    }
    arena_.Release(mark);
  } else {
    nodes_ = gmIndexWeld(input.indices, cornerCount, factors, corners_.get()).Count();
  }
  if (tallied) {
    describe_ = gmArena(gmScratch<std::uint8_t>::Room(tri3s_));
    marks_ = gmScratch<std::uint8_t>(tri3s_, describe_);
    std::memset(marks_.get(), 0, tri3s_);
    distinct_ = tri3s_ - join_->JoinTallied(corners_.get(), nodes_, arena_, factors[2], marks_.get());
  } else {
    join_->Join(corners_.get(), nodes_, arena_);
  }
  sets_ = join_->Sets();
}

// Piece by piece through a buffer of its own: welding a piece costs more
// than reading it, so the buffer stays in the cache.
void gmBodies::WeldSource(std::size_t cornerCount) {
  constexpr std::size_t kPiece = 4096;  // corners: 96 KiB
  gmScratch<double> piece(3 * kPiece);
  for (std::size_t c = 0; c < cornerCount;) {
    const std::size_t want = std::min(kPiece, cornerCount - c);
    const std::size_t got = input_.source->Read(piece.get(), want);
    if (got == 0 || got > want) throw std::length_error("the soup ended before its triangles");
    weld_->FindAll(piece.get(), got, corners_.get() + c);
    c += got;
  }
}

void gmBodies::KeyOf(std::size_t t, std::uint32_t key[3]) const noexcept {
  std::uint32_t a = corners_[3 * t], b = corners_[3 * t + 1], c = corners_[3 * t + 2];
  if (a < b) std::swap(a, b);
  if (b < c) std::swap(b, c);
  if (a < b) std::swap(a, b);
  key[0] = a;
  key[1] = b;
  key[2] = c;
}

void gmBodies::Describe() {
  if (detail_ == gmDetail::kAnswer) return;
  assert(bodyOf_.get() == nullptr && "described once");
  gmScratch<std::uint32_t> component = std::move(*join_).Number();
  if (detail_ == gmDetail::kReport) {
    bodyOf_ = std::move(component);
    return;
  }
  Tabulate(std::move(component));
}

// A run of two triangles, the most common, is sorted without a buffer.
template <class Visit>
void gmBodies::SortRuns(std::uint32_t* sorted, const std::uint32_t* next, std::size_t n, Visit visit) const {
  std::vector<RestAndTri3> run;
  for (std::size_t v = 0, from = 0; v < nodes_ && from < n; ++v) {
    const std::size_t to = next[v];
    if (to - from == 2) {
      RestAndTri3 two[2] = {{RestOf(sorted[from]), sorted[from]}, {RestOf(sorted[from + 1]), sorted[from + 1]}};
      if (two[1] < two[0]) std::swap(two[0], two[1]);
      sorted[from] = two[0].second;
      sorted[from + 1] = two[1].second;
      visit(two, 2);
    } else if (to - from > 2) {
      run.clear();
      for (std::size_t i = from; i < to; ++i) run.emplace_back(RestOf(sorted[i]), sorted[i]);
      std::sort(run.begin(), run.end());
      for (std::size_t i = from; i < to; ++i) sorted[i] = run[i - from].second;
      visit(run.data(), run.size());
    }
    from = to;
  }
}

template <class At>
void gmBodies::DistributeByLargest(std::size_t n, At at, std::uint32_t* sorted, std::uint32_t* next) const {
  std::memset(next, 0, (std::size_t{nodes_} + 1) * sizeof(std::uint32_t));
  std::uint32_t key[3];
  for (std::size_t i = 0; i < n; ++i) {
    KeyOf(at(i), key);
    ++next[std::size_t{key[0]} + 1];
  }
  for (std::size_t v = 1; v <= nodes_; ++v) next[v] += next[v - 1];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t t = at(i);
    KeyOf(t, key);
    sorted[next[key[0]]++] = t;
  }
}

std::uint64_t gmBodies::RestOf(std::uint32_t t) const noexcept {
  std::uint32_t key[3];
  KeyOf(t, key);
  return std::uint64_t{key[1]} << 32 | key[2];
}

// One pass in input order, a run of one body's triangles at a time with
// that body's facts in locals, as a body's triangles mostly come together:
// each distinct triangle counts once, with the corners of its first
// occurrence, and its edge marks; with a `place` of the corners, the body's
// shape too. Volumes are summed about a corner of the body's own rather
// than the origin: far from the origin the terms would cancel to noise.
template <bool kShapes, class Place, class Ahead>
void gmBodies::Sum(const gmScratch<std::uint32_t>& component, std::vector<gmBodyFacts>& facts, Place place,
                   Ahead ahead) const {
  constexpr std::size_t kAhead = 16;  // triangles: their corners are loaded meanwhile
  std::vector<Vec3> origin(kShapes ? facts.size() : 0);
  if (kShapes) {
    for (gmBodyFacts& f : facts) {
      std::fill(f.min, f.min + 3, std::numeric_limits<double>::infinity());
      std::fill(f.max, f.max + 3, -std::numeric_limits<double>::infinity());
    }
  }
  for (std::size_t t = 0; t < tri3s_;) {
    const std::uint32_t body = component[t];
    gmBodyFacts& f = facts[body];
    std::uint32_t count = f.tri3s;
    std::uint64_t open = f.edges.open, nonmanifold = f.edges.nonmanifold;
    double low[3] = {f.min[0], f.min[1], f.min[2]};
    double high[3] = {f.max[0], f.max[1], f.max[2]};
    double area = f.area;
    double volume = f.volume;  // six times the signed volume, until Tabulate
    Vec3 o = kShapes ? origin[body] : Vec3{};
    for (; t < tri3s_ && component[t] == body; ++t) {
      const std::uint8_t mark = marks_[t];
      if ((mark & gmEdgeJoin::kRepeat) != 0) continue;
      if (count++ == 0) f.first = static_cast<std::uint32_t>(t);
      open += gmEdgeJoin::OpenEdges(mark);
      nonmanifold += gmEdgeJoin::NonmanifoldEdges(mark);
      if (!kShapes) continue;
      if (t + kAhead < tri3s_) ahead(3 * (t + kAhead));
      double p[3][3];
      for (std::size_t k = 0; k < 3; ++k) {
        place(3 * t + k, p[k]);
        for (std::size_t a = 0; a < 3; ++a) {
          low[a] = std::min(low[a], p[k][a]);
          high[a] = std::max(high[a], p[k][a]);
        }
      }
      if (count == 1) o = {p[0][0], p[0][1], p[0][2]};
      const Vec3 a = Sub(p[0], o.data()), b = Sub(p[1], o.data()), d = Sub(p[2], o.data());
      const Vec3 normal = Cross(Sub(b, a), Sub(d, a));
      area += 0.5 * std::sqrt(Dot(normal, normal));
      volume += Dot(a, Cross(b, d));
    }
    f.tri3s = count;
    f.edges = {open, nonmanifold};
    if (!kShapes) continue;
    std::copy(low, low + 3, f.min);
    std::copy(high, high + 3, f.max);
    f.area = area;
    f.volume = volume;
    origin[body] = o;
  }
}

// A soup's corners at their nodes' snapped positions; indexed corners at the
// caller's vertices (the caller has checked the indices; one changed since
// is kept in range).
void gmBodies::Tabulate(gmScratch<std::uint32_t> component) {
  std::vector<gmBodyFacts> byComponent(sets_);
  if (detail_ != gmDetail::kTables || (!weld_ && input_.vertices == nullptr)) {
    Sum<false>(component, byComponent, [](std::size_t, double*) {}, [](std::size_t) {});
  } else if (weld_) {
    Sum<true>(
        component, byComponent,
        [this](std::size_t c, double p[3]) {
          const gmPosition& q = weld_->Position(corners_[c]);
          p[0] = gmDoubleOf(q.x);
          p[1] = gmDoubleOf(q.y);
          p[2] = gmDoubleOf(q.z);
        },
        [this](std::size_t c) {
          for (std::size_t k = 0; k < 3; ++k) gmPrefetch(&weld_->Position(corners_[c + k]));
        });
  } else {
    Sum<true>(
        component, byComponent,
        [this](std::size_t c, double p[3]) {
          auto v = static_cast<std::size_t>(static_cast<std::uint32_t>(input_.indices[c]));
          if (v >= input_.vertexCount) v = 0;
          std::memcpy(p, input_.vertices + 3 * v, 3 * sizeof(double));
        },
        [](std::size_t) {});
  }
  for (gmBodyFacts& f : byComponent) {
    edges_.open += f.edges.open;
    edges_.nonmanifold += f.edges.nonmanifold;
    // The sign says only which way the faces wind.
    f.volume = f.Closed() ? std::fabs(f.volume) / 6.0 : 0.0;
  }
  // Components are numbered in the order of their first triangle, so a
  // stable sort by size leaves ties to the earlier one.
  std::vector<std::uint32_t> order(sets_);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return byComponent[a].tri3s > byComponent[b].tri3s;
  });
  std::vector<std::uint32_t> rankOf(sets_);
  facts_.reserve(sets_);
  for (std::size_t r = 0; r < order.size(); ++r) {
    facts_.push_back(byComponent[order[r]]);
    rankOf[order[r]] = static_cast<std::uint32_t>(r);
  }
  for (std::size_t t = 0; t < tri3s_; ++t) component[t] = rankOf[component[t]];
  bodyOf_ = std::move(component);
}

std::optional<std::size_t> gmBodies::CountWithPositionsMerged(const gmMeshInput& input,
                                                              std::uint64_t seed) {
  if (input.vertices == nullptr || input.vertexCount == 0 || input.indices == nullptr) return std::nullopt;
  gmArena none;
  gmPositionWeld weld(input.vertexCount, input.vertexCount, gmHashFactors(seed), none);
  gmScratch<std::uint32_t> canonical(input.vertexCount);
  weld.FindAll(input.vertices, input.vertexCount, canonical.get());
  if (weld.Count() == input.vertexCount) return std::nullopt;
  const std::size_t cornerCount = 3 * input.tri3s;
  gmScratch<std::uint32_t> corners(cornerCount);
  for (std::size_t c = 0; c < cornerCount; ++c) {
    const auto v = static_cast<std::size_t>(static_cast<std::uint32_t>(input.indices[c]));
    corners[c] = v < input.vertexCount ? canonical[v] : 0;
  }
  gmArena arena(gmEdgeJoin::ArenaBytes(input.tri3s) + gmEdgeJoin::JoinBytes(input.tri3s, weld.Count()));
  gmEdgeJoin join(input.tri3s, arena);
  join.Join(corners.get(), weld.Count(), arena);
  return join.Sets();
}

// The unreached triangles' order: by their largest node, then each run of
// one largest node by the other two, ties in the order given.
void gmKeyOrder(const gmBodies& bodies, std::vector<std::uint32_t>& tri3s) {
  if (tri3s.size() < 2) return;
  std::vector<std::uint32_t> sorted(tri3s.size());
  std::vector<std::uint32_t> next(std::size_t{bodies.Nodes()} + 1);
  bodies.DistributeByLargest(tri3s.size(), [&](std::size_t i) { return tri3s[i]; }, sorted.data(), next.data());
  bodies.SortRuns(sorted.data(), next.data(), sorted.size(), [](const gmBodies::RestAndTri3*, std::size_t) {});
  tri3s.swap(sorted);
}
