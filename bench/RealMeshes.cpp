/*
 * Parses the list of mesh files and loads a file as a soup of nine doubles per triangle. Indexed
 * formats are expanded corner by corner and keep their indices, while an STL soup is moved over as
 * it is. In a build without the readers, loading fails with a message.
 */
#include "RealMeshes.h"

#include <fstream>

#if defined(QSTLGEO_BENCH_REAL)
#include "readers/MeshReader.h"
#endif

std::vector<MeshFileEntry> ReadMeshList(const std::string& listPath) {
  std::vector<MeshFileEntry> list;
  std::ifstream in(listPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first tab splits the line, so later ones stay in the path.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      list.push_back({"", line});
    } else {
      list.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
  }
  return list;
}

#if defined(QSTLGEO_BENCH_REAL)

bool RealMeshesBuiltIn() { return true; }

bool LoadMeshFile(const std::string& path, BenchMesh& mesh, std::string& format, std::string& error) {
  try {
    stlgeo::MeshData data = stlgeo::ReadMeshFile(path);
    format = stlgeo::FormatName(data.format);
    // Clears what an earlier load left, the indices above all, since the soup branch does not set
    // them.
    mesh = BenchMesh{};
    mesh.tri3s = static_cast<std::int64_t>(data.Tri3Count());
    if (data.Indexed()) {
      mesh.xyz.resize(data.indices.size() * 3);
      // Corner 4 at node 7 copies positions 21 to 23 into xyz 12 to 14.
      for (std::size_t k = 0; k < data.indices.size(); ++k) {
        const auto node = static_cast<std::size_t>(data.indices[k]);
        for (std::size_t d = 0; d < 3; ++d) mesh.xyz[3 * k + d] = data.positions[3 * node + d];
      }
      mesh.indices = std::move(data.indices);
    } else {
      mesh.xyz = std::move(data.soup);  // an STL file has no node indices
    }
    return mesh.tri3s > 0;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

#else

bool RealMeshesBuiltIn() { return false; }

bool LoadMeshFile(const std::string&, BenchMesh&, std::string&, std::string& error) {
  error = "built without the mesh readers";
  return false;
}

#endif
