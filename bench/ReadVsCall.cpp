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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PutFloat(std::string& out, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // the benchmark runs on little-endian hosts
  out.append(bytes, 4);
}

// A rows x cols grid of quads, two triangles each, written row by row as a
// mesher would: one body.
void WriteGrid(const std::string& path, std::uint32_t rows, std::uint32_t cols) {
  std::string out(80, ' ');
  const std::uint32_t count = 2 * rows * cols;
  out.append(reinterpret_cast<const char*>(&count), 4);
  out.reserve(84 + 50 * std::size_t{count});
  const auto corner = [&](std::uint32_t r, std::uint32_t c) {
    PutFloat(out, static_cast<float>(c) * 0.5f);
    PutFloat(out, static_cast<float>(r) * 0.25f);
    PutFloat(out, static_cast<float>((r * 7 + c * 3) % 11) * 0.125f);
  };
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) PutFloat(out, 0.0f);
        if (t == 0) {
          corner(r, c), corner(r, c + 1), corner(r + 1, c + 1);
        } else {
          corner(r, c), corner(r + 1, c + 1), corner(r + 1, c);
        }
        out.append(2, '\0');
      }
    }
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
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
  WriteGrid(path, rows, cols);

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
