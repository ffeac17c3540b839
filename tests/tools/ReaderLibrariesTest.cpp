// The readers on a machine without libzip or expat, which are loaded only
// when a file needs them. This binary's copy of the loader is built to look
// for a libzip that does not exist and for expat in libz, which lacks its
// functions (tests/tools/CMakeLists.txt); everything else is the readers as
// the tool has them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MeshFiles.h"
#include "readers/MeshReader.h"

namespace {

// The message of the ReadError that reading the objects throws, or "".
std::string ErrorOf(const std::string& name, const std::string& bytes) {
  try {
    stlgeo::ReadMeshObjectsBytes(name, bytes.data(), bytes.size());
  } catch (const stlgeo::ReadError& e) {
    return e.what();
  }
  return "";
}

// The bytes of the good file of several objects named `name`.
std::string Good(const std::string& name) {
  for (const qstlgeo_test::MeshFile& file : qstlgeo_test::GoodObjectFiles()) {
    if (file.name == name) return file.bytes;
  }
  ADD_FAILURE() << "no good file " << name;
  return "";
}

const char* const kNoZip =
    ": cannot load libqstlgeo-absent.so.0 (3MF and zipped AMF files need it): cannot open shared object file: "
    "No such file or directory";
const char* const kNoExpat = ": cannot load libz.so.1 (3MF and AMF files need it): it has no XML_ErrorString";

TEST(ReadersWithoutTheirLibraries, AFileThatNeedsOneIsRefusedInOneLineNamingIt) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  } const cases[] = {
      {"parts.3mf", Good("parts.3mf"), std::string("parts.3mf") + kNoZip},
      {"parts-zip.amf", Good("parts-zip.amf"), std::string("parts-zip.amf") + kNoZip},
      {"parts.amf", Good("parts.amf"), std::string("parts.amf") + kNoExpat},
      // The library is looked for once; each later file still gets its own
      // message, under its own name.
      {"again.3mf", Good("parts.3mf"), std::string("again.3mf") + kNoZip},
      {"again.amf", Good("parts.amf"), std::string("again.amf") + kNoExpat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.name, c.bytes), c.error);
  }
}

TEST(ReadersWithoutTheirLibraries, TheOtherFormatsDoNotNeedThem) {
  std::vector<qstlgeo_test::MeshFile> files = qstlgeo_test::GoodMeshFiles();
  files.push_back({"parts.gltf", Good("parts.gltf")});
  files.push_back({"parts.glb", Good("parts.glb")});
  for (const qstlgeo_test::MeshFile& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(ErrorOf(file.name, file.bytes), "");
  }
}

}  // namespace
