// What the body table, split and view cost: on a binary STL of grid strips
// (1M triangles, four bodies, by default) it times `stlgeoutils check`,
// `check --bodies`, `split` and `view` as child processes, interleaved, and
// prints the medians, the ratio of --bodies to the plain check and the size
// of the page. A second file repeats every 100th triangle, so that the
// table's first positions come from its slower path.
//
//   stlgeoutils_bodies_bench [TRIANGLES [RUNS]]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolCommand.h"

int main(int argc, char** argv) {
  const long triangles = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (triangles < 8 || runs < 1) {
    std::fprintf(stderr, "usage: %s [TRIANGLES [RUNS]]\n", argv[0]);
    return 2;
  }
  const std::uint32_t bodies = 4, cols = 1000;
  const auto rows = static_cast<std::uint32_t>(std::max<long>(1, triangles / 2 / cols / bodies));
  char dir[] = "/tmp/stlgeoutils-bodies-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string d = dir;
  for (const std::uint32_t repeat : {0u, 100u}) {
    const std::string path = d + "/strips.stl";
    WriteGridStrips(path, bodies, rows, cols, repeat);
    std::vector<double> check, table, split, view;
    for (int i = 0; i < runs; ++i) {
      check.push_back(TimeToolCommand({"check", path}, 1));
      table.push_back(TimeToolCommand({"check", "--bodies", path}, 1));
      split.push_back(TimeToolCommand({"split", "--force", path, "-o", d + "/split"}, 1));
      view.push_back(TimeToolCommand({"view", "--force", path, "-o", d + "/page.html"}, 1));
    }
    struct stat page {};
    stat((d + "/page.html").c_str(), &page);
    std::printf("binary STL, %u triangles in %u bodies%s, %d runs (medians)\n", 2 * rows * cols * bodies +
                (repeat ? 2 * rows * cols * bodies / repeat : 0), bodies,
                repeat ? ", every 100th repeated" : "", runs);
    std::printf("  check                 %8.1f ms\n", Median(check) * 1e3);
    std::printf("  check --bodies        %8.1f ms   (%.2f x check)\n", Median(table) * 1e3,
                Median(table) / Median(check));
    std::printf("  split                 %8.1f ms\n", Median(split) * 1e3);
    std::printf("  view                  %8.1f ms   page %.1f MB\n", Median(view) * 1e3,
                static_cast<double>(page.st_size) / 1e6);
  }
  std::filesystem::remove_all(d);
  return 0;
}
