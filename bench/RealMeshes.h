// RealMeshes: the mesh files of the real-mesh suite, read with the tool's
// readers and given to every approach as the soup of doubles a user passes.
#ifndef QSTLGEO_BENCH_REALMESHES_H
#define QSTLGEO_BENCH_REALMESHES_H

#include <string>
#include <vector>

#include "BenchMeshes.h"

struct MeshFileEntry {
  std::string package;
  std::string path;
};

// The list scripts/bench.sh writes: one "PACKAGE<TAB>PATH" a line. Lines
// without a tab are paths of no package.
std::vector<MeshFileEntry> ReadMeshList(const std::string& listPath);

// False where this build has no readers (the tool was not configured).
bool RealMeshesBuiltIn();

// Reads the file into `mesh`: the soup, and the node indices of the indexed
// formats (none for STL); false with `error` set for a file that is not a mesh the
// readers take. `format` is the readers' name of what was read.
bool LoadMeshFile(const std::string& path, BenchMesh& mesh, std::string& format, std::string& error);

#endif  // QSTLGEO_BENCH_REALMESHES_H
