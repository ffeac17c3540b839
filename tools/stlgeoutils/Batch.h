// Batch: what a run over many files needs around the check of one: the
// files under directory arguments and in manifests, the shard of a file,
// and a progress line on a terminal.
#ifndef QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H
#define QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stlgeoutils/CheckFile.h"

namespace stlgeo {

// The arguments with each directory replaced by the mesh files under it
// (.stl, .obj, .off, .ply, .3mf, .amf, .gltf, .glb in any case, walked recursively, sorted by path);
// other arguments, "-" among them, stay as given. A directory argument
// that holds no mesh file is added to `errors`, named by DIR; so is every
// directory on the way that cannot be read, named by its own path, and the
// walk goes on with the rest.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& args, std::vector<ReadError>& errors);

// The paths of a manifest, one a line ("-": standard input), each as its
// bytes up to the line end (no quoting, no trimming); empty lines are
// skipped. Throws ReadError naming the manifest when it cannot be read.
std::vector<std::string> ReadManifest(const std::string& path);

// The shard of a path among `shards`: a hash of its bytes (FNV-1a, 64
// bits), so a file lands in the same shard whatever else is in the run.
std::uint64_t ShardOf(std::string_view path, std::uint64_t shards);

// "[i/N] P%, R files/s, E errors, ETA T  NAME" on stderr, rewritten in
// place, when stderr is a terminal and the run has taken more than a
// second; cleared before other output. The name is shown as the result
// lines show it, cut to the terminal's width.
class Progress {
 public:
  explicit Progress(std::size_t files);
  // After each file: files done so far, errors among them, the last name.
  void Show(std::size_t done, std::size_t errors, const std::string& path);
  // Whether the line is on a terminal, so that waits should redraw it.
  bool Shown() const noexcept { return terminal_; }
  // The last line again, its rate and time left as of now.
  void Again() { Show(done_, errors_, path_); }
  void Clear();

 private:
  bool terminal_;
  std::size_t files_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shownAt_{};
  bool shown_ = false;
  std::size_t done_ = 0, errors_ = 0;
  std::string path_;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_STLGEOUTILS_BATCH_H
