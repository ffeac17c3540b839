// The Python module `stlgeoutils`: numpy arrays in, the library's answers,
// its report and the bodies of a mesh out.
//
// The library answers false for every failure, so the module checks first
// whatever would make the library refuse a call and raises instead
// (ValueError for shapes, types, sizes and counts, OSError for files). A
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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MeshBodies.h"
#include "api/gmEntryPoint.h"
#include "QuelvarSTLGeoutils.h"
#include "readers/MeshData.h"
#include "readers/MeshReader.h"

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
[[noreturn]] void RaiseOSError(const std::string& message) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text != nullptr) {
    PyErr_SetObject(PyExc_OSError, text);
    Py_DECREF(text);
  }
  throw py::error_already_set();
}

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

// Triangles (T, 3, 3) for a soup, else (vertices, faces); the vectors become
// the arrays' buffers.
py::object MeshObject(stlgeo::MeshData&& mesh) {
  if (!mesh.soup.empty() || !mesh.Indexed()) {
    const auto tri3s = static_cast<py::ssize_t>(mesh.soup.size() / 9);
    return ArrayFrom(std::move(mesh.soup), {tri3s, 3, 3});
  }
  const auto vertexCount = static_cast<py::ssize_t>(mesh.positions.size() / 3);
  const auto tri3s = static_cast<py::ssize_t>(mesh.indices.size() / 3);
  py::array vertices = ArrayFrom(std::move(mesh.positions), {vertexCount, 3});
  py::array faces = ArrayFrom(std::move(mesh.indices), {tri3s, 3});
  return py::make_tuple(vertices, faces);
}

// Runs a reader with the interpreter unlocked; its error is an OSError with
// the reader's message.
template <class Reader>
void ReadUnlocked(Reader reader) {
  std::string error;
  Unlocked([&] {
    try {
      reader();
    } catch (const stlgeo::ReadError& e) {
      error = e.what();
    }
  });
  if (!error.empty()) RaiseOSError(error);
}

py::object Read(const py::object& path, bool mergePositions) {
  const std::string file = PathArgument(path);
  stlgeo::MeshData mesh;
  ReadUnlocked([&] {
    mesh = stlgeo::ReadMeshFile(file);
    if (mergePositions) MergePositions(mesh, file);
  });
  return MeshObject(std::move(mesh));
}

py::list ReadObjects(const py::object& path, bool mergePositions) {
  const std::string file = PathArgument(path);
  std::vector<stlgeo::MeshObject> objects;
  ReadUnlocked([&] {
    objects = stlgeo::ReadMeshObjects(file);
    if (mergePositions) {
      for (stlgeo::MeshObject& object : objects) MergePositions(object.mesh, file);
    }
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

// The address of the buffer that a call would hand to the library for this
// argument: equal to arr.ctypes.data when nothing was copied.
std::uintptr_t DataAddress(py::handle value, bool faces) {
  if (faces) return reinterpret_cast<std::uintptr_t>(FacesArgument(value, "faces").indices);
  return reinterpret_cast<std::uintptr_t>(SoupArgument(value, "triangles").xyz);
}

}  // namespace

PYBIND11_MODULE(stlgeoutils, m) {
  m.doc() = R"(Is a triangle mesh a single body?

A mesh is a single body when every triangle can be reached from the first one
by stepping across shared edges. Corners are one node when their coordinates
are equal after snapping (a coordinate of magnitude below 1e-9 becomes 0.0);
there is no other tolerance. Triangles that share only a corner are not
connected; an edge used by three or more triangles connects all of them.

Arrays: triangles are (T, 3, 3) or (T, 9) float64 (anything numpy turns into
numbers is converted); faces are (T, 3) integers that fit int32. C-contiguous
float64 and int32 arrays are used without a copy. Calls release the GIL.)";

  m.attr("__version__") = STLGEOUTILS_VERSION;
  m.attr("MAX_SOUP_TRIANGLES") = kMaxSoupTri3s;
  m.attr("MAX_INDEXED_TRIANGLES") = kMaxIndexedTri3s;

  m.def("is_single_body", &IsSingleBody, py::arg("triangles"),
        R"(True when the triangle soup is a single body.

triangles: (T, 3, 3) or (T, 9) coordinates, corner by corner, x y z each.
Corners join by position (after the snap of |x| < 1e-9 to 0.0), triangles by
shared edges. Raises ValueError for a wrong shape or dtype, no triangles, or
more than MAX_SOUP_TRIANGLES triangles.)");

  m.def("is_single_body_indexed", &IsSingleBodyIndexed, py::arg("faces"),
        R"(True when the indexed triangles are a single body.

faces: (T, 3) integers that fit int32. An index is only a key: equal values
are one node, any value (negative too) is allowed, and positions play no
part. Raises ValueError for a wrong shape or dtype, an index outside int32, no
triangles, or more than MAX_INDEXED_TRIANGLES triangles.)");

  m.def("write_report", &WriteReport, py::arg("triangles"), py::arg("path"),
        R"(Writes the triangles not reached from the first one to `path`.

The report is the library's ASCII STL solid "UnConnectedTri3s", one facet per
distinct unreached triangle. Returns their number: 0 for a single body.
Raises ValueError for bad triangles (as is_single_body) and OSError when the
report cannot be written.)");

  m.def("bodies", &Bodies, py::arg("triangles"), py::arg("faces") = py::none(),
        R"(The bodies of a mesh: (labels, table).

bodies(triangles) joins corners by position, as is_single_body does;
bodies(vertices, faces) joins them by index, as is_single_body_indexed does,
and takes positions from vertices (V, 3) for the figures only.

labels: int32 array of T entries, the index in `table` of each triangle's
body (a repeated triangle has its first occurrence's). table: one dict per
body, largest first (ties: the earlier first triangle), with the fields of
`stlgeoutils check --json --bodies`: triangles (distinct), first_triangle
(1-based index of its first triangle in the input), bbox
([[minx, miny, minz], [maxx, maxy, maxz]]), area, volume (None unless every
edge of the body has exactly two triangles), open_edges (one triangle) and
nonmanifold_edges (three or more).)");

  m.def("read", &Read, py::arg("path"), py::arg("merge_positions") = false,
        R"(Reads an STL, OBJ, OFF, PLY, 3MF, AMF or glTF file, told apart by content.

STL gives triangles, a (T, 3, 3) float64 array. OBJ, OFF and PLY give
(vertices, faces): (V, 3) float64 and (T, 3) int32, 0-based, polygons split
into fans; with merge_positions=True they give triangles too, so that
vertices at equal positions join. 3MF, AMF and glTF give all their objects
as one indexed mesh, each object's vertices after the last's (read_objects
gives them one by one, as the tool checks them). Raises OSError with the
reader's message when the file cannot be read or holds no triangle.)");

  m.def("read_objects", &ReadObjects, py::arg("path"), py::arg("merge_positions") = false,
        R"(Reads a file object by object, as the tool checks it.

A list of (label, mesh): for 3MF, AMF and glTF one entry per object with
triangles, in the file's order, labelled by its name (or, without one, its
id); for the other formats one entry labelled "". Each mesh is what read()
gives. Raises OSError as read() does.)");

  m.def("_data_address", &DataAddress, py::arg("array"), py::arg("faces") = false,
        "The address of the buffer a call would pass to the library for `array`.");
}
