// stlgeoutils._native, the compiled half of the Python package `stlgeoutils`
// (python/stlgeoutils/, which holds the public functions, their docstrings
// and the batch runs): numpy arrays in, the library's answers, its report
// and the bodies of a mesh out.
//
// The library answers false for every failure, so the module checks first
// whatever would make the library refuse a call and raises instead
// (ValueError for shapes, types, sizes and counts; for files, OSError for
// what the system refused and MeshFormatError for what is no mesh). A
// C-contiguous float64 or int32 array is handed over as it is; anything else
// is converted once. The interpreter lock is released while the library works.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MeshBodies.h"
#include "api/gmEntryPoint.h"
#include "QuelvarSTLGeoutils.h"
#include "readers/MeshData.h"
#include "readers/MeshReader.h"
#include "stlgeoutils/CheckRow.h"

namespace py = pybind11;

namespace {

using QuelvarSTLGeoUtils::Count;

// What one call of the library takes: a soup's nine doubles per triangle
// are counted in one Count; the indexed limit is the header's own.
constexpr std::uint64_t kMaxSoupTri3s = std::numeric_limits<Count>::max() / 9;
constexpr std::uint64_t kMaxIndexedTri3s = QuelvarSTLGeoUtils::kMaxIndexedTri3s;
static_assert(kMaxSoupTri3s == stlgeo::kMaxSoupTri3s, "the tool's readers refuse the same soups");

[[noreturn]] void RaiseValueError(const std::string& message) { throw py::value_error(message); }

// Messages name paths, which need not be UTF-8: decoded as os.fsdecode
// would decode them.
[[noreturn]] void RaiseAs(PyObject* type, const std::string& message) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text == nullptr) throw py::error_already_set();
  py::object raised = py::reinterpret_steal<py::object>(PyObject_CallOneArg(type, text));
  Py_DECREF(text);
  if (!raised) throw py::error_already_set();
  PyErr_SetObject(type, raised.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaiseOSError(const std::string& message) { RaiseAs(PyExc_OSError, message); }

// OSError of the errno subclass (FileNotFoundError, PermissionError, ...),
// with the path as its filename.
[[noreturn]] void RaiseErrno(int error, const py::object& path) {
  errno = error;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
  throw py::error_already_set();
}

// numpy is imported at the first call that needs it, so that the module
// itself imports without it. Not a function-local static: the import may let
// another thread run, which would then wait on the static's guard while
// holding the interpreter lock. The pointer is read and set with the lock
// held; two threads may both import, and the second import costs nothing.
// Never destroyed, as the interpreter may be gone when statics are.
py::module_* numpyModule = nullptr;

py::module_& Numpy() {
  if (numpyModule == nullptr) {
    py::module_ numpy = py::module_::import("numpy");
    if (numpyModule == nullptr) numpyModule = new py::module_(std::move(numpy));
  }
  return *numpyModule;
}

std::string ShapeText(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < a.ndim(); ++d) {
    if (d > 0) text += ", ";
    text += std::to_string(a.shape(d));
  }
  return text + (a.ndim() == 1 ? ",)" : ")");
}

py::array AsArray(py::handle value, const char* name) {
  try {
    return Numpy().attr("asarray")(value);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
    RaiseValueError(std::string(name) + ": not an array of numbers (" + e.what() + ")");
  }
}

char Kind(const py::array& a) { return a.dtype().kind(); }

std::string DtypeText(const py::array& a) { return py::str(a.dtype()).cast<std::string>(); }

