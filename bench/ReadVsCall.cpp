// How much the tool adds to the library call: on a binary STL of a grid
// surface (1M triangles by default) it times, in this process, reading the
// file and the IsSingleBody call alone, then the whole `stlgeoutils check`
// command as a child process. Prints the medians of several runs and the
// ratio of the command to the call.
//
//   qstlgeo_read_vs_call [TRIANGLES [RUNS]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QuelvarSTLGeoutils.h"
#include "ToolCommand.h"
#include "readers/MeshReader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long triangles = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (triangles < 2 || runs < 1) {
    std::fprintf(stderr, "usage: %s [TRIANGLES [RUNS]]\n", argv[0]);
    return 2;
  }
  const auto cols = static_cast<std::uint32_t>(1000);
  const auto rows = static_cast<std::uint32_t>(std::max<long>(1, triangles / 2 / cols));
  char dir[] = "/tmp/stlgeoutils-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string path = std::string(dir) + "/grid.stl";
  WriteGridStrips(path, 1, rows, cols);

  std::vector<double> read, call, command;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    stlgeo::MeshData mesh = stlgeo::ReadMeshFile(path);
    read.push_back(Since(start));
    start = Clock::now();
    const bool single = QuelvarSTLGeoUtils::IsSingleBody(
        static_cast<QuelvarSTLGeoUtils::Count>(mesh.soup.size()), mesh.soup.data());
    call.push_back(Since(start));
    if (!single) {
      std::fprintf(stderr, "the grid is not a single body\n");
      return 2;
    }
    command.push_back(TimeToolCommand({"check", path}, 0));
  }
  std::remove(path.c_str());
  rmdir(dir);

  const double c = Median(call);
  const double w = Median(command);
  std::printf("binary STL, %u triangles, %d runs (medians)\n", 2 * rows * cols, runs);
  std::printf("  read file (in process)      %8.1f ms\n", Median(read) * 1e3);
  std::printf("  IsSingleBody call alone     %8.1f ms\n", c * 1e3);
  std::printf("  stlgeoutils check (process) %8.1f ms\n", w * 1e3);
  std::printf("  command / call              %8.2f  (goal: at most 2.00) %s\n", w / c,
              w <= 2 * c ? "met" : "NOT MET");
  return 0;
}
