// StlBinaryStream: which files it takes (those the format detection reads as
// binary STL, and only regular files of their exact size), the corners it
// gives, and a file that changes under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "MeshFixtures.h"
#include "readers/MeshData.h"
#include "readers/MeshReader.h"
#include "readers/StlBinaryStream.h"

namespace {

class StlBinaryStreamTest : public qstlgeo_test::ScratchDirTest {};

// Everything the stream gives, in pieces of `piece` corners.
std::vector<double> ReadAll(stlgeo::StlBinaryStream& stream, std::size_t piece) {
  std::vector<double> soup;
  std::vector<double> buffer(3 * piece);
  for (std::size_t got; (got = stream.Read(buffer.data(), piece)) != 0;) {
    soup.insert(soup.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(3 * got));
  }
  return soup;
}

TEST_F(StlBinaryStreamTest, GivesTheSoupOfTheWholeFileReader) {
  const std::string path = Path("grid.stl");
  qstlgeo_test::WriteFile(path, qstlgeo_test::BinaryStl(qstlgeo_test::GridMesh(30, 40)));
  const std::vector<double> whole = stlgeo::ReadMeshFile(path).soup;
  for (const std::size_t piece : {std::size_t{3}, std::size_t{6}, std::size_t{4096}}) {
    const auto stream = stlgeo::StlBinaryStream::Open(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Tri3Count(), whole.size() / 9);
    EXPECT_EQ(ReadAll(*stream, piece), whole) << "pieces of " << piece;
  }
}

TEST_F(StlBinaryStreamTest, LeavesOtherFilesToTheWholeFileReaders) {
  const std::string binary = qstlgeo_test::BinaryStl(qstlgeo_test::Cube());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"ascii.stl", qstlgeo_test::AsciiStl(qstlgeo_test::Cube())},
      {"short.stl", binary.substr(0, binary.size() - 1)},
      {"long.stl", binary + "x"},
      {"header.stl", binary.substr(0, 84)},
      {"tiny.stl", "solid"},
      {"ply.stl", "ply\n" + binary.substr(4)},
      {"bom-ply.stl", "\xEF\xBB\xBFply\n" + binary.substr(8)},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    qstlgeo_test::WriteFile(path, c.bytes);
    EXPECT_FALSE(stlgeo::StlBinaryStream::Open(path)) << c.name;
  }
  EXPECT_FALSE(stlgeo::StlBinaryStream::Open("-"));
  EXPECT_FALSE(stlgeo::StlBinaryStream::Open(Path("missing.stl")));
  EXPECT_FALSE(stlgeo::StlBinaryStream::Open(Path("")));
}

// The races of a file changed by another process, made deterministic: the
// size is taken, then the file shrinks or grows before it is read.
TEST_F(StlBinaryStreamTest, AFileThatChangesWhileItIsReadIsAnError) {
  const std::string path = Path("cube.stl");
  const std::string bytes = qstlgeo_test::BinaryStl(qstlgeo_test::Cube());
  for (const bool grow : {false, true}) {
    qstlgeo_test::WriteFile(path, bytes);
    const auto stream = stlgeo::StlBinaryStream::Open(path);
    ASSERT_TRUE(stream);
    qstlgeo_test::WriteFile(path, grow ? bytes + bytes : bytes.substr(0, 100));
    try {
      ReadAll(*stream, 6);
      ADD_FAILURE() << "read a file that " << (grow ? "grew" : "shrank");
    } catch (const stlgeo::ReadError& e) {
      EXPECT_EQ(std::string(e.what()),
                path + ": changed while being read: it had 684 bytes, then " + (grow ? "more" : "100"));
    }
  }
}

}  // namespace