bool Aligned(const py::array& a) {
  return (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
}

// `a` itself when it is C-contiguous, aligned and of type T in the machine's
// byte order; otherwise one converted copy.
template <class T>
py::array Require(const py::array& a) {
  if (a.dtype().equal(py::dtype::of<T>()) && (a.flags() & py::array::c_style) != 0 && Aligned(a)) {
    return a;
  }
  py::list requirements;
  requirements.append("C");
  requirements.append("A");
  return Numpy().attr("require")(a, py::dtype::of<T>(), requirements);
}

// A soup as the library takes it: (T, 3, 3) or (T, 9) float64.
struct Soup {
  py::array array;  // keeps the data alive during the call
  const double* xyz = nullptr;
  std::uint64_t tri3s = 0;
};

Soup SoupArgument(py::handle value, const char* name) {
  py::array a = AsArray(value, name);
  const bool shaped = (a.ndim() == 3 && a.shape(1) == 3 && a.shape(2) == 3) ||
                      (a.ndim() == 2 && a.shape(1) == 9);
  if (!shaped) {
    RaiseValueError(std::string(name) + ": expected shape (T, 3, 3) or (T, 9), got " + ShapeText(a));
  }
  const char kind = Kind(a);
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    RaiseValueError(std::string(name) + ": expected float64 coordinates, got dtype " + DtypeText(a));
  }
  const std::uint64_t tri3s = static_cast<std::uint64_t>(a.shape(0));
  if (tri3s == 0) RaiseValueError(std::string(name) + ": no triangles (at least one is needed)");
  if (tri3s > kMaxSoupTri3s) {
    RaiseValueError(std::string(name) + ": " + std::to_string(tri3s) +
                    " triangles, more than the library takes in one call (" +
                    std::to_string(kMaxSoupTri3s) +
                    " triangles: nine doubles each, counted in an unsigned 32-bit integer)");
  }
  Soup soup;
  soup.array = Require<double>(a);
  soup.xyz = static_cast<const double*>(soup.array.data());
  soup.tri3s = tri3s;
  // The library's own input check, which the checks above imply.
  if (!gmEntryPoint::IsSoupAccepted(static_cast<Count>(9 * tri3s), soup.xyz)) {
    throw std::logic_error("a soup the library would refuse passed the module's checks");
  }
  return soup;
}

// Faces as IsSingleBodyQuick takes them: (T, 3) int32.
struct Faces {
  py::array array;
  const std::int32_t* indices = nullptr;
  std::uint64_t tri3s = 0;
};

// Checks that every value of the integer array `a` lies in [lo, hi].
void CheckRange(const py::array& a, const char* name, long long lo, long long hi, const char* what) {
  const py::object min = a.attr("min")();
  const py::object max = a.attr("max")();
  if (min < py::int_(lo)) {
    RaiseValueError(std::string(name) + ": the index " + py::str(min).cast<std::string>() + " " + what);
  }
  if (max > py::int_(hi)) {
    RaiseValueError(std::string(name) + ": the index " + py::str(max).cast<std::string>() + " " + what);
  }
}

Faces FacesArgument(py::handle value, const char* name) {
  py::array a = AsArray(value, name);
  if (a.ndim() != 2 || a.shape(1) != 3) {
    RaiseValueError(std::string(name) + ": expected shape (T, 3), got " + ShapeText(a));
  }
  const char kind = Kind(a);
  if (kind != 'i' && kind != 'u') {
    RaiseValueError(std::string(name) + ": expected integer indices, got dtype " + DtypeText(a));
  }
  const std::uint64_t tri3s = static_cast<std::uint64_t>(a.shape(0));
  if (tri3s == 0) RaiseValueError(std::string(name) + ": no triangles (at least one is needed)");
  if (tri3s > kMaxIndexedTri3s) {
    RaiseValueError(std::string(name) + ": " + std::to_string(tri3s) +
                    " triangles, more than the library takes in one call (" +
                    std::to_string(kMaxIndexedTri3s) +
                    " triangles: the mesh numbers up to 3 per triangle with signed 32-bit ids)");
  }
  if (!a.dtype().equal(py::dtype::of<std::int32_t>())) {
    CheckRange(a, name, INT32_MIN, INT32_MAX, "does not fit a signed 32-bit integer");
  }
  Faces faces;
  faces.array = Require<std::int32_t>(a);
  faces.indices = static_cast<const std::int32_t*>(faces.array.data());
  faces.tri3s = tri3s;
  if (!gmEntryPoint::IsIndexedAccepted(static_cast<Count>(tri3s), faces.indices)) {
    throw std::logic_error("faces the library would refuse passed the module's checks");
  }
  return faces;
}

