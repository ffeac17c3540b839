/*
 * Runs one chosen way of deciding whether a triangle mesh is a single body and returns its answer,
 * with a time where the approach times only part of its work. A table of approaches drives both
 * the listing and the lookup by name, and each filters it by what the build was configured with.
 * The run itself is one switch that hands the mesh to an entry point, a peer or a floor
 * measurement. No state is kept between calls. Callers should ask for availability first, because
 * an approach that was compiled out still returns an outcome, with the answer left false.
 */
#include "Approaches.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Peers.h"
#include "Straight.h"
#include "QuelvarSTLGeoutils.h"
#include "mesh/gmBodies.h"
#include "report/WriteUnConnectedTri3s.h"
#if defined(QSTLGEO_BENCH_REFERENCE)
#include "ReferenceMesh.h"
#endif

namespace {

// The order here is the order Available() returns. An approach missing from this table can be
// neither listed nor parsed, even if RunOnce handles it.
constexpr Approach kAll[] = {
    Approach::kFloor,     Approach::kIsSingleBody, Approach::kQuick,       Approach::kDebug,
    Approach::kTables,    Approach::kReportText,   Approach::kFormatFloor, Approach::kReference,
    Approach::kStraight,  Approach::kAdmesh,       Approach::kMeshopt,     Approach::kCgal,
};

// Soup input without a const: the entry points take double*.
double* Soup(const BenchMesh& mesh) { return const_cast<double*>(mesh.xyz.data()); }
// Counts doubles, not triangles: two triangles give 2 * 9 = 18.
QuelvarSTLGeoUtils::Count SoupCount(const BenchMesh& mesh) {
  return static_cast<QuelvarSTLGeoUtils::Count>(mesh.xyz.size());
}

// The input borrows the mesh's coordinates, so the mesh must outlive whatever is built from it.
// Unlike SoupCount, the size here is in triangles.
gmMeshInput SoupInput(const BenchMesh& mesh) {
  gmMeshInput input;
  input.tri3s = static_cast<std::size_t>(mesh.tri3s);
  input.xyz = mesh.xyz.data();
  return input;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The second half of the triangles: the unreached body of the two-tori mesh.
std::vector<std::int64_t> SecondHalf(const BenchMesh& mesh) {
  // With an odd count the extra triangle falls in this half: 5 triangles give 2, 3 and 4.
  std::vector<std::int64_t> half;
  for (std::int64_t t = mesh.tri3s / 2; t < mesh.tri3s; ++t) half.push_back(t);
  return half;
}

}  // namespace

// ParseApproach compares against these same strings, so each must stay distinct.
const char* ApproachName(Approach a) {
  switch (a) {
    case Approach::kFloor: return "read-floor";
    case Approach::kIsSingleBody: return "IsSingleBody";
    case Approach::kQuick: return "IsSingleBodyQuick";
    case Approach::kDebug: return "IsSingleBodyDebug";
    case Approach::kTables: return "tables-of-bodies";
    case Approach::kReportText: return "report-text-only";
    case Approach::kFormatFloor: return "format-floor";
    case Approach::kReference: return "ordered-maps";
    case Approach::kStraight: return "weld+join";
    case Approach::kAdmesh: return "admesh";
    case Approach::kMeshopt: return "meshopt+uf";
    case Approach::kCgal: return "cgal";
  }
  return "?";
}

bool ParseApproach(const std::string& name, Approach& a) {
  for (Approach candidate : kAll) {
    // A known name whose approach is not built in fails like an unknown one, and `a` is then left
    // as it was.
    if (name == ApproachName(candidate) && IsAvailable(candidate)) {
      a = candidate;
      return true;
    }
  }
  return false;
}

// The conditions here must match those in RunOnce. If they drift apart, an approach reported as
// available would return false without having run.
bool IsAvailable(Approach a) {
  switch (a) {
    case Approach::kReference:
#if defined(QSTLGEO_BENCH_REFERENCE)
      return true;
#else
      return false;
#endif
    case Approach::kAdmesh:
#if defined(QSTLGEO_BENCH_ADMESH)
      return true;
#else
      return false;
#endif
    case Approach::kMeshopt:
#if defined(QSTLGEO_BENCH_MESHOPT)
      return true;
#else
      return false;
#endif
    case Approach::kCgal:
#if defined(QSTLGEO_BENCH_CGAL)
      return true;
#else
      return false;
#endif
    default:
      return true;
  }
}

std::vector<Approach> Available() {
  std::vector<Approach> list;
  for (Approach a : kAll) {
    if (IsAvailable(a)) list.push_back(a);
  }
  return list;
}

CallOutcome RunOnce(Approach a, const BenchMesh& mesh) {
  CallOutcome out;
  switch (a) {
    case Approach::kFloor: {
      double sum = 0.0;
      for (double v : mesh.xyz) sum += v;
      // Without a use of the sum the compiler could drop the loop, and the floor would measure
      // nothing.
      benchmark::DoNotOptimize(sum);
      out.answer = true;
      break;
    }
    case Approach::kIsSingleBody:
      out.answer = QuelvarSTLGeoUtils::IsSingleBody(SoupCount(mesh), Soup(mesh));
      break;
    case Approach::kQuick:
      out.answer = QuelvarSTLGeoUtils::IsSingleBodyQuick(
          static_cast<QuelvarSTLGeoUtils::Count>(mesh.tri3s),
          const_cast<std::int32_t*>(mesh.indices.data()));
      break;
    case Approach::kDebug: {
      char path[] = "/dev/null";
      out.answer = QuelvarSTLGeoUtils::IsSingleBodyDebug(SoupCount(mesh), Soup(mesh), path);
      break;
    }
    case Approach::kTables: {
      // The clock starts before construction, so building the bodies counts along with both
      // queries.
      const auto start = std::chrono::steady_clock::now();
      gmBodies bodies(SoupInput(mesh), gmDetail::kTables, 1);
      out.answer = bodies.IsOneBody();
      bodies.Describe();
      // Read while `bodies` is still alive, which keeps its destruction out of the time.
      out.partSeconds = Seconds(start);
      break;
    }
    case Approach::kReportText: {
      gmBodies bodies(SoupInput(mesh), gmDetail::kReport, 1);
      out.answer = bodies.IsOneBody();
      // Done before the clock starts, so that the time covers only writing the text.
      bodies.Describe();
      std::string text;
      const auto start = std::chrono::steady_clock::now();
      gmReport::WriteUnConnectedTri3s(bodies, text);
      out.partSeconds = Seconds(start);
      benchmark::DoNotOptimize(text.data());
      break;
    }
    case Approach::kFormatFloor: {
      // The list is built ahead of the clock, leaving only formatting in the time. The answer
      // stays false, as nothing is decided here.
      const std::vector<std::int64_t> half = SecondHalf(mesh);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(FormatReportFloor(mesh, half));
      out.partSeconds = Seconds(start);
      break;
    }
    case Approach::kReference:
#if defined(QSTLGEO_BENCH_REFERENCE)
      out.answer = qstlgeo_test::ReferenceMesh::FromSoup(mesh.xyz.data(), mesh.xyz.size()).Answer();
#endif
      break;
    case Approach::kStraight:
      out.answer = StraightIsSingleBody(mesh.xyz.data(), mesh.tri3s);
      break;
    case Approach::kAdmesh:
#if defined(QSTLGEO_BENCH_ADMESH)
      out.answer = AdmeshIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#endif
      break;
    case Approach::kMeshopt:
#if defined(QSTLGEO_BENCH_MESHOPT)
      out.answer = MeshoptIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#endif
      break;
    case Approach::kCgal:
#if defined(QSTLGEO_BENCH_CGAL)
      out.answer = CgalIsSingleBody(mesh.xyz.data(), mesh.tri3s);
#endif
      break;
  }
  return out;
}

// Returns the text's length, which gives the caller a value to keep alive. An empty list still
// yields the opening and closing lines.
std::size_t FormatReportFloor(const BenchMesh& mesh, const std::vector<std::int64_t>& tri3s) {
  std::string text = "solid UnConnectedTri3s\n";
  char buffer[256];
  for (std::int64_t t : tri3s) {
    text.append("\tfacet\n\t\tnormal 0.0 -1.0 0.0\n\t\touter loop");
    for (std::size_t v = 0; v < 3; ++v) {
      // Nine doubles per triangle, three per vertex: triangle 2, vertex 1 starts at 9 * 2 + 3 * 1
      // = 21.
      const double* p = &mesh.xyz[9 * static_cast<std::size_t>(t) + 3 * v];
      text.append("\n\t\t\tvertex ");
      std::snprintf(buffer, sizeof buffer, "%lf %lf %lf", p[0], p[1], p[2]);
      text.append(buffer);
    }
    text.append("\n\t\tendloop\n\tendfacet\n");
  }
  text.append("endsolid UnConnectedTri3s");
  return text.size();
}
