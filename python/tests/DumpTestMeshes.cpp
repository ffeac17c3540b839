// Writes the small meshes of the C++ suites (tests/support/TestMeshes.h) as
// JSON for the Python tests, so that both run the same table. Coordinates go
// as the bit patterns of their doubles: the table holds NaNs with payloads
// and values such as -0.0 and 5e-10 that text must not round.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "TestMeshes.h"

namespace {

void PutName(std::FILE* out, const std::string& name) {
  // The table's names are identifiers: nothing to escape.
  std::fprintf(out, "\"name\": \"%s\"", name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.json\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::fprintf(out, "{\"soups\": [\n");
  const auto soups = qstlgeo_test::NamedSoups();
  for (std::size_t i = 0; i < soups.size(); ++i) {
    const auto& mesh = soups[i];
    std::fprintf(out, "  {");
    PutName(out, mesh.name);
    std::fprintf(out, ", \"single_body\": %s, \"free_tri3s\": %d, \"bits\": [",
                 mesh.singleBody ? "true" : "false", mesh.freeTri3s);
    for (std::size_t k = 0; k < mesh.soup.size(); ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, &mesh.soup[k], sizeof bits);
      std::fprintf(out, "%s%llu", k ? ", " : "", static_cast<unsigned long long>(bits));
    }
    std::fprintf(out, "]}%s\n", i + 1 < soups.size() ? "," : "");
  }
  std::fprintf(out, "], \"indexed\": [\n");
  const auto indexed = qstlgeo_test::NamedIndexedMeshes();
  for (std::size_t i = 0; i < indexed.size(); ++i) {
    const auto& mesh = indexed[i];
    std::fprintf(out, "  {");
    PutName(out, mesh.name);
    std::fprintf(out, ", \"single_body\": %s, \"indices\": [", mesh.singleBody ? "true" : "false");
    for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
      std::fprintf(out, "%s%d", k ? ", " : "", mesh.indices[k]);
    }
    std::fprintf(out, "]}%s\n", i + 1 < indexed.size() ? "," : "");
  }
  std::fprintf(out, "]}\n");
  return std::fclose(out) == 0 ? 0 : 2;
}
