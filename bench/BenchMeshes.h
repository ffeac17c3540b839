// BenchMeshes: the meshes the benchmark times, generated in memory.
//
// Every mesh is made as node positions plus three node indices per triangle,
// then expanded to the soup of doubles that the soup entry points read: a
// node's coordinates are computed once, so corners that are meant to meet
// have identical bits.
#ifndef QSTLGEO_BENCH_BENCHMESHES_H
#define QSTLGEO_BENCH_BENCHMESHES_H

#include <cstdint>
#include <string>
#include <vector>

struct BenchMesh {
  std::int64_t tri3s = 0;
  std::vector<double> xyz;             // 9 doubles per triangle
  std::vector<std::int32_t> indices;   // 3 node indices per triangle
};

enum class MeshKind {
  kTorus,         // closed torus, triangles row by row as generated
  kTorusShuffled, // the same triangles in a random order
  kSphere,        // closed UV sphere (fans at both poles)
  kSphereShuffled,
  kTwoBodies,     // two disjoint tori of half the triangles each
  kEightBodies,   // eight disjoint tori
  kBook,          // every triangle on one edge
  kFan,           // every triangle around one node, a closed fan
  kColliding,     // torus whose coordinates differ only in the lowest mantissa bits
  kSoup,          // disjoint triangles: 3T nodes and 3T edges
  kTorusFloat32,  // the torus with float32 coordinates widened to double, as from a binary STL
  kCadPart,       // a stepped shaft as a CAD exporter writes it: float32, face by face,
                  // end caps fanned from one rim node, long thin shoulder triangles
  kOneTri3,       // a single triangle
};

struct MeshCase {
  MeshKind kind;
  std::int64_t tri3s;  // requested; the generator makes exactly this many
  std::string Name() const;
};

const char* KindName(MeshKind kind);
// Whether the meshes of the kind are one body, as they are generated.
bool IsOneBody(MeshKind kind);
// The case that Name() gave; false for a name no generator has.
bool ParseCase(const std::string& name, MeshCase& c);
BenchMesh MakeMesh(const MeshCase& c);

// The sizes a CAD part comes in: 32 K - 4 triangles for K segments around.
std::int64_t CadPartTri3s(std::int64_t segments);

#endif  // QSTLGEO_BENCH_BENCHMESHES_H
