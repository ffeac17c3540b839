#include "MeshBodies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "mesh/gmTriangleMesh.h"

namespace stlgeo_python {

namespace {

using Id = std::int32_t;

struct Vec3 {
  double x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The distinct triangle that an input triangle of nodes (a, b, c) became:
// a new one takes the next id; a repeated one is on the edge (a, b) already.
Id RegisterTri3(gmTriangleMesh& mesh, Id a, Id b, Id c) {
  const Id before = mesh.Tri3Count();
  mesh.AddTri3ByIndices(a, b, c);
  if (mesh.Tri3Count() != before) return mesh.Tri3Count();
  const gmTri3 key(a, b, c);
  for (Id t : mesh.FindOrAddEdge(a, b).tri3s) {
    const gmTri3& other = mesh.Tri3(t);
    if (!(key < other) && !(other < key)) return t;
  }
  throw std::logic_error("repeated triangle not found on its edge");
}

struct Built {
  std::vector<Id> tri3OfInput;    // per input triangle
  std::vector<std::int64_t> firstInput;  // per distinct triangle id, 0-based
};

// Single adds: they give the same ids as the batch add, and tell which
// input triangle made each id.
template <class Nodes>
Built Register(gmTriangleMesh& mesh, std::int64_t tri3s, Nodes nodes) {
  Built built;
  built.tri3OfInput.resize(static_cast<std::size_t>(tri3s));
  built.firstInput.assign(static_cast<std::size_t>(tri3s) + 1, 0);
  for (std::int64_t i = 0; i < tri3s; ++i) {
    Id n[3];
    nodes(i, n);
    const Id before = mesh.Tri3Count();
    const Id t = RegisterTri3(mesh, n[0], n[1], n[2]);
    built.tri3OfInput[static_cast<std::size_t>(i)] = t;
    if (t > before) built.firstInput[static_cast<std::size_t>(t)] = i;
  }
  return built;
}

// Components over shared edges, numbered in the order of their smallest
// triangle id.
std::vector<Id> Components(const gmTriangleMesh& mesh, std::vector<Id>& starts) {
  const Id n = mesh.Tri3Count();
  std::vector<Id> component(static_cast<std::size_t>(n) + 1, -1);
  std::vector<Id> stack;
  for (Id start = 1; start <= n; ++start) {
    if (component[static_cast<std::size_t>(start)] >= 0) continue;
    const Id label = static_cast<Id>(starts.size());
    starts.push_back(start);
    component[static_cast<std::size_t>(start)] = label;
    stack.push_back(start);
    while (!stack.empty()) {
      const gmTri3& t = mesh.Tri3(stack.back());
      stack.pop_back();
      for (Id e : t.edges) {
        for (Id u : mesh.Edge(e).tri3s) {
          if (component[static_cast<std::size_t>(u)] < 0) {
            component[static_cast<std::size_t>(u)] = label;
            stack.push_back(u);
          }
        }
      }
    }
  }
  return component;
}

template <class Position>
MeshBodies Tabulate(const gmTriangleMesh& mesh, const Built& built, Position position) {
  std::vector<Id> starts;
  const std::vector<Id> component = Components(mesh, starts);
  std::vector<BodyRow> rows(starts.size());
  for (BodyRow& row : rows) {
    std::fill(row.bboxMin, row.bboxMin + 3, std::numeric_limits<double>::infinity());
    std::fill(row.bboxMax, row.bboxMax + 3, -std::numeric_limits<double>::infinity());
  }
  // Volumes are summed about the body's first corner rather than the
  // origin: far from the origin the terms would cancel to noise.
  std::vector<Vec3> origin(starts.size());
  for (Id id = 1; id <= mesh.Tri3Count(); ++id) {
    const std::size_t c = static_cast<std::size_t>(component[static_cast<std::size_t>(id)]);
    BodyRow& row = rows[c];
    const bool firstOfBody = row.triangles++ == 0;
    const gmTri3& t = mesh.Tri3(id);
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = position(t.nodes[k]);
      const double xyz[3] = {p[k].x, p[k].y, p[k].z};
      for (int d = 0; d < 3; ++d) {
        row.bboxMin[d] = std::min(row.bboxMin[d], xyz[d]);
        row.bboxMax[d] = std::max(row.bboxMax[d], xyz[d]);
      }
    }
    if (firstOfBody) origin[c] = p[0];
    const Vec3 a = Sub(p[0], origin[c]);
    const Vec3 b = Sub(p[1], origin[c]);
    const Vec3 d = Sub(p[2], origin[c]);
    const Vec3 normal = Cross(Sub(b, a), Sub(d, a));
    row.area += 0.5 * std::sqrt(Dot(normal, normal));
    row.volume += Dot(a, Cross(b, d)) / 6.0;
  }
  MeshBodies bodies;
  for (Id e = 1; e <= mesh.EdgeCount(); ++e) {
    const gmSmallIdSet& on = mesh.Edge(e).tri3s;
    if (on.empty()) continue;
    BodyRow& row = rows[static_cast<std::size_t>(component[static_cast<std::size_t>(*on.begin())])];
    if (on.size() == 1) {
      ++row.openEdges;
      ++bodies.openEdges;
    } else if (on.size() >= 3) {
      ++row.nonmanifoldEdges;
      ++bodies.nonmanifoldEdges;
    }
  }
  for (std::size_t c = 0; c < rows.size(); ++c) {
    rows[c].closed = rows[c].openEdges == 0 && rows[c].nonmanifoldEdges == 0;
    // The sign says only which way the faces wind.
    rows[c].volume = rows[c].closed ? std::fabs(rows[c].volume) : 0;
    rows[c].firstTriangle = built.firstInput[static_cast<std::size_t>(starts[c])] + 1;
  }
  // Largest first; components are numbered by their first triangle, so a
  // stable sort keeps ties in that order.
  std::vector<Id> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](Id a, Id b) {
    return rows[static_cast<std::size_t>(a)].triangles > rows[static_cast<std::size_t>(b)].triangles;
  });
  std::vector<Id> rank(rows.size());
  bodies.rows.reserve(rows.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    rank[static_cast<std::size_t>(order[r])] = static_cast<Id>(r);
    bodies.rows.push_back(rows[static_cast<std::size_t>(order[r])]);
  }
  bodies.labels.resize(built.tri3OfInput.size());
  for (std::size_t i = 0; i < built.tri3OfInput.size(); ++i) {
    const Id t = built.tri3OfInput[i];
    bodies.labels[i] = rank[static_cast<std::size_t>(component[static_cast<std::size_t>(t)])];
  }
  return bodies;
}

}  // namespace

