#include "ToolSuite.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "BenchMeshes.h"
#include "RealMeshes.h"

extern char** environ;

#if defined(QSTLGEO_BENCH_TOOL)

namespace {

namespace fs = std::filesystem;

// Runs per figure; the medians are kept.
constexpr int kBigRuns = 7;
constexpr int kTinyRuns = 31;
constexpr int kSuiteRuns = 3;
constexpr int kManyRuns = 3;
constexpr int kOneTri3Runs = 5;
constexpr int kPythonRounds = 7;
constexpr int kManyFiles = 5000;
constexpr int kOneTri3Files = 10000;
constexpr std::int64_t kBigTri3s = 1000000;

// What one Run gives back: times in seconds, memory in bytes, and the captured standard output.
// The figures mean something only when `ok` is true.
struct Exit {
  bool ok = false;  // ran, and exited with a status the caller accepts
  double wall = 0.0, user = 0.0, system = 0.0, residentBytes = 0.0;
  std::string out;
};

// The child gets every core: the benchmark's own pin is lifted for the
// spawn, which the child inherits, and put back after it.
class AllCores {
 public:
  AllCores() {
    CPU_ZERO(&saved_);
    // If the old mask cannot be read, the destructor leaves the widened one in place instead of
    // setting an empty one.
    savedOk_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    cpu_set_t all;
    CPU_ZERO(&all);
    const long cpus = sysconf(_SC_NPROCESSORS_CONF);
    // CPU_SETSIZE bounds the loop because a cpu_set_t has no bits beyond it. Configured processors
    // that are offline may be named too, since the kernel ignores them as long as one usable core
    // remains.
    for (long c = 0; c < cpus && c < CPU_SETSIZE; ++c) CPU_SET(static_cast<std::size_t>(c), &all);
    sched_setaffinity(0, sizeof all, &all);
  }
  ~AllCores() {
    if (savedOk_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  // A copy would put the saved mask back a second time, at some later and unrelated moment.
  AllCores(const AllCores&) = delete;
  AllCores& operator=(const AllCores&) = delete;

 private:
  cpu_set_t saved_;
  bool savedOk_ = false;
};

// `argv` run through qstlgeo_run_measured (RunMeasured.cpp), with standard
// input from `input` (or /dev/null) and standard output captured or dropped;
// standard error is dropped. `highestStatus` is the highest exit status that
// counts as a run.
Exit Run(const std::vector<std::string>& argv, int highestStatus, const std::string& input = "",
         bool capture = false, const std::vector<std::string>& env = {}) {
  // `ok` is false from the start, so each early return below reports a failed run without setting
  // anything.
  Exit e;
  std::vector<std::string> all = {QSTLGEO_BENCH_RUN_MEASURED};
  all.insert(all.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& a : all) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  // The caller's variables go before the inherited ones, so a lookup that takes the first match
  // finds the caller's PYTHONPATH rather than one from the shell. The pointers lead into
  // `envStrings` and `environ`, which must not change before the spawn.
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  for (char** p = environ; *p != nullptr; ++p) envp.push_back(*p);
  envp.push_back(nullptr);

  int out[2] = {-1, -1}, figures[2] = {-1, -1};
  // O_CLOEXEC keeps the pipes' original descriptors out of the program that is started. The copies
  // made with dup2 below do not carry the flag, so they are what the child keeps.
  if (pipe2(figures, O_CLOEXEC) != 0) return e;
  if (capture && pipe2(out, O_CLOEXEC) != 0) {
    close(figures[0]);
    close(figures[1]);
    return e;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The measuring program writes its line to descriptor 3, so the figures cannot mix with the
  // command's output on 1 or its dropped errors on 2.
  posix_spawn_file_actions_adddup2(&actions, figures[1], 3);
  pid_t pid = 0;
  int spawned = 0;
  {
    // The scope ends right after the spawn: the child has its wide mask by then, and this process
    // goes back to its own core before it reads and waits.
    AllCores cores;
    spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop on this pipe would never see the end
  // of the data. The same holds for out[1] below.
  close(figures[1]);
  char buffer[4096];
  ssize_t n;
  // Captured output is read to its end before waitpid: a child that fills the pipe blocks until
  // someone reads, so waiting first could hang both sides.
  if (capture) {
    close(out[1]);
    if (spawned == 0) {
      while ((n = read(out[0], buffer, sizeof buffer)) > 0) e.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
  }
  std::string line;
  if (spawned == 0) {
    while ((n = read(figures[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
  }
  close(figures[0]);
  if (spawned != 0) return e;
  int status = 0;
  // This status belongs to the measuring program, which must itself end with 0. The command's own
  // exit status comes as the last number of the line, in `code`.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return e;
  long rssKiB = 0;
  int code = -1;
  // All five fields must be there: wall, user and system seconds, peak memory in KiB, and the exit
  // status. A line cut short counts as a failed run.
  if (std::sscanf(line.c_str(), "%lf %lf %lf %ld %d", &e.wall, &e.user, &e.system, &rssKiB, &code) != 5) return e;
  e.residentBytes = 1024.0 * static_cast<double>(rssKiB);
  // A negative `code` is refused as well as one above the limit: with highestStatus = 1, only 0
  // and 1 pass.
  e.ok = code >= 0 && code <= highestStatus;
  return e;
}

// The runs of one command, and their medians.
class Runs {
 public:
  // A failed run is counted but adds no figures, so the medians cover good runs only, and the four
  // lists stay equally long.
  void Add(const Exit& e) {
    if (!e.ok) {
      ++failed_;
      return;
    }
    wall_.push_back(e.wall);
    user_.push_back(e.user);
    system_.push_back(e.system);
    resident_.push_back(e.residentBytes);
  }
  bool Failed() const { return failed_ > 0; }
  ProcessFigures Figures() const {
    ProcessFigures f;
    f.runs = static_cast<int>(wall_.size());
    // With no good run the default figures go back, because a median needs at least one value.
    if (f.runs == 0) return f;
    f.wall = Median(wall_);
    f.user = Median(user_);
    f.system = Median(system_);
    f.residentBytes = Median(resident_);
    // Each figure has its own median, so wall, user and system may come from different runs and
    // need not add up.
    return f;
  }

 private:
  std::vector<double> wall_, user_, system_, resident_;
  int failed_ = 0;
};

void PutFloat(std::string& out, double value) {
  const auto f = static_cast<float>(value);
  char bytes[4];
  std::memcpy(bytes, &f, 4);  // the benchmark runs on little-endian hosts
  out.append(bytes, 4);
}

// The soup as a binary STL (float32 corners, zero normals).
void WriteBinaryStl(const std::string& path, const BenchMesh& mesh) {
  // Binary STL is an 80-byte header, a 4-byte count, then 50 bytes per triangle: twelve floats
  // (normal and three corners) and a 2-byte attribute. The 12-triangle cube therefore takes 84 +
  // 600 = 684 bytes.
  std::string out(80, ' ');
  const auto count = static_cast<std::uint32_t>(mesh.tri3s);
  out.append(reinterpret_cast<const char*>(&count), 4);
  out.reserve(out.size() + 50 * static_cast<std::size_t>(mesh.tri3s));
  for (std::int64_t t = 0; t < mesh.tri3s; ++t) {
    for (int k = 0; k < 3; ++k) PutFloat(out, 0.0);
    for (int k = 0; k < 9; ++k) PutFloat(out, mesh.xyz[9 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)]);
    out.append(2, '\0');
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Eight corners and two triangles per side, wound so that the normals point outwards. The 36
// triangle sides pair up into 18 edges, so the mesh is closed and one body, and `check` is
// expected to exit with 0.
BenchMesh Cube() {
  BenchMesh cube;
  const double v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& f : faces) {
    for (int corner : f) cube.xyz.insert(cube.xyz.end(), v[corner], v[corner] + 3);
  }
  cube.tri3s = 12;
  return cube;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test: any
// format name that begins with "stl" passes.
bool IsStl(const std::string& format) { return format.rfind("stl", 0) == 0; }

std::string Tool() { return QSTLGEO_BENCH_TOOL; }

// An empty command means that this build has no ADMesh program. Callers test for that before
// running it, since Run needs something to start.
std::vector<std::string> Admesh(const std::string& path) {
#if defined(QSTLGEO_BENCH_ADMESH_PROGRAM)
  // The checks that give ADMesh's count of parts: the exact edge match, then
  // the walk that sets the normals' directions and counts the parts.
  return {QSTLGEO_BENCH_ADMESH_PROGRAM, "--exact", "--normal-directions", path};
#else
  (void)path;
  return {};
#endif
}

void PrintFigures(const char* what, const ProcessFigures& f) {
  if (!f.Measured()) {
    std::printf("tool %-44s not measured\n", what);
    return;
  }
  std::printf("tool %-44s %9.2f ms wall %9.2f ms user %8.2f ms system %8.1f MB resident (%d runs)\n", what,
              f.wall * 1e3, f.user * 1e3, f.system * 1e3, f.residentBytes / 1e6, f.runs);
}

void BigFile(const std::string& dir, bool smoke, ToolResults& tool) {
  const std::int64_t tri3s = smoke ? 10000 : kBigTri3s;
  const std::string path = dir + "/torus.stl";
  WriteBinaryStl(path, MakeMesh({MeshKind::kTorusFloat32, tri3s}));
  tool.bigTri3s = tri3s;
  Runs check, bodies, admesh;
  const bool withAdmesh = !Admesh(path).empty();
  // The commands take turns within a round, so a slow spell of the machine falls on all of them
  // instead of spoiling the runs of one. The later sections loop the same way.
  for (int i = 0; i < (smoke ? 1 : kBigRuns); ++i) {
    check.Add(Run({Tool(), "check", path}, 0));
    bodies.Add(Run({Tool(), "check", "--bodies", path}, 0));
    if (withAdmesh) admesh.Add(Run(Admesh(path), 0));
  }
  tool.bigCheck = check.Figures();
  tool.bigBodies = bodies.Figures();
  tool.bigAdmesh = admesh.Figures();
  PrintFigures("check, torus STL", tool.bigCheck);
  PrintFigures("check --bodies, torus STL", tool.bigBodies);
  PrintFigures("admesh, torus STL", tool.bigAdmesh);
}

void TinyFile(const std::string& dir, bool smoke, ToolResults& tool) {
  const std::string path = dir + "/cube.stl";
  const BenchMesh cube = Cube();
  WriteBinaryStl(path, cube);
  tool.tinyTri3s = cube.tri3s;
  Runs check, admesh;
  const bool withAdmesh = !Admesh(path).empty();
  for (int i = 0; i < (smoke ? 3 : kTinyRuns); ++i) {
    check.Add(Run({Tool(), "check", path}, 0));
    if (withAdmesh) admesh.Add(Run(Admesh(path), 0));
  }
  tool.tinyCheck = check.Figures();
  tool.tinyAdmesh = admesh.Figures();
  PrintFigures("check, 12-triangle cube", tool.tinyCheck);
  PrintFigures("admesh, 12-triangle cube", tool.tinyAdmesh);
}

// The suite's files as STL: the STL ones as they are, the others written.
std::vector<std::string> SuiteAsStl(const std::string& dir, const RealSuiteResults& suite, ToolResults& tool) {
  fs::create_directories(dir + "/suite");
  std::vector<std::string> paths;
  for (const RealResult& r : suite.files) {
    if (IsStl(r.format)) {
      paths.push_back(r.path);
      continue;
    }
    BenchMesh mesh;
    std::string format, error;
    // A file that cannot be loaded is dropped here and appears in no later count. The number in a
    // written name is the position in `paths`, so names stay distinct though they may skip values.
    if (!LoadMeshFile(r.path, mesh, format, error)) continue;
    const std::string path = dir + "/suite/" + std::to_string(paths.size()) + ".stl";
    WriteBinaryStl(path, mesh);
    paths.push_back(path);
    ++tool.suiteConverted;
  }
  return paths;
}

void SuiteFiles(const std::vector<std::string>& paths, bool smoke, ToolResults& tool) {
  const bool withAdmesh = !Admesh("").empty();
  std::vector<Runs> check(paths.size()), bodies(paths.size()), admesh(paths.size());
  tool.suiteRuns = smoke ? 1 : kSuiteRuns;
  for (int i = 0; i < tool.suiteRuns; ++i) {
    for (std::size_t f = 0; f < paths.size(); ++f) {
      // Status 1 is accepted because a suite file need not be a single body; the torus and the
      // cube above must give 0.
      check[f].Add(Run({Tool(), "check", paths[f]}, 1));
      bodies[f].Add(Run({Tool(), "check", "--bodies", paths[f]}, 1));
      if (withAdmesh) admesh[f].Add(Run(Admesh(paths[f]), 0));
    }
  }
  double sumCheck = 0.0, sumBodies = 0.0, sumAdmesh = 0.0, cpuCheck = 0.0, cpuAdmesh = 0.0;
  for (std::size_t f = 0; f < paths.size(); ++f) {
    // One failure in any round, by any of the commands, removes the file from all the sums. The
    // totals thus compare the commands on exactly the same files.
    if (check[f].Failed() || bodies[f].Failed() || (withAdmesh && admesh[f].Failed())) {
      ++tool.suiteLeftOut;
      std::printf("tool suite %s: left out, %s failed on it\n", paths[f].c_str(),
                  check[f].Failed() || bodies[f].Failed() ? "stlgeoutils" : "admesh");
      continue;
    }
    ++tool.suiteFiles;
    const ProcessFigures c = check[f].Figures(), b = bodies[f].Figures();
    // The suite's figure is a sum of per-file medians, not the median of whole passes, so one slow
    // process distorts only its own file's share.
    sumCheck += c.wall;
    cpuCheck += c.user + c.system;
    sumBodies += b.wall;
    if (withAdmesh) {
      const ProcessFigures a = admesh[f].Figures();
      sumAdmesh += a.wall;
      cpuAdmesh += a.user + a.system;
    }
  }
  if (tool.suiteFiles == 0) return;
  tool.suiteCheck = sumCheck;
  tool.suiteBodies = sumBodies;
  tool.suiteCheckCpu = cpuCheck;
  if (withAdmesh) {
    tool.suiteAdmesh = sumAdmesh;
    tool.suiteAdmeshCpu = cpuAdmesh;
  }
  std::printf("tool suite, %d files one process each: check %.1f ms, check --bodies %.1f ms, admesh %.1f ms (summed)\n",
              tool.suiteFiles, sumCheck * 1e3, sumBodies * 1e3, sumAdmesh * 1e3);
}

// Copies of the suite's STL files, at least `wanted` files in all, and the
// list of their paths for xargs.
std::vector<std::string> ManyFiles(const std::string& dir, const RealSuiteResults& suite, int wanted,
                                   ToolResults& tool) {
  std::vector<std::string> sources;
  for (const RealResult& r : suite.files) {
    if (IsStl(r.format)) sources.push_back(r.path);
  }
  std::vector<std::string> paths;
  if (sources.empty()) return paths;
  // Rounds up to whole sets of copies: with 5000 wanted and 7 sources, 5006 / 7 gives 715 copies,
  // which make 5005 files.
  const int copies = (wanted + static_cast<int>(sources.size()) - 1) / static_cast<int>(sources.size());
  for (int c = 0; c < copies; ++c) {
    const std::string sub = dir + "/many/" + std::to_string(c);
    fs::create_directories(sub);
    for (std::size_t s = 0; s < sources.size(); ++s) {
      const std::string path = sub + "/" + std::to_string(s) + ".stl";
      fs::copy_file(sources[s], path, fs::copy_options::overwrite_existing);
      tool.manyBytes += static_cast<double>(fs::file_size(path));
      paths.push_back(path);
    }
  }
  tool.manyCopies = copies;
  return paths;
}

// One path per line, as xargs reads them. It also splits at blanks and interprets quotes and
// backslashes, so the work directory's name must hold none of these.
void WriteList(const std::string& path, const std::vector<std::string>& paths) {
  std::ofstream out(path);
  for (const std::string& p : paths) out << p << '\n';
}

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

void ManyAtOnce(const std::string& dir, const RealSuiteResults& suite, bool smoke, ToolResults& tool) {
  const std::vector<std::string> paths = ManyFiles(dir, suite, smoke ? 100 : kManyFiles, tool);
  if (paths.empty()) return;
  tool.manyFiles = static_cast<int>(paths.size());
  const std::string list = dir + "/many.txt";
  WriteList(list, paths);
  const std::string jobs = std::to_string(tool.manyJobsThreads);
  // All the paths go on one command line, so their total length must fit the system's limit on
  // arguments. xargs instead starts a new process for each 100 files: 51 of them for 5005.
  const std::vector<std::string> together = With({Tool(), "check", "--json", "-j", jobs}, paths);
  const std::vector<std::string> xargs = {"/usr/bin/xargs", "-n", "100", "-P", jobs, Tool(), "check", "--json"};
  // The batch run as a dataset's user starts it: the directory walked, the
  // rows to a file (replaced each run).
  const std::string rows = dir + "/rows.jsonl";
  // The rows file and the list lie beside the "many" directory, not in it, so the walk does not
  // come across them.
  const std::vector<std::string> output = {Tool(), "check", "-j", jobs, "--output", rows, "--force", dir + "/many"};
  const std::vector<std::string> outputOne = {Tool(), "check", "-j", "1", "--output", rows, "--force", dir + "/many"};
  // One untimed run of each: the files come from the page cache for both.
  Run(together, 1);
  Run(xargs, 123, list);
  Run(output, 1);
  Runs a, b, c, d;
  for (int i = 0; i < (smoke ? 1 : kManyRuns); ++i) {
    a.Add(Run(together, 1));
    // xargs exits 123 when a command exited 1 to 125: a file not one body.
    b.Add(Run(xargs, 123, list));
    c.Add(Run(output, 1));
    d.Add(Run(outputOne, 1));
  }
  tool.manyJobs = a.Figures();
  tool.manyXargs = b.Figures();
  tool.manyOutput = c.Figures();
  tool.manyOutputOne = d.Figures();
  PrintFigures(("check -j " + jobs + ", " + std::to_string(paths.size()) + " files").c_str(), tool.manyJobs);
  PrintFigures(("xargs -n 100 -P " + jobs + " check").c_str(), tool.manyXargs);
  PrintFigures(("check -j " + jobs + " --output rows.jsonl DIR").c_str(), tool.manyOutput);
  PrintFigures("check -j 1 --output rows.jsonl DIR", tool.manyOutputOne);
  fs::remove(rows);
  fs::remove_all(dir + "/many");
}

void OneTri3Files(const std::string& dir, bool smoke, ToolResults& tool) {
  const int files = smoke ? 100 : kOneTri3Files;
  BenchMesh one = MakeMesh({MeshKind::kOneTri3, 1});
  fs::create_directories(dir + "/one");
  std::vector<std::string> paths;
  for (int f = 0; f < files; ++f) {
    paths.push_back(dir + "/one/" + std::to_string(f) + ".stl");
    WriteBinaryStl(paths.back(), one);
  }
  tool.oneTri3Files = files;
  const std::vector<std::string> eight = With({Tool(), "check", "-j", "8"}, paths);
  const std::vector<std::string> single = With({Tool(), "check", "-j", "1"}, paths);
  // One untimed run warms the page cache for both commands, as they read the same files.
  Run(eight, 0);
  Runs a, b;
  for (int i = 0; i < (smoke ? 1 : kOneTri3Runs); ++i) {
    a.Add(Run(eight, 0));
    b.Add(Run(single, 0));
  }
  tool.oneTri3Jobs8 = a.Figures();
  tool.oneTri3Jobs1 = b.Figures();
  PrintFigures("check -j 8, one-triangle files", tool.oneTri3Jobs8);
  PrintFigures("check -j 1, one-triangle files", tool.oneTri3Jobs1);
  fs::remove_all(dir + "/one");
}

void PythonBodies(const RealSuiteResults& suite, bool smoke, ToolResults& tool) {
#if defined(QSTLGEO_BENCH_PYTHON_PATH)
  const RealResult* largest = nullptr;
  for (const RealResult& r : suite.files) {
    // The strict comparison keeps the first of several equally large files.
    if (largest == nullptr || r.tri3s > largest->tri3s) largest = &r;
  }
  if (largest == nullptr) return;
  // Output is captured because the script prints its results there: the triangle count, then the
  // seconds of the two calls. The process's own times in `e` are not used, as they would include
  // the interpreter's start-up.
  const Exit e = Run({QSTLGEO_BENCH_PYTHON, QSTLGEO_BENCH_PYTHON_SCRIPT, largest->path,
                      std::to_string(smoke ? 1 : kPythonRounds)},
                     0, "", true, {std::string("PYTHONPATH=") + QSTLGEO_BENCH_PYTHON_PATH});
  long long tri3s = 0;
  double single = 0.0, bodies = 0.0;
  if (!e.ok || std::sscanf(e.out.c_str(), "%lld %lf %lf", &tri3s, &single, &bodies) != 3) {
    std::fprintf(stderr, "qstlgeo_bench: the Python module's run on %s failed\n", largest->path.c_str());
    return;
  }
  tool.pythonFile = largest->path;
  tool.pythonTri3s = tri3s;
  tool.pythonSingle = single;
  tool.pythonBodies = bodies;
  std::printf("tool python %s, %lld triangles: is_single_body %.2f ms, bodies %.2f ms\n", largest->path.c_str(),
              tri3s, single * 1e3, bodies * 1e3);
#else
  (void)suite, (void)smoke, (void)tool;
#endif
}

}  // namespace

bool ToolSuiteBuiltIn() { return RealMeshesBuiltIn(); }

void RunToolSuite(const std::string& workDir, bool smoke, Results& results) {
  ToolResults& tool = results.tool;
  // Whatever `workDir` holds is deleted, so it must be a directory of the benchmark's own.
  // Starting empty also matters for the figures: files left by an interrupted run in "many" would
  // be walked and checked along with the new ones.
  fs::remove_all(workDir);
  fs::create_directories(workDir);
  tool.ran = true;
  BigFile(workDir, smoke, tool);
  TinyFile(workDir, smoke, tool);
  // The converted files must exist before the timing starts, so the time spent loading and writing
  // them stays out of the figures.
  SuiteFiles(SuiteAsStl(workDir, results.real, tool), smoke, tool);
  ManyAtOnce(workDir, results.real, smoke, tool);
  OneTri3Files(workDir, smoke, tool);
  PythonBodies(results.real, smoke, tool);
  fs::remove_all(workDir);
}

#else

bool ToolSuiteBuiltIn() { return false; }

// Leaves `results` untouched, so a caller may call it in any build.
void RunToolSuite(const std::string&, bool, Results&) {}

#endif
