/*
 * Cuts checked meshes into one STL file per body and names the files after their source. Split
 * drives it: for a source it runs CheckFile with mesh detail, walks the bodies of each result by
 * rank, builds a path with BodyFileName and the bytes with BodyStl, and hands both to
 * WriteWholeFile. The set of paths written so far is shared by all sources of a run. An error ends
 * the work on its source, and files already written for it stay.
 */
#include "stlgeoutils/Split.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "readers/MeshReader.h"
#include "stlgeoutils/CheckFile.h"
#include "stlgeoutils/Output.h"
#include "stlgeoutils/OutputFile.h"

namespace stlgeo {

namespace {

void PutFloat(std::string& out, double value) {
  const auto f = static_cast<float>(value);
  char bytes[4];
  std::memcpy(bytes, &f, 4);
  out.append(bytes, 4);  // the tool runs on little-endian hosts only
}

// Shifts put the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void PutU32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  out.append(bytes, 4);
}

// Cuts the directory and the last extension only: "a/part.v2.stl" gives "part.v2". A dot in first
// place is kept, so ".stl" stays ".stl" and the stem is not empty.
std::string Stem(const std::string& source) {
  if (source == "-") return "stdin";
  const std::size_t slash = source.find_last_of('/');
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

std::string BodyFileName(const std::string& dir, const std::string& source, std::size_t rank,
                         const std::string& object) {
  // The rank is padded to three digits and grows past them, so 7 gives "007" and 1000 gives
  // "1000". Even a 20-digit rank fits the 32 bytes with its ending zero.
  char number[32];
  std::snprintf(number, sizeof number, ".body-%03zu.stl", rank);
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  // Ids are unique within a file; bytes a file name should not hold become
  // '_' (a clash then is refused as written twice).
  std::string tag;
  for (const char c : object) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    tag += plain ? c : '_';
  }
  // With dir "out", source "in/part.3mf", rank 2 and object "a b", this gives
  // "out/part.object-a_b.body-002.stl".
  return path + Stem(source) + (object.empty() ? "" : ".object-" + tag) + number;
}

std::string BodyStl(const BodyMesh& body, std::size_t rank) {
  const std::uint32_t* begin = body.BodyBegin(rank);
  const std::uint32_t* end = body.BodyEnd(rank);
  std::string out(80, ' ');
  // A header that starts with "solid" would make some readers take the file
  // for ASCII.
  const char header[] = "binary STL, one body, written by stlgeoutils split";
  // Replaces as many spaces as the text has characters, without its ending zero, so the header
  // keeps the 80 bytes that the count must follow.
  out.replace(0, sizeof header - 1, header);
  PutU32(out, static_cast<std::uint32_t>(end - begin));
  // 84 is the header plus the count; 50 is twelve floats (normal and three corners) plus two
  // attribute bytes. A body of 12 triangles takes 684 bytes.
  out.reserve(84 + 50 * static_cast<std::size_t>(end - begin));
  for (const std::uint32_t* t = begin; t != end; ++t) {
    const std::array<double, 3> p[3] = {body.Position(body.VertexOf(*t, 0)), body.Position(body.VertexOf(*t, 1)),
                                        body.Position(body.VertexOf(*t, 2))};
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    // The normal is the cross product of two edges, taken in double before the corners are
    // narrowed. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so the corner order decides which
    // way it points.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has length 0 and gets a zero normal instead of a division by zero.
    for (double& c : n) c = length > 0 ? c / length : 0.0;
    for (const double c : n) PutFloat(out, c);
    for (const auto& corner : p) {
      for (const double c : corner) PutFloat(out, c);
    }
    out.append(2, '\0');
  }
  return out;
}

int Split(const SplitOptions& options) {
  OutputRules rules;
  rules.force = options.force;
  rules.inputs = options.files;
  std::set<std::string> written;
  int status = 0;
  // A directory that is already there is reused. Only the last part of the path is made, so a
  // missing parent ends the run here, before any source is read.
  if (mkdir(options.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "stlgeoutils: %s\n",
                 ErrorLine(ReadError(options.dir, std::string("cannot make the directory: ") + std::strerror(errno))).c_str());
    return 2;
  }
  for (const std::string& source : options.files) {
    try {
      CheckOptions check;
      check.mergePositions = options.mergePositions;
      // The loop below dereferences bodyMesh, so the check has to be asked for the mesh.
      check.detail = BodyDetail::Mesh;
      // Refuse before the mesh is read when the first name is taken (the
      // names of objects' bodies are known once the file is read).
      if (!NamesObjectFormat(source)) CheckOutputPath(BodyFileName(options.dir, source, 1), rules);
      for (const CheckResult& result : CheckFile(source, check)) {
        const BodyMesh& mesh = *result.bodyMesh;
        const std::string object = result.inObjects ? result.objectId : std::string();
        for (std::size_t rank = 1; rank <= mesh.Bodies(); ++rank) {
          const std::int64_t triangles = mesh.BodyEnd(rank) - mesh.BodyBegin(rank);
          // With sizes 900, 12 and 4 and a minimum of 10, ranks 1 and 2 are written and rank 3
          // ends the loop.
          if (triangles < options.minTriangles) break;  // ranked by size: the rest are smaller
          const std::string path = BodyFileName(options.dir, source, rank, object);
          // "a/part.stl" and "b/part.stl" lead to the same names. The second is refused even with
          // force, which would otherwise let it replace the first one's bodies.
          if (!written.insert(path).second) Fail(path, "cannot write: already written for another input");
          WriteWholeFile(path, BodyStl(mesh, rank), rules);
          std::string line;
          if (options.json) {
            std::string json = ResultJson(result);
            line = "{\"path\":" + JsonString(path) + ",\"source\":" + JsonString(source);
            // The object as the check's JSON names it.
            if (const std::size_t at = json.find(",\"object\":"); at != std::string::npos) {
              // The copied piece starts at its own comma and stops before the one ahead of
              // "format", so it joins the line as it is. This relies on ResultJson putting
              // "object" before "format".
              line += json.substr(at, json.find(",\"format\":") - at);
            }
            line += ",\"rank\":" + std::to_string(rank) + ",\"triangles\":" + std::to_string(triangles) + "}";
          } else {
            line = TextPath(path) + ": body " + std::to_string(rank) + " of " + ResultName(result) + ", " +
                   std::to_string(triangles) + (triangles == 1 ? " triangle" : " triangles");
          }
          std::printf("%s\n", line.c_str());
          std::fflush(stdout);
          // Leaves the loop over ranks alone, so a file of several objects still gives the largest
          // body of each.
          if (options.largest) break;
        }
      }
    } catch (const ReadError& e) {
      std::fprintf(stderr, "stlgeoutils: %s\n", ErrorLine(e).c_str());
      status = 2;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "stlgeoutils: %s\n", ErrorLine(ReadError(source, "out of memory")).c_str());
      status = 2;
    }
  }
  return status;
}

}  // namespace stlgeo