// Vertices for bodies(vertices, faces): (V, 3) float64.
py::array VerticesArgument(py::handle value) {
  py::array a = AsArray(value, "vertices");
  if (a.ndim() != 2 || a.shape(1) != 3) {
    RaiseValueError("vertices: expected shape (V, 3), got " + ShapeText(a));
  }
  const char kind = Kind(a);
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    RaiseValueError("vertices: expected float64 coordinates, got dtype " + DtypeText(a));
  }
  return Require<double>(a);
}

// A path as the file system takes it: str, bytes or os.PathLike.
std::string PathArgument(const py::object& path) {
  const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
  std::string bytes = encoded;
  if (bytes.empty()) RaiseValueError("path: empty");
  if (bytes.find('\0') != std::string::npos) RaiseValueError("path: contains a NUL character");
  return bytes;
}

// The library says nothing when it cannot write its report, so the module
// creates or empties the file itself first: a path it could not write is
// refused before the call, and a report the library then fails to write is
// an empty file, never the report of an earlier call.
void PrepareReportFile(const std::string& path, const py::object& name) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) RaiseErrno(EISDIR, name);
    RaiseOSError(path + ": not a regular file");
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) RaiseErrno(errno, name);
  close(fd);
}

// The number of facets in a report the library wrote, -1 when the file is
// not a whole report (a full disk, say).
std::int64_t CountReportFacets(const std::string& path, int& error) {
  static const char kHead[] = "solid UnConnectedTri3s";
  static const char kTail[] = "endsolid UnConnectedTri3s";
  static const char kFacet[] = "endfacet";
  constexpr std::size_t kFacetLength = sizeof kFacet - 1;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno;
    return -1;
  }
  std::int64_t facets = 0;
  std::string head;   // the first bytes, for the solid's name
  std::string tail;   // the last bytes, for its end
  std::string scan;   // a block after the end of the one before
  std::vector<char> block(1 << 20);
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    if (head.size() < sizeof kHead - 1) head.append(block.data(), std::min(got, sizeof kHead - 1));
    // A word split between two blocks is found in the next scan; a word
    // found already cannot be, as fewer of its bytes are carried over.
    scan.append(block.data(), got);
    for (std::size_t at = scan.find(kFacet); at != std::string::npos;
         at = scan.find(kFacet, at + kFacetLength)) {
      ++facets;
    }
    tail.append(block.data(), got);
    tail.erase(0, tail.size() - std::min(tail.size(), sizeof kTail - 1));
    scan.erase(0, scan.size() - std::min(scan.size(), kFacetLength - 1));
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = EIO;
    return -1;
  }
  const bool whole = head.compare(0, sizeof kHead - 1, kHead) == 0 && tail == kTail;
  return whole ? facets : -1;
}

