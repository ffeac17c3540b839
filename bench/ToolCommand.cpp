/*
 * Times single runs of the command-line tool as child processes, makes the binary STL they read
 * and picks the median of such times. TimeToolCommand either returns the elapsed seconds or ends
 * the benchmark, so a failed run never passes as a time. WriteGridStrips builds the triangles in
 * memory first, because the count that precedes them in the file is known only once they are all
 * made.
 */
#include "ToolCommand.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

double TimeToolCommand(const std::vector<std::string>& args, int highestStatus) {
  std::vector<std::string> all = {STLGEOUTILS_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);  // O_WRONLY
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, STLGEOUTILS_TOOL, &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", STLGEOUTILS_TOOL);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > highestStatus) {
    std::fprintf(stderr, "stlgeoutils %s failed (status %d)\n", args.empty() ? "" : args[0].c_str(), status);
    std::exit(2);
  }
  return seconds;
}

namespace {

void PutFloat(std::string& out, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // the benchmark runs on little-endian hosts
  out.append(bytes, 4);
}

}  // namespace

void WriteGridStrips(const std::string& path, std::uint32_t bodies, std::uint32_t rows, std::uint32_t cols,
                     std::uint32_t repeatEvery) {
  std::string tris;
  std::uint32_t count = 0;
  const auto corner = [&](std::string& out, std::uint32_t r, std::uint32_t c) {
    PutFloat(out, static_cast<float>(c) * 0.5f);
    PutFloat(out, static_cast<float>(r) * 0.25f);
    PutFloat(out, static_cast<float>((r * 7 + c * 3) % 11) * 0.125f);
  };
  for (std::uint32_t b = 0; b < bodies; ++b) {
    // A body starts rows + 1 rows after the last: with rows = 2, body 0 has corner rows 0 to 2 and
    // body 1 has 3 to 5, sharing none.
    for (std::uint32_t r = b * (rows + 1); r < b * (rows + 1) + rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        for (int t = 0; t < 2; ++t) {
          std::string one;
          for (int k = 0; k < 3; ++k) PutFloat(one, 0.0f);
          if (t == 0) {
            corner(one, r, c), corner(one, r, c + 1), corner(one, r + 1, c + 1);
          } else {
            corner(one, r, c), corner(one, r + 1, c + 1), corner(one, r + 1, c);
          }
          one.append(2, '\0');
          tris += one;
          ++count;
          // The copy counts too: with repeatEvery = 3, triangle 4 repeats 3, then 7 repeats 6.
          if (repeatEvery != 0 && count % repeatEvery == 0) {
            tris += one;
            ++count;
          }
        }
      }
    }
  }
  std::string out(80, ' ');
  out.append(reinterpret_cast<const char*>(&count), 4);
  out += tris;
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For 1, 2, 3, 4 this is 3, the upper middle value; `v` must not be empty.
  return v[v.size() / 2];
}
