// The mesh entities on their own: snapping, the three orderings (which are the
// merging rules), the keys fixed at construction, and the id records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mesh/gmBlock.h"
#include "mesh/gmEdge.h"
#include "mesh/gmEntityTable.h"
#include "mesh/gmNode.h"
#include "mesh/gmPoint3.h"
#include "mesh/gmTri3.h"

namespace {

// The ends of the signed range catch comparisons done by subtraction or as unsigned: kMax - kMin
// does not fit in 32 bits, and kMin has no positive counterpart.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// Lets a test compare representations. With == a -0.0 would pass for 0.0, and a NaN would not even
// equal itself.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The inverse of Bits, used to build NaNs with a chosen sign and payload.
double WithBits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Copies in iteration order, so comparing with a literal list checks order and uniqueness as well
// as membership.
std::vector<std::int32_t> Ids(const gmSmallIdSet& set) { return {set.begin(), set.end()}; }

TEST(SnapCoord, OnlyMagnitudesBelowOneNanoBecomePositiveZero) {
  struct Case {
    double in;
    double out;
  };
  // The limit is strict: 1e-9 itself stays, while its neighbour towards zero becomes 0. Negative
  // inputs lose their sign on the way, so -5e-10 must give the bits of +0.0.
  const Case cases[] = {
      {5e-10, 0.0},
      {-5e-10, 0.0},
      {-0.0, 0.0},
      {std::nextafter(1e-9, 0.0), 0.0},
      {-std::nextafter(1e-9, 0.0), 0.0},
      {std::numeric_limits<double>::denorm_min(), 0.0},
      {1e-9, 1e-9},
      {-1e-9, -1e-9},
      {2e-9, 2e-9},
      {1.0, 1.0},
      {kInf, kInf},
      {-kInf, -kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(SnapCoord(c.in)), Bits(c.out)) << c.in;
  }
  // A NaN comes back with its own bits, sign and payload included.
  for (std::uint64_t bits : {0x7ff8000000000000u, 0xfff8000000000001u, 0x7ff0000000000001u}) {
    EXPECT_EQ(Bits(SnapCoord(WithBits(bits))), bits);
  }
}

TEST(gmPoint3, ConstructionSnapsEachComponent) {
  const double xyz[3] = {-3e-10, -0.0, 2.5};
  const gmPoint3 p(xyz);
  EXPECT_EQ(Bits(p.x), Bits(0.0));
  EXPECT_EQ(Bits(p.y), Bits(0.0));
  EXPECT_EQ(p.z, 2.5);
  const gmPoint3 origin;
  // The three patterns OR to zero only if each component is +0.0. A single -0.0 would leave its
  // sign bit set.
  EXPECT_EQ(Bits(origin.x) | Bits(origin.y) | Bits(origin.z), 0u);
}

TEST(gmPoint3, LessThanIsLexicographic) {
  struct Case {
    double p[3];
    double q[3];
    bool less;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first component that differs decides: (1,5,0) is below (2,0,0) although its y is larger.
  // With NaN both x comparisons are false, so (nan,1,0) against (0,2,0) is settled by y, 1 < 2.
  // When the NaN is in z nothing is left to decide, and neither point is less.
  const Case cases[] = {
      {{1, 5, 0}, {2, 0, 0}, true},
      {{2, 0, 0}, {1, 5, 0}, false},
      {{1, 2, 3}, {1, 2, 4}, true},
      {{1, 2, 4}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2, 3}, false},
      {{-1, 9, 9}, {0, 0, 0}, true},
      {{-kInf, 0, 0}, {-1e308, 0, 0}, true},
      // A NaN component decides nothing and passes on to the next one.
      {{nan, 1, 0}, {0, 2, 0}, true},
      {{0, nan, 1}, {0, 0, 2}, true},
      {{0, 0, nan}, {0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gmPoint3(c.p) < gmPoint3(c.q), c.less)
        << "(" << c.p[0] << "," << c.p[1] << "," << c.p[2] << ") < (" << c.q[0] << "," << c.q[1]
        << "," << c.q[2] << ")";
  }
}

TEST(gmPoint3, ComponentAccessUsesMagnitudeModThree) {
  const double xyz[3] = {10, 20, 30};
  gmPoint3 p(xyz);
  struct Case {
    std::int32_t index;
    double value;
  };
  // The sign is dropped before the remainder is taken: -4 gives 4 % 3 = 1, hence y. For kMin the
  // magnitude is 2147483648, which a 32-bit signed integer cannot hold; its remainder is 2, hence
  // z.
  const Case cases[] = {{0, 10}, {1, 20}, {2, 30}, {-1, 20}, {-2, 30}, {-3, 10}, {3, 10},
                        {4, 20}, {5, 30}, {-4, 20}, {kMax, 20}, {kMin, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(p[c.index], c.value) << "index " << c.index;
  }
  p[-1] = 7;  // a reference into the point, not a copy
  EXPECT_EQ(p.y, 7);
  const gmPoint3& view = p;
  // The const overload also answers with a reference to the stored component: 5 % 3 = 2, the
  // address of z.
  EXPECT_EQ(&view[5], &p.z);
}

TEST(gmNode, MadeUnregisteredWithSnappedPosition) {
  const double xyz[3] = {1e-10, 1, -kInf};
  const gmNode n(xyz);
  // -1 marks a node that no table has numbered yet; tables hand out ids from 1.
  EXPECT_EQ(n.id, -1);
  EXPECT_EQ(n.queued, -1);
  EXPECT_EQ(n.visited, -1);
  EXPECT_EQ(Bits(n.GetPos().x), Bits(0.0));
  EXPECT_EQ(n.GetPos().y, 1);
  EXPECT_EQ(n.GetPos().z, -kInf);
}

TEST(gmEdge, KeyRecordsWhichNodeIsLarger) {
  struct Case {
    std::int32_t a, b, hi, lo;
  };
  // hi and lo are positions in nodes, not ids: (7,3) has its larger id at position 0, so hi is 0
  // and lo is 1. Position 0 wins only when strictly larger, so the tie (4,4) gives hi 1 and lo 0.
  const Case cases[] = {{7, 3, 0, 1}, {3, 7, 1, 0}, {4, 4, 1, 0}, {-5, 2, 1, 0},
                        {2, -5, 0, 1}, {kMin, kMax, 1, 0}, {kMax, kMin, 0, 1}, {0, -1, 0, 1}};
  for (const Case& c : cases) {
    const gmEdge e(c.a, c.b);
    EXPECT_EQ(e.nodes[0], c.a);
    EXPECT_EQ(e.nodes[1], c.b);
    EXPECT_EQ(e.hi, c.hi) << c.a << "," << c.b;
    EXPECT_EQ(e.lo, c.lo) << c.a << "," << c.b;
    EXPECT_EQ(e.id, -1);
    EXPECT_TRUE(e.tri3s.empty());
  }
}

TEST(gmEdge, OrderedByLargerIdThenSmallerSigned) {
  struct Case {
    std::int32_t e[2];
    std::int32_t f[2];
    bool less;
  };
  // The key is nodes[hi], then nodes[lo]. (4,3) and (4,4) tie on 4 and are decided by 3 < 4. For
  // (7,3) and (3,7) neither is less, and that is what makes them one edge, whichever direction a
  // triangle runs along it.
  const Case cases[] = {
      {{3, 7}, {2, 9}, true},    // 7 < 9 decides, not 3 > 2
      {{2, 9}, {3, 7}, false},
      {{-5, 2}, {1, 2}, true},   // signed: -5 < 1
      {{1, 2}, {-5, 2}, false},
      {{7, 3}, {3, 7}, false},   // one edge in either order
      {{3, 7}, {7, 3}, false},
      {{4, 4}, {4, 4}, false},
      {{4, 3}, {4, 4}, true},
      {{-1, 0}, {1, 0}, true},
      {{-3, -2}, {0, 1}, true},  // larger ids of opposite sign
      {{0, 1}, {-3, -2}, false},
      {{kMin, kMax}, {0, kMax}, true},
      {{kMax, kMax}, {kMin, kMax}, false},
      {{kMin, kMin}, {kMin, -1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gmEdge(c.e[0], c.e[1]) < gmEdge(c.f[0], c.f[1]), c.less)
        << "(" << c.e[0] << "," << c.e[1] << ") < (" << c.f[0] << "," << c.f[1] << ")";
  }
}

TEST(gmEdge, Tri3sStayAscendingAndUnique) {
  gmEdge e(1, 2);
  // Six adds of three distinct ids: a repeated id must leave the set as it is.
  for (std::int32_t id : {9, 2, 5, 2, 9, 5}) e.AddTri3(id);
  EXPECT_EQ(Ids(e.tri3s), (std::vector<std::int32_t>{2, 5, 9}));
  // Past the inline room, in descending, ascending and mixed arrival order.
  for (std::int32_t id : {40, 30, 20, 10, 1, 3, 50, 4, 60, 70, 80, 6, 5}) e.AddTri3(id);
  EXPECT_EQ(Ids(e.tri3s),
            (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 9, 10, 20, 30, 40, 50, 60, 70, 80}));
  gmEdge signedIds(1, 2);
  // Signed order puts kMin first. An unsigned comparison would start with 3 and move the negative
  // ids to the end.
  for (std::int32_t id : {3, -1, kMin, kMax}) signedIds.AddTri3(id);
  EXPECT_EQ(Ids(signedIds.tri3s), (std::vector<std::int32_t>{kMin, -1, 3, kMax}));
}

TEST(gmEdge, CollectTri3sAppendsAllButExclude) {
  gmEdge e(1, 2);
  for (std::int32_t id : {5, 9, 2}) e.AddTri3(id);
  struct Case {
    std::int32_t exclude;
    std::vector<std::int32_t> list;
  };
  // The ids arrive in ascending order whatever order they were added in. An exclude value that is
  // not in the set, such as 7, -1 or 0, drops nothing.
  const Case cases[] = {{5, {42, 2, 9}},  {-1, {42, 2, 5, 9}}, {7, {42, 2, 5, 9}},
                        {2, {42, 5, 9}},  {9, {42, 2, 5}},     {kMin, {42, 2, 5, 9}},
                        {0, {42, 2, 5, 9}}};
  for (const Case& c : cases) {
    gmIdList list = {42};  // what was there stays in front
    e.CollectTri3s(list, c.exclude);
    EXPECT_EQ(list, c.list) << "exclude " << c.exclude;
  }
}

// Only triangles carry walk flags of their own; a node's and an edge's read
// -1, whatever is done to the entity.
TEST(gmTri3, CopiesCarryTheWalkFlags) {
  gmTri3 original(4, 9, 2);
  original.id = 3;
  original.queued = 1;
  original.visited = 1;
  const gmTri3 copy(original);
  gmTri3 assigned(1, 2, 3);
  assigned = original;
  // The cast gives both pointers the same type, without which the braced list has no single
  // element type to deduce.
  for (const gmTri3* t : {&copy, static_cast<const gmTri3*>(&assigned)}) {
    EXPECT_EQ(t->id, 3);
    EXPECT_EQ(t->queued, 1);
    EXPECT_EQ(t->visited, 1);
  }
  gmEdge e(3, 4);
  e.id = 6;
  // The id is set first, so the copy comes from an edge that looks registered and still has to
  // read -1 for both flags.
  EXPECT_EQ(gmEdge(e).queued, -1);
  EXPECT_EQ(gmEdge(e).visited, -1);
}

TEST(gmEdge, CopiesShareNoTri3s) {
  for (const std::vector<std::int32_t>& ids :
       {std::vector<std::int32_t>{2, 5}, std::vector<std::int32_t>{2, 5, 9, 11, 13}}) {
    gmEdge original(3, 4);
    for (std::int32_t id : ids) original.AddTri3(id);
    original.id = 6;

    const gmEdge copy(original);
    gmEdge assigned(8, 9);
    // The target already holds an id of its own, so an assignment that merged the two sets instead
    // of replacing the old one would leave 77 behind.
    assigned.AddTri3(77);
    assigned = original;
    // Both adds come after the copies were made, 1 at the front and 20 at the back, so storage
    // shared with a copy would show up as a changed list.
    original.AddTri3(1);
    original.AddTri3(20);

    for (const gmEdge* e : {&copy, static_cast<const gmEdge*>(&assigned)}) {
      EXPECT_EQ(Ids(e->tri3s), ids);
      EXPECT_EQ(e->id, 6);
      EXPECT_EQ(e->nodes[0], 3);
      // The order looks at the node ids alone. The original now has two more triangles than its
      // copies, yet neither side is less.
      EXPECT_FALSE(*e < original || original < *e);
    }
    // And the other way round: growing a copy leaves the original alone.
    gmEdge grown(copy);
    for (std::int32_t id = 100; id < 110; ++id) grown.AddTri3(id);
    EXPECT_EQ(Ids(copy.tri3s), ids);

    gmEdge& alias = assigned;
    // Self-assignment through a reference. An assignment that released its own storage before
    // reading the source would lose the ids here.
    assigned = alias;
    EXPECT_EQ(Ids(assigned.tri3s), ids);
  }
}

TEST(gmTri3, KeyOrderFollowsTheThreeSwaps) {
  struct Case {
    std::int32_t nodes[3];
    std::int32_t order[3];
  };
  // Worked by hand through the three compare-and-swap steps; where ids are
  // equal the resulting indexes are exactly what the steps leave.
  const Case cases[] = {
      {{1, 2, 3}, {2, 1, 0}},   {{3, 1, 2}, {0, 2, 1}},   {{2, 1, 3}, {2, 0, 1}},
      {{1, 3, 2}, {1, 2, 0}},   {{3, 2, 1}, {0, 1, 2}},   {{2, 3, 1}, {1, 0, 2}},
      {{5, 5, 2}, {0, 1, 2}},   {{2, 5, 5}, {1, 2, 0}},   {{5, 2, 5}, {0, 2, 1}},
      {{5, 5, 5}, {0, 1, 2}},   {{-5, 0, kMax}, {2, 1, 0}}, {{kMin, -1, kMin}, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    const gmTri3 t(c.nodes[0], c.nodes[1], c.nodes[2]);
    const std::vector<std::int32_t> order(t.order, t.order + 3);
    EXPECT_EQ(order, std::vector<std::int32_t>(c.order, c.order + 3))
        << c.nodes[0] << "," << c.nodes[1] << "," << c.nodes[2];
    // Sorting goes into order only; nodes keeps the corners as they were passed, and with them the
    // direction of the triangle.
    EXPECT_EQ(std::vector<std::int32_t>(t.nodes, t.nodes + 3),
              std::vector<std::int32_t>(c.nodes, c.nodes + 3));
    EXPECT_GE(t.nodes[t.order[0]], t.nodes[t.order[1]]);
    EXPECT_GE(t.nodes[t.order[1]], t.nodes[t.order[2]]);
    EXPECT_EQ(t.id, -1);
  }
}

TEST(gmTri3, OrderedByIdsFromLargestToSmallest) {
  struct Case {
    std::int32_t s[3];
    std::int32_t t[3];
    bool less;
    bool same;  // neither is less
  };
  // The sorted ids are compared one after the other. Corner order drops out, so (1,2,3) and
  // (3,1,2) are the same triangle. A row with both flags false means s is strictly greater:
  // (5,5,2) against (5,2,2) is decided by the second id, 5 against 2.
  const Case cases[] = {
      {{1, 2, 3}, {3, 1, 2}, false, true},
      {{1, 2, 3}, {2, 1, 3}, false, true},
      {{3, 2, 1}, {1, 3, 2}, false, true},
      {{1, 2, 3}, {1, 2, 4}, true, false},   // keys 3 2 1 against 4 2 1
      {{2, 4, 6}, {1, 5, 6}, true, false},   // keys 6 4 2 against 6 5 1
      {{1, 5, 6}, {2, 4, 6}, false, false},
      {{5, 5, 2}, {2, 5, 5}, false, true},
      {{5, 5, 2}, {5, 2, 2}, false, false},
      {{-2, 5, 6}, {1, 5, 6}, true, false},  // signed
      {{kMin, 0, 0}, {1, 0, 0}, true, false},
      {{-4, -3, -2}, {0, 0, 1}, true, false},  // largest ids of opposite sign
      {{0, 0, 1}, {-4, -3, -2}, false, false},
      {{kMax, kMin, 0}, {0, kMax, kMin}, false, true},
  };
  for (const Case& c : cases) {
    const gmTri3 s(c.s[0], c.s[1], c.s[2]);
    const gmTri3 t(c.t[0], c.t[1], c.t[2]);
    EXPECT_EQ(s < t, c.less) << c.s[0] << "," << c.s[1] << "," << c.s[2] << " < " << c.t[0]
                             << "," << c.t[1] << "," << c.t[2];
    // Asking in both directions also catches an order that calls each of two triangles less than
    // the other.
    EXPECT_EQ(!(s < t) && !(t < s), c.same) << c.s[0] << "," << c.s[1] << "," << c.s[2];
  }
}

TEST(gmTri3, CollectEdgesAppendsOneOrAll) {
  gmTri3 t(1, 2, 3);
  t.edges[0] = 11;
  t.edges[1] = 12;
  t.edges[2] = 13;
  struct Case {
    std::int32_t index;
    std::vector<std::int32_t> list;
  };
  // 0 to 2 select one edge slot. Anything outside that range, the extremes included, appends all
  // three in slot order, and the 7 already in the list stays in front.
  const Case cases[] = {{0, {7, 11}},         {1, {7, 12}},         {2, {7, 13}},
                        {-1, {7, 11, 12, 13}}, {3, {7, 11, 12, 13}}, {kMin, {7, 11, 12, 13}},
                        {kMax, {7, 11, 12, 13}}};
  for (const Case& c : cases) {
    gmIdList list = {7};
    t.CollectEdges(list, c.index);
    EXPECT_EQ(list, c.list) << "index " << c.index;
  }
  std::int32_t a = 0, b = 0, c = 0;
  // The ids come back in constructor order, not in key order, which would be 9, 0, -4.
  gmTri3(-4, 9, 0).GetNodes(a, b, c);
  EXPECT_EQ(std::vector<std::int32_t>({a, b, c}), std::vector<std::int32_t>({-4, 9, 0}));
}

TEST(LinkTri3Edges, RecordsEdgesAndRewritesThemOnARepeat) {
  gmEdge e12(1, 2), e23(2, 3), e31(3, 1);
  // The ids have to be set before linking, since linking stores the edges' ids in the triangle and
  // the triangle's id in each edge.
  e12.id = 4;
  e23.id = 5;
  e31.id = 6;
  gmTri3 t(1, 2, 3);
  t.id = 2;
  LinkTri3Edges(t, e12, e23, e31);
  EXPECT_EQ(std::vector<std::int32_t>(t.edges, t.edges + 3), (std::vector<std::int32_t>{4, 5, 6}));
  for (const gmEdge* e : {&e12, &e23, &e31}) EXPECT_EQ(Ids(e->tri3s), std::vector<std::int32_t>{2});

  // The same triple again as (3, 2, 1): its corner pairs are (3,2), (2,1), (1,3).
  LinkTri3Edges(t, e23, e12, e31);
  EXPECT_EQ(std::vector<std::int32_t>(t.edges, t.edges + 3), (std::vector<std::int32_t>{5, 4, 6}));
  for (const gmEdge* e : {&e12, &e23, &e31}) EXPECT_EQ(Ids(e->tri3s), std::vector<std::int32_t>{2});
}

}  // namespace

// A table reads the ids of the arena's blocks from the arena's start and the
// later ones through their own blocks: every id, on either side of that
// border and at it, is the entity added under it. Expected counts from none
// to more than the entries, some ending inside a block.
TEST(gmEntityTable, EveryIdInAndPastTheArenaIsItsOwnEntity) {
  constexpr std::int64_t kEntries = 5000;  // past 256 blocks of 16: blocks of 32
  // 31, 32 and 33 lie around the border of one block, 4999 and 5000 around the entry count, and
  // 9000 expects more entities than will ever be added.
  for (const std::int64_t expected : {0, 1, 31, 32, 33, 100, 4999, 5000, 9000}) {
    SCOPED_TRACE("expected " + std::to_string(expected));
    // The arena is sized from the same two numbers that Alloc gets. It is declared before the
    // table, so it is destroyed after it and outlives whatever the table keeps there.
    gmArena arena(gmArena::Room(gmEntityTable<gmNode>::ArenaBytes(kEntries, expected)));
    gmEntityTable<gmNode> table;
    table.Alloc(kEntries, &arena, expected);
    // Ids start at 1, so the loop adds 4999 entities and the last id is kEntries - 1.
    for (std::int32_t id = 1; id < kEntries; ++id) {
      const double xyz[3] = {static_cast<double>(id), 0.5, 0.25};
      ASSERT_EQ(table.Add(xyz).id, id);
    }
    // A second pass once everything is in place: an add that moved or overwrote an earlier entity
    // shows only now. pos.x carries the id, which a double holds exactly and which is too large to
    // be snapped.
    for (std::int32_t id = 1; id < kEntries; ++id) {
      ASSERT_EQ(table[id].id, id);
      ASSERT_EQ(table[id].pos.x, static_cast<double>(id));
    }
  }
}