template <class T>
py::array ArrayFrom(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  auto* owner = new std::vector<T>(std::move(values));
  py::capsule release(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(std::move(shape), owner->data(), release);
}

// Runs `work` with the interpreter unlocked; C++ exceptions cross back once
// the lock is held again.
template <class Work>
void Unlocked(Work work) {
  std::exception_ptr failure;
  {
    py::gil_scoped_release unlocked;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

bool IsSingleBody(py::handle triangles) {
  const Soup soup = SoupArgument(triangles, "triangles");
  bool single = false;
  Unlocked([&] {
    single = QuelvarSTLGeoUtils::IsSingleBody(static_cast<Count>(9 * soup.tri3s),
                                              const_cast<double*>(soup.xyz));
  });
  return single;
}

bool IsSingleBodyIndexed(py::handle faces) {
  const Faces f = FacesArgument(faces, "faces");
  bool single = false;
  Unlocked([&] {
    single = QuelvarSTLGeoUtils::IsSingleBodyQuick(static_cast<Count>(f.tri3s),
                                                   const_cast<std::int32_t*>(f.indices));
  });
  return single;
}

std::int64_t WriteReport(py::handle triangles, const py::object& path) {
  const Soup soup = SoupArgument(triangles, "triangles");
  std::string file = PathArgument(path);
  PrepareReportFile(file, path);
  std::int64_t facets = -1;
  int error = 0;
  Unlocked([&] {
    QuelvarSTLGeoUtils::IsSingleBodyDebug(static_cast<Count>(9 * soup.tri3s),
                                          const_cast<double*>(soup.xyz), file.data());
    facets = CountReportFacets(file, error);
  });
  if (error != 0) RaiseErrno(error, path);
  if (facets < 0) RaiseOSError(file + ": the report was not written whole");
  return facets;
}

py::list BodyTable(const stlgeo_python::MeshBodies& bodies) {
  py::list table;
  for (const stlgeo_python::BodyRow& row : bodies.rows) {
    py::dict body;
    body["triangles"] = row.triangles;
    body["first_triangle"] = row.firstTriangle;
    py::list low, high;
    for (int d = 0; d < 3; ++d) {
      low.append(row.bboxMin[d]);
      high.append(row.bboxMax[d]);
    }
    py::list bbox;
    bbox.append(low);
    bbox.append(high);
    body["bbox"] = bbox;
    body["area"] = row.area;
    body["volume"] = row.closed ? py::object(py::float_(row.volume)) : py::object(py::none());
    body["open_edges"] = row.openEdges;
    body["nonmanifold_edges"] = row.nonmanifoldEdges;
    table.append(body);
  }
  return table;
}

py::tuple Bodies(py::handle first, py::handle second) {
  stlgeo_python::MeshBodies bodies;
  std::int64_t tri3s = 0;
  if (second.is_none()) {
    const Soup soup = SoupArgument(first, "triangles");
    tri3s = static_cast<std::int64_t>(soup.tri3s);
    Unlocked([&] { bodies = stlgeo_python::SoupBodies(soup.xyz, tri3s); });
  } else {
    const py::array vertices = VerticesArgument(first);
    const Faces faces = FacesArgument(second, "faces");
    const py::ssize_t vertexCount = vertices.shape(0);
    CheckRange(faces.array, "faces", 0, static_cast<long long>(vertexCount) - 1,
               ("is not a vertex index (there are " + std::to_string(vertexCount) + " vertices)").c_str());
    tri3s = static_cast<std::int64_t>(faces.tri3s);
    Unlocked([&] {
      bodies = stlgeo_python::IndexedBodies(static_cast<const double*>(vertices.data()), vertexCount,
                                            faces.indices, tri3s);
    });
  }
  py::array labels = ArrayFrom(std::move(bodies.labels), {static_cast<py::ssize_t>(tri3s)});
  return py::make_tuple(labels, BodyTable(bodies));
}

// What the tool's --merge-positions does: an indexed mesh as a soup.
void MergePositions(stlgeo::MeshData& mesh, const std::string& file) {
  if (!mesh.Indexed()) return;
  mesh.soup = stlgeo::SoupFromIndexed(mesh, file);
  mesh.indices = {};
  mesh.positions = {};
}

// (vertices, faces) for every format: a soup's corners welded as
// IsSingleBody welds them, so that the indexed mesh joins exactly as the
// soup does; the vectors become the arrays' buffers. Called with the
// interpreter unlocked, up to the arrays.
stlgeo::MeshData Indexed(stlgeo::MeshData&& mesh) {
  if (mesh.soup.empty()) return std::move(mesh);
  stlgeo_python::WeldedSoup welded =
      stlgeo_python::WeldSoup(mesh.soup.data(), static_cast<std::int64_t>(mesh.soup.size() / 9));
  stlgeo::MeshData out;
  out.format = mesh.format;
  out.positions = std::move(welded.vertices);
  out.indices = std::move(welded.faces);
  return out;
}

py::tuple MeshObject(stlgeo::MeshData&& mesh) {
  const auto vertexCount = static_cast<py::ssize_t>(mesh.positions.size() / 3);
  const auto tri3s = static_cast<py::ssize_t>(mesh.indices.size() / 3);
  py::array vertices = ArrayFrom(std::move(mesh.positions), {vertexCount, 3});
  py::array faces = ArrayFrom(std::move(mesh.indices), {tri3s, 3});
  return py::make_tuple(vertices, faces);
}

// MeshFormatError(ValueError): a file that is no mesh this module reads, or
// a damaged one. Made once, at the import, under its public name, so that
// it pickles as stlgeoutils.MeshFormatError.
PyObject* meshFormatError = nullptr;

// The reader's error as the exception of its class: the system's refusal as
// the OSError of its errno (FileNotFoundError, PermissionError, ...; args
// (errno, what is wrong), filename the path as given), a damaged or foreign
// file as MeshFormatError, a file past a limit as ValueError, memory as
// MemoryError; all but the errno ones with the reader's whole message.
[[noreturn]] void RaiseReadError(const stlgeo::ReadError& error, const py::object& path) {
  const std::string message = error.what();
  switch (error.Class()) {
    case stlgeo::ErrorClass::Io:
      if (error.Errno() != 0) {
        const py::str detail = py::reinterpret_steal<py::str>(
            PyUnicode_DecodeFSDefaultAndSize(error.Detail().data(), static_cast<Py_ssize_t>(error.Detail().size())));
        if (!detail) throw py::error_already_set();
        // OSError(errno, ...) is the errno's own subclass.
        py::object raised = py::reinterpret_borrow<py::object>(PyExc_OSError)(error.Errno(), detail, path);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
        throw py::error_already_set();
      }
      // No errno to name (not a regular file, changed while read): the
      // message alone, as a filename would put an "[Errno None]" before it.
      RaiseAs(PyExc_OSError, message);
    case stlgeo::ErrorClass::Limit:
      RaiseAs(PyExc_ValueError, message);
    case stlgeo::ErrorClass::Memory:
      RaiseAs(PyExc_MemoryError, message);
    default:
      RaiseAs(meshFormatError, message);
  }
}

// Runs a reader with the interpreter unlocked; its error is raised as
// RaiseReadError raises it, once the interpreter is locked again.
template <class Reader>
void ReadUnlocked(const py::object& path, Reader reader) {
  std::optional<stlgeo::ReadError> error;
  Unlocked([&] {
    try {
      reader();
    } catch (const stlgeo::ReadError& e) {
      error = e;
    }
  });
  if (error) RaiseReadError(*error, path);
}

py::tuple Read(const py::object& path, bool mergePositions) {
  const std::string file = PathArgument(path);
  stlgeo::MeshData mesh;
  ReadUnlocked(path, [&] {
    mesh = stlgeo::ReadMeshFile(file);
    if (mergePositions) MergePositions(mesh, file);
    mesh = Indexed(std::move(mesh));
  });
  return MeshObject(std::move(mesh));
}

py::list ReadObjects(const py::object& path, bool mergePositions) {
  const std::string file = PathArgument(path);
  std::vector<stlgeo::MeshObject> objects;
  ReadUnlocked(path, [&] {
    objects = stlgeo::ReadMeshObjects(file);
    if (mergePositions) {
      for (stlgeo::MeshObject& object : objects) MergePositions(object.mesh, file);
    }
    for (stlgeo::MeshObject& object : objects) object.mesh = Indexed(std::move(object.mesh));
  });
  py::list list;
  for (stlgeo::MeshObject& object : objects) {
    const std::string& label = object.Label();
    py::object name = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(label.data(), static_cast<Py_ssize_t>(label.size())));
    if (!name) throw py::error_already_set();
    list.append(py::make_tuple(name, MeshObject(std::move(object.mesh))));
  }
  return list;
}

// The rows of a file as `check --json` prints them, one a line: what the
// package's worker processes send back. `path` is bytes, as the file system
// takes it; the row names it as the tool would.
py::bytes RowsText(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return py::bytes(text);
}

py::bytes CheckRows(const py::bytes& path, bool bodies, bool mergePositions) {
  const std::string file = path;
  stlgeo::RowOptions options;
  options.bodies = bodies;
  options.mergePositions = mergePositions;
  stlgeo::FileRows rows;
  Unlocked([&] { rows = stlgeo::CheckRows(file, options); });
  return RowsText(rows.rows);
}

// The rows of a check that its worker process did not finish.
py::bytes CrashedRow(const py::bytes& path, int signal) {
  const std::string file = path;
  return RowsText({stlgeo::ErrorRow(file, stlgeo::CrashedError(file, signal))});
}

py::bytes TimeoutRow(const py::bytes& path, double seconds) {
  const std::string file = path;
  return RowsText({stlgeo::ErrorRow(file, stlgeo::TimeoutError(file, seconds))});
}

// A worker that ended by an exit of its own, as the tool's workers say it.
py::bytes EndedRow(const py::bytes& path, int status) {
  const std::string file = path;
  return RowsText({stlgeo::ErrorRow(file, stlgeo::EndedError(file, status))});
}

// A worker that ran out of memory outside the check (its interpreter, under
// max_memory), where the check itself would have made the row.
py::bytes MemoryRow(const py::bytes& path) {
  const std::string file = path;
  return RowsText({stlgeo::ErrorRow(file, stlgeo::ReadError(file, "out of memory", stlgeo::ErrorClass::Memory))});
}

// The address of the buffer that a call would hand to the library for this
// argument: equal to arr.ctypes.data when nothing was copied.
std::uintptr_t DataAddress(py::handle value, bool faces) {
  if (faces) return reinterpret_cast<std::uintptr_t>(FacesArgument(value, "faces").indices);
  return reinterpret_cast<std::uintptr_t>(SoupArgument(value, "triangles").xyz);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  // The public functions, with their documentation, are the package's
  // (python/stlgeoutils/__init__.py): plain Python functions pickle by name,
  // which these, bound to a capsule, cannot.
  m.doc() = "The compiled half of stlgeoutils; use the package's functions.";

  m.attr("__version__") = STLGEOUTILS_VERSION;
  m.attr("MAX_SOUP_TRIANGLES") = kMaxSoupTri3s;
  m.attr("MAX_INDEXED_TRIANGLES") = kMaxIndexedTri3s;

  meshFormatError = PyErr_NewExceptionWithDoc(
      "stlgeoutils.MeshFormatError",
      "A file that is no mesh this module reads (no STL, OBJ, OFF, PLY, 3MF, AMF or glTF), or a\n"
      "damaged one: the reader's message, \"PATH: what is wrong\".",
      PyExc_ValueError, nullptr);
  if (meshFormatError == nullptr) throw py::error_already_set();
  m.attr("MeshFormatError") = py::handle(meshFormatError);

  m.def("is_single_body", &IsSingleBody, py::arg("triangles"));
  m.def("is_single_body_indexed", &IsSingleBodyIndexed, py::arg("faces"));
  m.def("write_report", &WriteReport, py::arg("triangles"), py::arg("path"));
  m.def("bodies", &Bodies, py::arg("triangles"), py::arg("faces") = py::none());
  m.def("read", &Read, py::arg("path"), py::arg("merge_positions") = false);
  m.def("read_objects", &ReadObjects, py::arg("path"), py::arg("merge_positions") = false);
  m.def("data_address", &DataAddress, py::arg("array"), py::arg("faces") = false);
  m.def("check_rows", &CheckRows, py::arg("path"), py::arg("bodies"), py::arg("merge_positions"));
  m.def("crashed_row", &CrashedRow, py::arg("path"), py::arg("signal"));
  m.def("timeout_row", &TimeoutRow, py::arg("path"), py::arg("seconds"));
  m.def("memory_row", &MemoryRow, py::arg("path"));
  m.def("ended_row", &EndedRow, py::arg("path"), py::arg("status"));
}