MeshBodies SoupBodies(const double* xyz, std::int64_t tri3s) {
  gmTriangleMesh mesh;
  if (!mesh.AllocTables(static_cast<Id>(tri3s))) return {};
  const Built built = Register(mesh, tri3s, [&](std::int64_t i, Id n[3]) {
    for (int k = 0; k < 3; ++k) n[k] = mesh.FindOrAddNode(xyz + 9 * i + 3 * k).id;
  });
  return Tabulate(mesh, built, [&](Id node) {
    const gmPoint3& p = mesh.Node(node).pos;
    return Vec3{p.x, p.y, p.z};
  });
}

MeshBodies IndexedBodies(const double* vertices, std::int64_t vertexCount,
                         const std::int32_t* faces, std::int64_t tri3s) {
  gmTriangleMesh mesh;
  if (!mesh.AllocTables(static_cast<Id>(tri3s))) return {};
  const Built built = Register(mesh, tri3s, [&](std::int64_t i, Id n[3]) {
    for (int k = 0; k < 3; ++k) {
      n[k] = faces[3 * i + k];
      // Checked again here, not only by the caller: the array is read with
      // the interpreter unlocked, and another thread may write to it.
      if (n[k] < 0 || n[k] >= vertexCount) {
        throw FaceIndexError("face " + std::to_string(i) + " has the vertex index " +
                             std::to_string(n[k]) + ", outside 0 .. " +
                             std::to_string(vertexCount - 1));
      }
    }
  });
  return Tabulate(mesh, built, [&](Id node) {
    const double* p = vertices + 3 * static_cast<std::int64_t>(node);
    return Vec3{p[0], p[1], p[2]};
  });
}

}  // namespace stlgeo_python
