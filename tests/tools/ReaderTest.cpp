// The mesh file readers on their tricky cases. Every read goes through a
// buffer that ends right before an inaccessible page, so a read past the
// data crashes the test instead of passing unnoticed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files.h"
#include "GuardedBuffer.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "Text.h"
#include "readers/FileBytes.h"
#include "readers/MeshReader.h"
#include "readers/TextCursor.h"

namespace {

using stlgeo::MeshData;
using stlgeo::MeshFormat;

// Copies the bytes into a guarded array of their exact size and reads from that, so the byte after
// the data is already out of bounds. The array is destroyed on return while the tests go on using
// the result, so MeshData must own its numbers and keep no pointer into the input.
MeshData Read(const std::string& name, const std::string& bytes) {
  const qstlgeo_test::GuardedArray<char> guarded(std::vector<char>(bytes.begin(), bytes.end()));
  return stlgeo::ReadMeshBytes(name, guarded.data(), guarded.size());
}

// The message of the ReadError that reading throws, or "" when it reads.
std::string ErrorOf(const std::string& name, const std::string& bytes) {
  // Only ReadError is caught. Any other exception leaves the helper and fails the calling test, so
  // a bad file has to be refused with the readers' own type. An empty result means that the read
  // succeeded.
  try {
    Read(name, bytes);
  } catch (const stlgeo::ReadError& e) {
    return e.what();
  }
  return "";
}

// Brings both shapes of MeshData to one list of nine doubles a triangle, so that results can be
// compared across formats. An indexed mesh is expanded through its indices; an unindexed one, such
// as a read STL, has that list in soup already.
std::vector<double> SoupOf(const MeshData& mesh) {
  return mesh.Indexed() ? stlgeo::SoupFromIndexed(mesh, "test") : mesh.soup;
}

// Drops the last `drop` bytes: 684 bytes cut by 50 leave 634. `drop` must not exceed the size, as
// the unsigned difference would wrap to a huge count and substr would return the whole string.
std::string Cut(const std::string& s, std::size_t drop) { return s.substr(0, s.size() - drop); }

using qstlgeo_test::Replace;

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // A pattern that does not occur throws, so a change in a fixture's text cannot leave a test
  // running on unaltered bytes. `from` must not be empty: it would be found at each position, and
  // the loop below would never end.
  if (s.find(from) == std::string::npos) throw std::invalid_argument(from);
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again. With an empty `to`, as when the type attributes are removed from a 3MF model,
  // it goes on at the place of the removal.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// One file for the readers: `name` is the file name they are given, `format` what they must
// report. The two disagree in some cases or the name has no extension, because the content has to
// decide the format.
struct FormatCase {
  const char* label;
  const char* name;
  std::string bytes;
  MeshFormat format;
};

// Every "\n" as `eol`: the text formats with old Mac line ends.
std::string WithLineEnds(std::string text, const std::string& eol) {
  std::string out;
  // Works byte by byte and replaces nothing but "\n", so the input must have plain "\n" ends: a
  // "\r\n" turned to "\r" this way would come out as two "\r".
  for (const char c : text) out += c == '\n' ? eol : std::string(1, c);
  return out;
}

// Writes one and the same cube, 8 vertices and 12 triangles, in each single-mesh format and in
// variants of layout, type and name. The tests below compare the results exactly, so an entry
// added here must keep the cube's triangles, their order and their corner order.
std::vector<FormatCase> CubeInEveryFormat() {
  using qstlgeo_test::PlyEncoding;
  const qstlgeo_test::Mesh cube = qstlgeo_test::Cube();
  const std::string ply = qstlgeo_test::Ply(cube, PlyEncoding::Ascii);
  // The expected format is that of the content even where the name says otherwise: ASCII STL named
  // .obj is still StlAscii, and OFF named .stl is still Off. The NUL padding is built with a
  // count, since a string literal would end at its first NUL.
  return {
      {"ASCII STL with CR only", "cube.stl", qstlgeo_test::AsciiStl(cube, "\r"), MeshFormat::StlAscii},
      {"ASCII STL padded with NULs", "cube.stl", qstlgeo_test::AsciiStl(cube) + std::string(2, '\0'),
       MeshFormat::StlAscii},
      {"ASCII STL with junk normals", "cube.stl",
       ReplaceAll(qstlgeo_test::AsciiStl(cube), "normal 0 0 1", "normal -1.#IND00 -1.#IND00 1.#QNAN0"),
       MeshFormat::StlAscii},
      {"OBJ with CR only", "cube.obj", qstlgeo_test::Obj(cube, "\r"), MeshFormat::Obj},
      {"OFF with CR only", "cube.off", WithLineEnds(qstlgeo_test::Off(cube), "\r"), MeshFormat::Off},
      {"OFF without the edge count", "cube.off", Replace(qstlgeo_test::Off(cube), "8 12 0", "8 12"),
       MeshFormat::Off},
      {"PLY ASCII with CR only", "cube.ply", WithLineEnds(ply, "\r"), MeshFormat::PlyAscii},
      {"PLY with a header line of its writer's own", "cube.ply",
       Replace(ply, "comment fixture\n", "Created by an old exporter\ncomment fixture\n"), MeshFormat::PlyAscii},
      {"binary STL", "cube.stl", qstlgeo_test::BinaryStl(cube), MeshFormat::StlBinary},
      {"binary STL whose header starts with solid", "cube.stl",
       qstlgeo_test::BinaryStl(cube, "solid cube, binary all the same"), MeshFormat::StlBinary},
      {"binary STL, no extension", "cube", qstlgeo_test::BinaryStl(cube), MeshFormat::StlBinary},
      {"ASCII STL", "cube.stl", qstlgeo_test::AsciiStl(cube), MeshFormat::StlAscii},
      {"ASCII STL with CRLF", "cube.stl", qstlgeo_test::AsciiStl(cube, "\r\n"), MeshFormat::StlAscii},
      {"ASCII STL named .obj", "cube.obj", qstlgeo_test::AsciiStl(cube), MeshFormat::StlAscii},
      {"OBJ", "cube.obj", qstlgeo_test::Obj(cube), MeshFormat::Obj},
      {"OBJ with CRLF, no extension", "cube", qstlgeo_test::Obj(cube, "\r\n"), MeshFormat::Obj},
      {"OFF", "cube.off", qstlgeo_test::Off(cube), MeshFormat::Off},
      {"OFF named .stl", "cube.stl", qstlgeo_test::Off(cube), MeshFormat::Off},
      {"PLY ASCII", "cube.ply", qstlgeo_test::Ply(cube, PlyEncoding::Ascii), MeshFormat::PlyAscii},
      {"PLY little-endian", "cube.ply", qstlgeo_test::Ply(cube, PlyEncoding::Little),
       MeshFormat::PlyBinaryLittle},
      {"PLY big-endian", "cube.ply", qstlgeo_test::Ply(cube, PlyEncoding::Big), MeshFormat::PlyBinaryBig},
      {"PLY big-endian, double, uint count, ushort indices", "cube.ply",
       qstlgeo_test::Ply(cube, PlyEncoding::Big, "double", "uint", "ushort"), MeshFormat::PlyBinaryBig},
      {"PLY little-endian, char count, uchar indices", "cube",
       qstlgeo_test::Ply(cube, PlyEncoding::Little, "double", "char", "uchar"),
       MeshFormat::PlyBinaryLittle},
  };
}

TEST(Readers, EveryFormatGivesTheSameTriangles) {
  // The expected triangles come straight from the fixture mesh and pass through no reader, so an
  // error shared by all the readers would still show.
  const std::vector<double> expected = qstlgeo_test::ToSoup(qstlgeo_test::Cube());
  for (const FormatCase& c : CubeInEveryFormat()) {
    SCOPED_TRACE(c.label);
    const MeshData mesh = Read(c.name, c.bytes);
    EXPECT_EQ(mesh.format, c.format);
    EXPECT_EQ(mesh.Tri3Count(), 12u);
    // Equality is exact, with no tolerance, and covers the order of triangles and corners. It can
    // hold for the float32 formats only while the cube's coordinates are numbers that float32
    // represents exactly.
    EXPECT_EQ(SoupOf(mesh), expected);
  }
}

// Every cut of a valid file is read or refused with a ReadError, never read
// past its end (the guard page) and never anything else.
TEST(Readers, FilesThatEndEarlyAreRefusedOrReadWithinTheirBytes) {
  for (const FormatCase& c : CubeInEveryFormat()) {
    SCOPED_TRACE(c.label);
    std::size_t refused = 0;
    // Starts at one byte, as the empty file has its own message and case (e.stl in BadFiles), and
    // stops one short of the whole file, which the test above reads.
    for (std::size_t n = 1; n < c.bytes.size(); ++n) {
      try {
        const MeshData mesh = Read(c.name, c.bytes.substr(0, n));
        // A text file cut between two faces, or inside the last number, can still be a valid
        // smaller file, so a cut may be read. It may then give fewer triangles than the cube's 12,
        // but not more.
        EXPECT_LE(mesh.Tri3Count(), 12u) << "cut at " << n;
      } catch (const stlgeo::ReadError&) {
        ++refused;
      }
    }
    // Binary layouts are refused at every cut.
    if (c.format == MeshFormat::StlBinary || c.format == MeshFormat::PlyBinaryBig ||
        c.format == MeshFormat::PlyBinaryLittle) {
      // The binary files declare their counts up front, so each shorter length contradicts the
      // header. The binary STL cube has 84 + 12 * 50 = 684 bytes, which makes 683 cuts and 683
      // refusals. Text formats are left out because some of their cuts are read.
      EXPECT_EQ(refused, c.bytes.size() - 1);
    }
  }
}

TEST(Readers, BinaryStlWidensFloat32Exactly) {
  qstlgeo_test::Mesh m = qstlgeo_test::LooseTriangle(0.1);
  // The third corner gets a tiny, a negative and a huge value, none of which float32 holds
  // exactly. With nine numbers a triangle and three a corner, they come back as soup[6], soup[7]
  // and soup[8].
  m.vertices[2] = {1e-7, -3.3, 1e30};
  const MeshData mesh = Read("t.stl", qstlgeo_test::BinaryStl(m));
  ASSERT_EQ(mesh.soup.size(), 9u);
  EXPECT_EQ(mesh.soup[0], static_cast<double>(0.1f));
  // The float nearest 0.1 widens to about 0.10000000149. A reader that tidied it back to the
  // double 0.1 would move the vertex away from what the file holds, and this line would catch it.
  EXPECT_NE(mesh.soup[0], 0.1);
  EXPECT_EQ(mesh.soup[6], static_cast<double>(1e-7f));
  EXPECT_EQ(mesh.soup[7], static_cast<double>(-3.3f));
  EXPECT_EQ(mesh.soup[8], static_cast<double>(1e30f));
}

TEST(Readers, AsciiStlTakesAnyLayoutAndSeveralSolids) {
  // Packs the liberties writers take into one text: a UTF-8 byte order mark, a solid without a
  // name, upper-case keywords, CRLF and tabs, a leading plus, normals that are not numbers, and a
  // second solid whose whole facet stands on one line.
  const std::string text =
      "\xEF\xBB\xBFsolid\r\n"
      "FACET NORMAL 0 0 1\r\n OUTER LOOP\r\n"
      "\tvertex +1.5E+00 -0 1e-3\r\n\tvertex 2 0 0\r\n\tvertex 0 2 0\r\n"
      " ENDLOOP ENDFACET\r\nendsolid\r\n"
      "solid second\n facet normal nan nan nan outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
      "endloop endfacet endsolid second";
  const MeshData mesh = Read("a.stl", text);
  EXPECT_EQ(mesh.format, MeshFormat::StlAscii);
  // Both solids end up in one soup: two triangles of nine numbers each.
  ASSERT_EQ(mesh.soup.size(), 18u);
  EXPECT_EQ(mesh.soup[0], 1.5);
  EXPECT_EQ(mesh.soup[2], 1e-3);
  // The second triangle starts at 9 and its third corner at 15, so 16 is the y of "vertex 0 1 0".
  // A solid that was lost or shifted would not have its 1 there.
  EXPECT_EQ(mesh.soup[16], 1.0);
}

// Below the smallest double a number is as good as zero, and the mesh
// snaps such values to zero anyway; above the largest it is an error.
TEST(Readers, NumbersTooSmallForADoubleReadAsZero) {
  // The cases cover underflow through the exponent alone, with a sign, with leading zeros and with
  // several digits before the exponent. The last one, 4.9e-324, is the smallest positive double
  // and must survive: only what lies below it goes to zero.
  const struct {
    const char* token;
    double value;
  } cases[] = {{"1e-400", 0.0},      {"-1e-400", -0.0},  {"+2.5E-999", 0.0},
               {"0.0001e-320", 0.0}, {"123e-500", 0.0},  {"4.9e-324", 4.9e-324}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // The token is the x of the first vertex, so it comes back as positions[0]. The other two
    // vertices and the face make the file a valid mesh, as one without triangles is refused.
    const MeshData mesh = Read("tiny.obj", std::string("v ") + c.token + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(mesh.positions.size(), 9u);
    EXPECT_EQ(mesh.positions[0], c.value);
    // 0.0 == -0.0 holds, so the comparison above cannot see a lost sign. The sign bit is compared
    // on its own.
    EXPECT_EQ(std::signbit(mesh.positions[0]), std::signbit(c.value));
  }
}

// Makes doubles comparable where == fails: a NaN is unequal even to itself, and the two zeros are
// equal. memcpy reads the representation without the undefined behaviour of a pointer cast.
std::uint64_t BitsOf(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// What a number token reads as, bit for bit (the mesh tells NaNs apart by
// their bits, and zeros by their sign), and what it is refused as.
TEST(Readers, NumberTokensAreTakenWholeOrRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Two pairs pin down the rounding. 2.4703282292062328e-324 lies just above half the smallest
  // double and rounds up to it, while ...327e-324 lies just below and gives 0. The exact halfway
  // point above 0.3 goes to the neighbour with the even last bit, 0.30000000000000004; one digit
  // less at the end and it stays 0.3.
  const struct {
    const char* token;
    bool ok;
    double value;
  } cases[] = {
      {"0", true, 0.0}, {"-0", true, -0.0}, {"+0", true, 0.0}, {"+1.5E+00", true, 1.5}, {".5", true, 0.5},
      {"5.", true, 5.0}, {"-.5e3", true, -500.0}, {"00000000000000000000000001", true, 1.0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308}, {"4.9e-324", true, 4.9e-324},
      {"2.4703282292062328e-324", true, 4.9e-324}, {"2.4703282292062327e-324", true, 0.0},
      {"-1e-400", true, -0.0}, {"0e999999999999", true, 0.0}, {"1e-99999999999999", true, 0.0},
      // Halfway between two doubles, and just below: more digits than any fast path takes.
      {"0.3000000000000000166533453693773481063544750213623046875", true, 0.30000000000000004},
      {"0.3000000000000000166533453693773481063544750213623046874", true, 0.3}, {"inf", true, inf}, {"-Infinity", true, -inf},
      {"+INF", true, inf}, {"nan", true, nan}, {"-NaN", true, -nan}, {"nan(123)", true, nan},
      {"+nan(ind)", true, nan},
      // Too large: an error, never an infinity.
      {"1e400", false, 0}, {"-1.7976931348623159e308", false, 0}, {"1e99999999999999", false, 0},
      // Not numbers of ours: C's hex floats, Fortran's exponent, a comma, signs twice, half tokens.
      {"0x1p3", false, 0}, {"0X10", false, 0}, {"1d5", false, 0}, {"1,5", false, 0}, {"+-1", false, 0},
      {"-+1", false, 0}, {"++1", false, 0}, {"--1", false, 0}, {"+", false, 0}, {"-", false, 0},
      {".", false, 0}, {"1e", false, 0}, {"1e+", false, 0}, {"1.2.3", false, 0}, {"e5", false, 0},
      {"infinit", false, 0}, {"infinityx", false, 0}, {"nan(", false, 0}, {"nan(-)", false, 0},
      {" 1", false, 0}, {"1 ", false, 0}, {"1f", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // A start value that no token stands for: a parser that returned true without storing its
    // result would fail the bit comparison below.
    double value = 12345.0;
    ASSERT_EQ(stlgeo::ParseDouble(c.token, value), c.ok);
    if (c.ok) {
      // Checked only for accepted tokens. What a refusal leaves in `value` is not part of the
      // contract tested here.
      EXPECT_EQ(BitsOf(value), BitsOf(c.value));
    }
  }
}

#if defined(__cpp_lib_to_chars) && defined(__GLIBCXX__)
// Where the C++ library parses doubles itself, the readers' parser gives its
// values and its refusals on random tokens: made of the characters numbers
// are written with, digit runs with points and exponents, and every double
// printed as a file writer prints it. Out of range it stands with strtod: a
// number below the smallest double is a zero of its sign, one above the
// largest an error.
TEST(Readers, NumbersReadAsTheCxxLibraryReadsThem) {
  // The seed is fixed, and the numbers are taken with % and not through a distribution. The
  // standard fixes this generator's sequence but not that of the distributions, so a failing token
  // comes back on the next run.
  std::mt19937_64 random(24);
  int differences = 0;
  // Works out the library's verdict and value for a token, then the parser's, and counts a
  // difference when the verdicts disagree or when both accept but the bits differ.
  const auto check = [&](const std::string& token) {
    double expected = 0.0;
    std::string_view rest(token);
    // from_chars takes no leading plus, the readers do, so one is dropped before the library sees
    // the token. It stays when another sign follows or nothing does: "+-1" and "+" must remain
    // refusals, and stripping the first would turn it into a valid -1.
    if (rest.size() > 1 && rest[0] == '+' && rest[1] != '-' && rest[1] != '+') rest.remove_prefix(1);
    const std::from_chars_result r = std::from_chars(rest.data(), rest.data() + rest.size(), expected);
    // from_chars stops quietly at the first character it cannot use, so "1.5x" would count as 1.5.
    // A token is accepted only when the library has consumed it to the end.
    bool ok = !rest.empty() && r.ptr == rest.data() + rest.size() && r.ec == std::errc();
    if (!rest.empty() && r.ptr == rest.data() + rest.size() && r.ec == std::errc::result_out_of_range) {
      // from_chars reports the same error for both ends of the range and stores no value. strtod
      // tells them apart: 1e-400 gives a zero and is accepted, 1e400 gives an infinity and is
      // refused. The comparison with 0.0 also holds for -0.0, whose sign the bit check then
      // covers. The copy into a string supplies the terminating NUL strtod needs.
      expected = std::strtod(std::string(rest).c_str(), nullptr);
      ok = expected == 0.0;
    }
    double value = 12345.0;
    const bool got = stlgeo::ParseDouble(token, value);
    // The increment stands behind the &&, so it runs for mismatches only. The first ten are
    // printed, the rest only counted: a broken parser would otherwise flood the log with up to
    // hundreds of thousands of lines.
    if ((got != ok || (ok && BitsOf(value) != BitsOf(expected))) && ++differences <= 10) {
      ADD_FAILURE() << "'" << token << "': " << got << " " << value << ", the C++ library: " << ok << " " << expected;
    }
  };
  // Besides digits, points, exponents and signs these are the letters of inf, infinity and nan in
  // both cases, the parentheses of nan(...) and the x of hex numbers. Most mixes are no numbers,
  // so this round tests mainly refusals.
  const char alphabet[] = "0123456789.eE+-iInNfFaAtTyY()x";
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    // One to ten characters. The size less one keeps the array's terminating NUL out of the draw.
    for (std::uint64_t n = 1 + random() % 10; n > 0; --n) token += alphabet[random() % (sizeof alphabet - 1)];
    check(token);
  }
  for (int i = 0; i < 100000; ++i) {
    std::string token = random() % 3 == 0 ? "-" : "";
    // Up to 25 digits, more than the 17 that a double needs, so correct rounding of long inputs is
    // tested as well.
    for (std::uint64_t n = 1 + random() % 25; n > 0; --n) token += static_cast<char>('0' + random() % 10);
    // The point may land anywhere, also at the very end or in front of the minus sign. "12." is a
    // number and ".-12" is not, and both sides must agree on either.
    if (random() % 2) token.insert(random() % (token.size() + 1), ".");
    // Exponents run from -700 to 699, past both ends of the double range. The cast to a signed
    // type comes before the subtraction; in unsigned arithmetic a draw below 700 would wrap
    // around.
    if (random() % 2) token += "e" + std::to_string(static_cast<std::int64_t>(random() % 1400) - 700);
    check(token);
  }
  char printed[400];  // %f of the largest doubles: 309 digits
  for (int i = 0; i < 50000; ++i) {
    // Random bits rather than random values: this spreads the doubles over all exponents and also
    // yields denormals, infinities and NaNs, which printf writes as words the parser has to take.
    const std::uint64_t bits = random();
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    // %.17g has enough digits to give each double back exactly, %.6e rounds it as many exporters
    // do, and %f writes hundreds of digits for large values and a plain zero for tiny ones.
    for (const char* format : {"%.17g", "%.6e", "%f"}) {
      std::snprintf(printed, sizeof printed, format, d);
      check(printed);
    }
    // Nine significant digits are what it takes to tell float32 values apart, so this is the text
    // a careful writer of float data produces.
    std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(static_cast<float>(d)));
    check(printed);
  }
  // The counter also holds the mismatches past the ten that were printed, so this is the line that
  // gives the full number.
  EXPECT_EQ(differences, 0);
}
#endif

// Padding after a short ASCII STL must not make it look binary.
TEST(Readers, AShortAsciiStlPaddedWithNulsIsText) {
  // The two NULs have to be harmless in two ways: they must not make the file pass for binary, and
  // they must not be read as a token after "endsolid".
  const MeshData mesh = Read("pad.stl", qstlgeo_test::AsciiStl(qstlgeo_test::LooseTriangle()) + std::string(2, '\0'));
  EXPECT_EQ(mesh.format, MeshFormat::StlAscii);
  EXPECT_EQ(mesh.Tri3Count(), 1u);
}

TEST(Readers, ObjCornerFormsNegativeIndicesAndFans) {
  const std::string text =
      "mtllib x.mtl\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0 1.0\n"  // a w that is not ours
      "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
      "g side\nusemtl red\ns off\n"
      "f 1/1/1 2/2/1 3/3/1\n"
      "f -4//-1 -2//-1 -1//-1   # relative, comment after the data\n"
      "f 1/1 2/2 3/3 4/1\n"  // a quad: two triangles
      "f 4/ 3/ -3/\n"        // an empty texture index, as some exporters write it
      "l 1 2\n";
  const MeshData mesh = Read("m.obj", text);
  EXPECT_EQ(mesh.format, MeshFormat::Obj);
  // Traced by face: the plain triangle gives 0 1 2. With four vertices defined, -4 -2 -1 means 0 2
  // 3. The quad is split from its first corner into 0 1 2 and 0 2 3. "4/ 3/ -3/" gives 3 2 1. The
  // line element adds nothing.
  EXPECT_EQ(mesh.indices, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 3, 2, 1}));
  // Four vertices of three numbers: the fourth value on the last "v" line is dropped, and the "vt"
  // and "vn" lines do not count as positions.
  EXPECT_EQ(mesh.positions.size(), 12u);
}

TEST(Readers, PlySkipsPropertiesAndElementsItDoesNotUse) {
  // The header puts something to skip around whatever is needed: the coordinates come as z, x, y
  // with a list between x and y, an edge element stands between vertices and faces, and an int
  // comes before the index list. An error in one skipped size shifts all that follows.
  std::string ply =
      "ply\r\nformat binary_big_endian 1.0\r\n"
      "element vertex 3\r\nproperty uchar red\r\nproperty double z\r\nproperty double x\r\n"
      "property list uchar float extras\r\nproperty double y\r\n"
      "element edge 1\r\nproperty int a\r\nproperty int b\r\n"
      "element face 1\r\nproperty int flags\r\nproperty list ushort uint vertex_indices\r\n"
      "end_header\r\n";
  const auto put = [&](const void* p, std::size_t n) {
    // Appends the bytes of a value last to first, which turns the little-endian value of the host
    // into the big-endian one the header announces. On a big-endian host the order would come out
    // wrong.
    for (std::size_t i = 0; i < n; ++i) ply += static_cast<const char*>(p)[n - 1 - i];
  };
  for (int v = 0; v < 3; ++v) {
    const std::uint8_t red = 7;
    const double z = -v, x = v, y = 2 * v;
    const std::uint8_t extras = 2;
    const float extra = 9;
    // Has to follow the header's property order and sizes: one byte, two doubles, the list's count
    // with its two floats, one double. That makes 34 bytes a vertex.
    put(&red, 1), put(&z, 8), put(&x, 8), put(&extras, 1), put(&extra, 4), put(&extra, 4), put(&y, 8);
  }
  const std::int32_t edge[2] = {0, 1};
  put(&edge[0], 4), put(&edge[1], 4);
  const std::int32_t flags = -1;
  const std::uint16_t n = 3;
  const std::uint32_t corners[3] = {2, 1, 0};
  // The int before the list is all 0xFF bytes. A reader that did not skip it would take its first
  // two bytes for the ushort count of the list and find 65535 corners.
  put(&flags, 4), put(&n, 2), put(&corners[0], 4), put(&corners[1], 4), put(&corners[2], 4);
  const MeshData mesh = Read("p.ply", ply);
  EXPECT_EQ(mesh.format, MeshFormat::PlyBinaryBig);
  EXPECT_EQ(mesh.indices, (std::vector<std::int32_t>{2, 1, 0}));
  // Positions come back as x, y, z whatever the order in the file: vertex 1 was written with z =
  // -1, x = 1, y = 2 and reads as 1, 2, -1.
  EXPECT_EQ(mesh.positions, (std::vector<double>{0, 0, 0, 1, 2, -1, 2, 4, -2}));
}

TEST(Readers, OffVariantsAndPolygons) {
  // A comment stands before the keyword, the keyword and the counts share a line, each vertex has
  // four colour numbers behind its coordinates, and the face has three behind its indices. The
  // face's leading 4 says where its indices end, so its colours are not taken for corners.
  const MeshData mesh = Read("q.off",
                             "# leading comment\nCOFF 4 1 0\n"
                             "0 0 0 255 0 0 255\n1 0 0 255 0 0 255\n1 1 0 0 0 0 0\n0 1 0 1 1 1 1\n"
                             "4 0 1 2 3 255 255 255\n");
  EXPECT_EQ(mesh.format, MeshFormat::Off);
  EXPECT_EQ(mesh.indices, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}));
}

// A file and the message it must be refused with. The bytes are a std::string because many cases
// contain NULs. The message must not be empty, as the tests look at its last character.
struct BadCase {
  const char* name;
  std::string bytes;
  const char* message;  // the whole message, or its start when it ends in '*'
};


// ASCII text as UTF-16 (or, `wide`, UTF-32) code units, without a byte
// order mark.
std::string Utf16(const std::string& text, bool big, bool wide) {
  const std::size_t width = wide ? 4 : 2;
  std::string out;
  for (const char c : text) {
    std::string unit(width, '\0');
    // The character goes into the low byte of its unit, which stands first in little-endian and
    // last in big-endian text, and the other bytes stay zero. "v" becomes 76 00 or 00 76, and with
    // `wide` in little-endian 76 00 00 00.
    unit[big ? width - 1 : 0] = c;
    out += unit;
  }
  return out;
}

// Most cases change one thing in a valid file, so that the one expected message can have only that
// cause. The line numbers in the messages rest on the fixtures' layout: an extra line in a
// writer's header shifts them.
std::vector<BadCase> BadFiles() {
  using qstlgeo_test::PlyEncoding;
  const qstlgeo_test::Mesh cube = qstlgeo_test::Cube();
  const std::string binary = qstlgeo_test::BinaryStl(cube);
  const std::string ascii = qstlgeo_test::AsciiStl(cube);
  const std::string obj = qstlgeo_test::Obj(cube);
  const std::string off = qstlgeo_test::Off(cube);
  const std::string plyHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string plyVertices = "0 0 0\n1 0 0\n0 1 0\n";
  // Some numbers are derived. 715827882 is the largest face count whose three corners each still
  // number below 2^31. In list.ply the count byte 3 becomes 0xC8, 200 corners that the file does
  // not have. In binone.ply the count drops to 1 and two of the 4-byte indices go with it, so the
  // sizes still fit and only the face is wrong. Patterns with NULs carry an explicit length, or
  // they would end at the first one.
  return {
      {"e.stl", "", "e.stl: empty file"},
      {"short.stl", "not much", "short.stl: too short for a binary STL: 8 bytes, the header and "
                                "triangle count take 84"},
      {"cut.stl", Cut(binary, 50),
       "cut.stl: truncated binary STL: the header says 12 triangles (684 bytes), the file has "
       "634 bytes"},
      {"long.stl", binary + "xx",
       "long.stl: binary STL: the header says 12 triangles (684 bytes), the file has 686 bytes"},
      {"solid.stl", "solid x" + Cut(binary, 10).substr(7), "solid.stl: truncated binary STL*"},
      {"zero.stl", qstlgeo_test::BinaryStl({}), "zero.stl: no triangles"},
      {"num.stl", Replace(ascii, "vertex 1 1 0", "vertex 1 1,5 0"), "num.stl: line 5: bad number '1,5'"},
      {"kw.stl", Replace(ascii, "outer loop", "outer lop"), "kw.stl: line 3: expected 'loop', found 'lop'"},
      {"crlf.stl", Replace(qstlgeo_test::AsciiStl(cube, "\r\n"), "endloop", "endlop"),
       "crlf.stl: line 7: expected 'endloop', found 'endlop'"},
      {"end.stl", ascii.substr(0, ascii.find("vertex 1 1 0")),
       "end.stl: line 5: file ends early: expected 'vertex'"},
      {"endsolid.stl", ascii.substr(0, ascii.find("endsolid")), "endsolid.stl: line 86: file ends before 'endsolid'"},
      {"empty.stl", "solid nothing\nendsolid nothing\n", "empty.stl: no triangles"},
      {"range.obj", obj + "f 1 2 9\n", "range.obj: line 23: vertex index 9 in '9' is out of range (8 defined so far)"},
      {"zero.obj", obj + "f 0 1 2\n", "zero.obj: line 23: vertex index 0 in '0' is out of range*"},
      {"rel.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\n", "rel.obj: line 3: vertex index -3 in '-3' is out of range (2 defined so far)"},
      {"forward.obj", "v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n", "forward.obj: line 2: vertex index 2*"},
      {"vt.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
       "vt.obj: line 5: texture coordinate index 2 in '2/2' is out of range (1 defined so far)"},
      {"corner.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", "corner.obj: line 4: bad face corner '1/1/1/1'"},
      {"slash.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1// 2 3\n", "slash.obj: line 4: bad face corner '1//'"},
      {"two.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", "two.obj: line 3: face has 2 vertices, at least 3 are needed"},
      {"v.obj", "v 0 0\n", "v.obj: line 1: vertex has fewer than 3 coordinates"},
      {"none.obj", "v 0 0 0\n", "none.obj: no triangles"},
      {"range.off", Replace(off, "3 0 2 1", "3 0 2 8"), "range.off: line 12: vertex index 8 is out of range (8 vertices)"},
      {"count.off", Replace(off, "8 12 0", "8 x 0"), "count.off: line 3: bad count 'x' in the header"},
      {"big.off", Replace(off, "8 12 0", "8 1200 0"), "big.off: line 3: the header declares 8 vertices and 1200 faces*"},
      {"4d.off", "4OFF\n", "4d.off: line 1: '4OFF': only 3-dimensional OFF files are supported"},
      {"short.off", "OFF 3 1 0\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
                    "0.000000 1.000000 0.000000\n",
       "short.off: line 4: file ends early: 0 of 1 faces read"},
      {"face.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3   0    1\n", "face.off: line 5: face has fewer than the 3 indices it declares"},
      {"range.ply", plyHeader + plyVertices + "3 0 1 3\n", "range.ply: line 13: face 0: vertex index 3 is out of range (3 vertices)"},
      {"neg.ply", plyHeader + plyVertices + "3 0 1 -1\n", "neg.ply: line 13: face 0: vertex index -1*"},
      {"binrange.ply", Replace(qstlgeo_test::Ply(cube, PlyEncoding::Little, "float", "uchar", "uchar"),
                               std::string("\x03\x00\x02\x01", 4), std::string("\x03\x00\x02\x08", 4)),
       "binrange.ply: face 0: vertex index 8 is out of range (8 vertices)"},
      {"format.ply", Replace(plyHeader, "ascii", "binary_middle_endian"), "format.ply: line 2: unknown format 'binary_middle_endian'"},
      {"header.ply", "ply\nformat ascii 1.0\nelement vertex 3\n", "header.ply: line 3: file ends in the header (no 'end_header')"},
      {"prop.ply", "ply\nformat ascii 1.0\nproperty float x\n", "prop.ply: line 3: 'property' before any 'element'"},
      {"type.ply", Replace(plyHeader, "float y", "real y"), "type.ply: line 5: unknown type 'real'"},
      {"float.ply", Replace(plyHeader, "uchar int", "uchar float") + plyVertices + "3 0 1 2\n",
       "float.ply: line 9: face indices must have an integer type"},
      {"noface.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                     "property float z\nend_header\n0 0 0\n",
       "noface.ply: line 7: no 'face' element"},
      {"nox.ply", Replace(plyHeader, "float x", "float w") + plyVertices + "3 0 1 2\n",
       "nox.ply: line 9: the 'vertex' element lacks one of the properties x, y, z"},
      {"declared.ply", plyHeader + "0 0 0\n", "declared.ply: the header declares more data than the file holds*"},
      {"many.ply", Replace(plyHeader, "face 1", "face 900000000"), "many.ply: line 9: 900000000 faces are more than the library can take (715827882)"},
      {"early.ply", plyHeader + "0.0000 0.0000 0.0000\n1.0000 0.0000 0.0000\n",
       "early.ply: file ends early: in vertex 2 of 3"},
      {"list.ply", Replace(qstlgeo_test::Ply(qstlgeo_test::LooseTriangle(), PlyEncoding::Little),
                           std::string("\x03\x00\x00\x00\x00\x01", 6), std::string("\xC8\x00\x00\x00\x00\x01", 6)),
       "list.ply: file ends early: in face 0 of 1"},
      {"huge.obj", "v 1e400 0 0\n", "huge.obj: line 1: bad number '1e400'"},
      {"two.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n", "two.off: line 5: face has 2 vertices, at least 3 are needed"},
      {"none.off", "OFF 3 1\n0 0 0\n1 0 0\n0 1 0\n0\n", "none.off: line 5: face has 0 vertices, at least 3 are needed"},
      {"two.ply", plyHeader + plyVertices + "2 0 1\n", "two.ply: line 13: face 0: face has 2 vertices, at least 3 are needed"},
      {"binone.ply", Replace(qstlgeo_test::Ply(qstlgeo_test::LooseTriangle(), PlyEncoding::Little),
                             std::string("\x03\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 13),
                             std::string("\x01\x00\x00\x00\x00", 5)),
       "binone.ply: face 0: face has 1 vertices, at least 3 are needed"},
      {"le16.obj", Utf16("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, false),
       "le16.obj: text in UTF-16 (little-endian): this tool reads ASCII or UTF-8 text"},
      {"be16.obj", Utf16("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, false),
       "be16.obj: text in UTF-16 (big-endian): this tool reads ASCII or UTF-8 text"},
      {"bom16.stl", "\xFF\xFE" + Utf16("solid x\n", false, false),
       "bom16.stl: text in UTF-16 (little-endian): this tool reads ASCII or UTF-8 text"},
      {"le32.off", Utf16(qstlgeo_test::Off(cube), false, true),
       "le32.off: text in UTF-32 (little-endian): this tool reads ASCII or UTF-8 text"},
      {"bom32.ply", std::string("\0\0\xFE\xFF", 4) + Utf16("ply\nformat ascii 1.0\n", true, true),
       "bom32.ply: text in UTF-32 (big-endian): this tool reads ASCII or UTF-8 text"},
      {"picture.png", "\x89PNG\r\n\x1a\n and then some", "picture.png: not a mesh file this tool reads (STL, OBJ, OFF, PLY, 3MF, AMF or glTF)"},
  };
}

TEST(Readers, BadFilesGiveOneClearMessage) {
  for (const BadCase& c : BadFiles()) {
    SCOPED_TRACE(c.name);
    // A file that is read after all gives "", which matches none of the expected texts and so
    // fails the case.
    const std::string message = ErrorOf(c.name, c.bytes);
    const std::string expected = c.message;
    if (expected.back() == '*') {
      // The star marks a prefix: both sides are cut to the length before it. A message shorter
      // than the prefix stays as it is and does not match.
      EXPECT_EQ(message.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    } else {
      EXPECT_EQ(message, expected);
    }
  }
}

TEST(Readers, MergedSoupUsesPositions) {
  qstlgeo_test::Mesh m = qstlgeo_test::LooseTriangle(0);
  // Adds a fourth vertex and a second triangle that shares the edge between vertices 1 and 2. Four
  // stored vertices must expand to six corners, 18 numbers, with the shared ones repeated.
  m.vertices.push_back({1, 1, 0});
  m.faces.push_back({1, 3, 2});
  const MeshData mesh = Read("two.off", qstlgeo_test::Off(m));
  EXPECT_EQ(stlgeo::SoupFromIndexed(mesh, "two.off"), qstlgeo_test::ToSoup(m));
}

// Reading whole files into the tool's own memory.
class FileBytesTest : public qstlgeo_test::ScratchDirTest {};

// Takes only the step of loading the bytes, without any look at the format, so the messages it
// returns are those of FileBytes itself.
std::string ErrorOfReading(const std::string& path) {
  try {
    stlgeo::FileBytes bytes(path);
  } catch (const stlgeo::ReadError& e) {
    return e.what();
  }
  return "";
}

// The race of a file cut short by another process, made deterministic: the
// size is taken, then the file shrinks before it is read. A mapping of the
// old size would fault on the lost pages; a read sees the end and says so.
TEST_F(FileBytesTest, AFileThatShrinksAfterItsSizeWasTakenIsAnError) {
  const std::string path = Path("cube.stl");
  const std::string bytes = qstlgeo_test::BinaryStl(qstlgeo_test::Cube());
  qstlgeo_test::WriteFile(path, bytes);
  // The descriptor is opened and the size taken before the file is truncated, the order in which a
  // real race would hit. The size handed to FileBytes below is then the stale 684 bytes, while the
  // descriptor finds 100.
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  try {
    stlgeo::FileBytes read(fd, path, static_cast<std::uint64_t>(info.st_size));
    // Reached only if no exception came: a short result passed off as the whole file is the
    // failure this test looks for.
    ADD_FAILURE() << "read " << read.Size() << " bytes of a file that shrank";
  } catch (const stlgeo::ReadError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": changed while being read: it had 684 bytes, then 100");
  }
  close(fd);
}

TEST_F(FileBytesTest, ReadsTheWholeFileAndAFileThatGrew) {
  const std::string path = Path("cube.stl");
  const std::string bytes = qstlgeo_test::BinaryStl(qstlgeo_test::Cube());
  qstlgeo_test::WriteFile(path, bytes);
  const stlgeo::FileBytes whole(path);
  EXPECT_EQ(std::string(whole.Data(), whole.Size()), bytes);
  // Grown after its size was taken: read to the new end.
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Doubles the file behind the open descriptor. This relies on WriteFile writing into the
  // existing file; a new file put in its place would leave the descriptor on the old contents.
  qstlgeo_test::WriteFile(path, bytes + bytes);
  // The size passed is the old 684 bytes and the result must be all 1368, so the size serves as a
  // hint and the end of the data decides.
  const stlgeo::FileBytes grown(fd, path, bytes.size());
  EXPECT_EQ(std::string(grown.Data(), grown.Size()), bytes + bytes);
  close(fd);
}

// /proc files say 0 bytes and hold more; a stream has no size at all and
// may take many buffers.
TEST_F(FileBytesTest, FilesOfUnknownSizeAreReadToTheirEnd) {
  struct stat info {};
  ASSERT_EQ(stat("/proc/self/status", &info), 0);
  // Makes sure that the system does report 0 for this file. Otherwise the read below would pass
  // without testing an unknown size.
  ASSERT_EQ(info.st_size, 0);
  const stlgeo::FileBytes status("/proc/self/status");
  EXPECT_EQ(std::string(status.Data(), 5), "Name:");
  // Read whole and told for what it is, not taken for an empty file.
  try {
    stlgeo::ReadMeshFile("/proc/cpuinfo");
    ADD_FAILURE() << "/proc/cpuinfo read as a mesh";
  } catch (const stlgeo::ReadError& e) {
    // Compares the first 44 characters, up to the middle of "reads", which leaves out the list of
    // formats at the end of the message.
    EXPECT_EQ(std::string(e.what()).substr(0, 44), "/proc/cpuinfo: not a mesh file this tool rea");
  }

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // 3 MiB, far more than a pipe holds, so the writer blocks again and again until the reader has
  // caught up. That is why writing needs a thread of its own.
  std::string sent(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes, so a lost or doubled block could go unnoticed. The added
  // i / 4096 makes neighbouring blocks of 4096 bytes differ.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);
  std::thread writer([&] {
    for (std::size_t done = 0; done < sent.size();) {
      // A write to a pipe may take less than it was offered, so the loop advances by what was
      // accepted.
      const ssize_t put = write(ends[1], sent.data() + done, std::min<std::size_t>(sent.size() - done, 10000));
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    // The reader sees the end of the stream only once the write end is closed. Without this line
    // the read below would wait forever.
    close(ends[1]);
  });
  const stlgeo::FileBytes stream(ends[0], "-", 0);
  // Joined after the read, not before: until the reader has drained the pipe the writer is stuck
  // in write, and each side would wait for the other.
  writer.join();
  close(ends[0]);
  EXPECT_EQ(stream.Size(), sent.size());
  // A plain comparison inside EXPECT_TRUE reports only that the contents differ. EXPECT_EQ would
  // print both strings of 3 MiB.
  EXPECT_TRUE(std::string(stream.Data(), stream.Size()) == sent);
}

// Opening a FIFO for reading would wait for a writer, and a socket cannot
// be opened at all: each is refused from what stat says, at once.
TEST_F(FileBytesTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = Path("fifo.stl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = Path("socket.stl");
  const int s = qstlgeo_test::BindUnixSocket(socketPath);
  ASSERT_GE(s, 0) << "cannot bind " << socketPath;
  std::filesystem::create_directory(Path("folder.stl"));
  qstlgeo_test::WriteFile(Path("empty.stl"), "");
  // Each message is the path followed by one reason. empty.stl is refused although the /proc file
  // above, also of size 0, is read, so a size of 0 must not be taken as proof of emptiness before
  // a read has been tried.
  const struct {
    std::string path;
    std::string what;
  } cases[] = {{fifo, "is not a regular file"},
               {socketPath, "is not a regular file"},
               {"/dev/null", "is not a regular file"},
               {Path("folder.stl"), "is a directory"},
               {Path("empty.stl"), "empty file"},
               {Path("missing.stl"), "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOfReading(c.path), c.path + ": " + c.what);
  }
  // The socket stays open until the cases have run.
  close(s);
}

}  // namespace

namespace {

using qstlgeo_test::NamedMesh;
using stlgeo::MeshObject;

// The counterpart of Read for formats with several objects: the same guarded copy, so the returned
// objects too must own their data.
std::vector<MeshObject> ReadObjects(const std::string& name, const std::string& bytes) {
  const qstlgeo_test::GuardedArray<char> guarded(std::vector<char>(bytes.begin(), bytes.end()));
  return stlgeo::ReadMeshObjectsBytes(name, guarded.data(), guarded.size());
}

// As ErrorOf, through the reading by objects. The two entry points are tested apart, and their
// helpers keep apart which one a message came from.
std::string ObjectsErrorOf(const std::string& name, const std::string& bytes) {
  try {
    ReadObjects(name, bytes);
  } catch (const stlgeo::ReadError& e) {
    return e.what();
  }
  return "";
}

// Three objects: a named cube, an unnamed triangle, a named grid.
std::vector<NamedMesh> ThreeObjects() {
  // The middle object has no name, which makes its label fall back to its id. The grid of 2 by 3
  // cells has 12 triangles, so the three objects together have 25, in different sizes that would
  // expose a mix-up.
  return {{"cube", qstlgeo_test::Cube()}, {"", qstlgeo_test::LooseTriangle()}, {"grid", qstlgeo_test::GridMesh(2, 3, 5)}};
}

// `ids` holds the expected id of each object in file order. In the 3MF cases they start at 1, in
// the AMF and glTF cases at 0.
struct ObjectsCase {
  const char* label;
  const char* name;
  std::string bytes;
  MeshFormat format;
  std::vector<std::string> ids;
};

std::vector<ObjectsCase> ObjectsInEveryFormat() {
  const std::vector<NamedMesh> objects = ThreeObjects();
  return {
      {"3MF", "parts.3mf", qstlgeo_test::ThreeMf(objects), MeshFormat::ThreeMf, {"1", "2", "3"}},
      {"3MF, no extension", "parts", qstlgeo_test::ThreeMf(objects), MeshFormat::ThreeMf, {"1", "2", "3"}},
      // An object's type is "model" unless it says otherwise.
      {"3MF, objects without a type", "parts.3mf",
       qstlgeo_test::Zip({{"3D/3dmodel.model", ReplaceAll(qstlgeo_test::ThreeMfModel(objects), " type=\"model\"", "")}}),
       MeshFormat::ThreeMf, {"1", "2", "3"}},
      {"AMF", "parts.amf", qstlgeo_test::AmfXml(objects), MeshFormat::Amf, {"0", "1", "2"}},
      {"AMF with CR only", "parts.amf", WithLineEnds(qstlgeo_test::AmfXml(objects), "\r"), MeshFormat::Amf, {"0", "1", "2"}},
      {"AMF zipped", "parts.amf", qstlgeo_test::Zip({{"parts.amf", qstlgeo_test::AmfXml(objects)}}), MeshFormat::AmfZip,
       {"0", "1", "2"}},
      {"glTF, embedded buffer", "parts.gltf", qstlgeo_test::Gltf(objects), MeshFormat::Gltf, {"0", "1", "2"}},
      {"GLB", "parts.glb", qstlgeo_test::Glb(objects), MeshFormat::Glb, {"0", "1", "2"}},
      {"GLB, no extension", "parts", qstlgeo_test::Glb(objects), MeshFormat::Glb, {"0", "1", "2"}},
  };
}

// Each object keeps its own triangles and the file's own vertex sharing;
// transforms on build items, instances and nodes change none of it.
TEST(ObjectReaders, EveryFormatGivesEachObjectItsOwnTriangles) {
  const std::vector<NamedMesh> objects = ThreeObjects();
  for (const ObjectsCase& c : ObjectsInEveryFormat()) {
    SCOPED_TRACE(c.label);
    const std::vector<MeshObject> read = ReadObjects(c.name, c.bytes);
    // Stops the test on a wrong count, because the loop below indexes `objects` and the expected
    // ids with the same counter.
    ASSERT_EQ(read.size(), objects.size());
    for (std::size_t o = 0; o < read.size(); ++o) {
      SCOPED_TRACE(o);
      EXPECT_EQ(read[o].name, objects[o].name);
      EXPECT_EQ(read[o].id, c.ids[o]);
      EXPECT_EQ(read[o].Label(), objects[o].name.empty() ? c.ids[o] : objects[o].name);
      EXPECT_EQ(read[o].mesh.format, c.format);
      EXPECT_TRUE(read[o].mesh.Indexed());
      // The number of stored vertices must be that of the fixture. Merging equal points or giving
      // each corner a vertex of its own would leave the triangles the same but fail here.
      EXPECT_EQ(read[o].mesh.positions.size(), 3 * objects[o].mesh.vertices.size());
      EXPECT_EQ(stlgeo::SoupFromIndexed(read[o].mesh, "test"), qstlgeo_test::ToSoup(objects[o].mesh));
    }
    // The single-mesh reading takes every object's triangles together.
    const MeshData all = Read(c.name, c.bytes);
    // Read goes through ReadMeshBytes, which must combine the objects: 12 for the cube, 1 for the
    // triangle and 12 for the grid.
    EXPECT_EQ(all.Tri3Count(), 12u + 1u + 12u);
  }
}

// Objects without triangles (an empty mesh, points only, a 3MF object of
// components) are no objects to check; the others keep their ids.
TEST(ObjectReaders, ObjectsWithoutTrianglesAreLeftOut) {
  const std::vector<NamedMesh> objects = {{"a", qstlgeo_test::Cube()}, {"empty", {}}, {"c", qstlgeo_test::LooseTriangle()}};
  // An object that only refers to object 1 and has no mesh of its own. Were its component
  // expanded, the cube would be counted a second time.
  const std::string components =
      "<object id=\"9\" type=\"model\"><components><component objectid=\"1\"/></components></object>";
  const struct {
    const char* name;
    std::string bytes;
    const char* lastId;
  } cases[] = {
      {"gap.3mf", qstlgeo_test::Zip({{"3D/3dmodel.model",
                                  Replace(qstlgeo_test::ThreeMfModel(objects), "</resources>", components + "</resources>")}}),
       "3"},
      {"gap.amf", qstlgeo_test::AmfXml(objects), "2"},
      {"gap.gltf", qstlgeo_test::Gltf(objects), "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MeshObject> read = ReadObjects(c.name, c.bytes);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "a");
    EXPECT_EQ(read[1].name, "c");
    // The empty object stands between the other two, so its id must stay vacant: the last object
    // is still "3" in the 3MF file and "2" in the others. Numbering the objects after the empty
    // ones are dropped would give "2" and "1".
    EXPECT_EQ(read[1].id, c.lastId);
  }
}

// Slicers using the production extension keep meshes in parts of their own
// and build the root model's objects of components pointing there.
TEST(ObjectReaders, ThreeMfMeshesInOtherModelPartsAreRead) {
  // The root has a single object without a mesh, whose component names another part by path. A
  // reader that looked at the root model alone would find no triangles.
  const std::string root =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
      "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" requiredextensions=\"p\">\n"
      " <resources><object id=\"2\" type=\"model\" name=\"plate\"><components>"
      "<component p:path=\"/3D/Objects/object_1.model\" objectid=\"1\"/></components></object></resources>\n"
      " <build><item objectid=\"2\"/></build>\n</model>\n";
  // Two cubes in one object of the part, hence 24 triangles in one result.
  const std::string part = qstlgeo_test::ThreeMfModel({{"", qstlgeo_test::Append(qstlgeo_test::Cube(), qstlgeo_test::Cube(2))}});
  const std::vector<MeshObject> read = ReadObjects(
      "bambu.3mf", qstlgeo_test::Zip({{"3D/3dmodel.model", root}, {"3D/Objects/object_1.model", part}}));
  ASSERT_EQ(read.size(), 1u);
  // Ids are unique only within a model part, so for a mesh outside the root the id is the part's
  // path without its leading slash, then "#" and the object's own id.
  EXPECT_EQ(read[0].id, "3D/Objects/object_1.model#1");
  EXPECT_EQ(read[0].mesh.Tri3Count(), 24u);
}

TEST(ObjectReaders, SingleMeshFormatsAreOneObjectWithoutNameOrId) {
  const std::vector<MeshObject> read = ReadObjects("cube.stl", qstlgeo_test::BinaryStl(qstlgeo_test::Cube()));
  ASSERT_EQ(read.size(), 1u);
  // An empty label means that both name and id are empty, since the label falls back from one to
  // the other.
  EXPECT_EQ(read[0].Label(), "");
  EXPECT_EQ(read[0].mesh.Tri3Count(), 12u);
}

// Cuts of each package: refused or read, never read past the bytes.
TEST(ObjectReaders, FilesThatEndEarlyAreRefusedOrReadWithinTheirBytes) {
  for (const ObjectsCase& c : ObjectsInEveryFormat()) {
    SCOPED_TRACE(c.label);
    // Spreads at most 300 cuts over the file, however large it is: 6000 bytes give a step of 21
    // and 286 cuts. Adding one keeps the step from being 0 for files below 300 bytes, which would
    // loop forever.
    const std::size_t step = c.bytes.size() / 300 + 1;
    for (std::size_t n = 1; n < c.bytes.size(); n += step) {
      try {
        ReadObjects(c.name, c.bytes.substr(0, n));
      } catch (const stlgeo::ReadError& e) {
        // A refusal is always acceptable here, but its message has to stay on one line, also when
        // it passes on text from a parsing library.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      }
    }
  }
}

// Sets the 32-bit little-endian value at `at`.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Overwrites four bytes in place, the lowest first, so `at` + 3 must lie within the string.
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
}

// The zip with the inflated size the local header and the directory give
// for `entry` made `size`: what a zip bomb or a lying archive declares.
std::string WithDeclaredSize(std::string zip, const std::string& entry, std::uint32_t size) {
  // In a local header the inflated size is at offset 22 and the entry's name at 30. The signature
  // may also turn up by chance in compressed data, which is why the name is compared before
  // anything is written. An entry that is not found leaves the zip as it was.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    if (zip.compare(at + 30, entry.size(), entry) == 0) Put32(zip, at + 22, size);
  }
  // The central directory repeats the size, at offset 24 with the name at 46. Both places get the
  // same value, so the archive agrees with itself and only the declared size is false.
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 46, entry.size(), entry) == 0) Put32(zip, at + 24, size);
  }
  return zip;
}

const char* const kLaughs =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE model [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n<model>&c;</model>\n";

std::vector<BadCase> BadObjectFiles() {
  const std::vector<NamedMesh> one = {{"cube", qstlgeo_test::Cube()}};
  const std::string model = qstlgeo_test::ThreeMfModel(one);
  const std::string threeMf = qstlgeo_test::ThreeMf(one);
  const std::string amf = qstlgeo_test::AmfXml(one);
  const std::string gltf = qstlgeo_test::Gltf(one);
  // Wraps a model text as the root part of a 3MF archive, so that the altered XML reaches the
  // reader through the same path as a real package.
  const auto package = [](const std::string& part) { return qstlgeo_test::Zip({{"3D/3dmodel.model", part}}); };
  const std::string twoModel = qstlgeo_test::ThreeMfModel(ThreeObjects());
  const std::string twoAmf = qstlgeo_test::AmfXml(ThreeObjects());
  // Three model parts, each within the cap of one entry, more than it together.
  std::string threeParts = qstlgeo_test::Zip(
      {{"3D/3dmodel.model", model}, {"3D/Objects/a.model", model}, {"3D/Objects/b.model", model}});
  for (const char* part : {"3D/3dmodel.model", "3D/Objects/a.model", "3D/Objects/b.model"}) {
    // 0x30000000 is 805306368 bytes, below the cap of 2147483648 for one entry. Three of them make
    // 2415919104, so only a check of the sum can refuse the archive.
    threeParts = WithDeclaredSize(threeParts, part, 0x30000000u);
  }
  const std::string triangle = qstlgeo_test::Gltf({{"t", qstlgeo_test::LooseTriangle()}});
  // The glTF numbers follow from the cube's buffer: 8 vertices of 12 bytes make 96, 36 indices of
  // 4 bytes make 144, together 240. So 37 indices need 148 of 144 bytes, and a second view of 1440
  // bytes ends at 1536. 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer
  // holds. In encoded.gltf the escapes decode to "..", so the path must be checked after decoding.
  return {
      {"cut.3mf", threeMf.substr(0, threeMf.size() - 40), "cut.3mf: damaged zip archive*"},
      {"total.3mf", threeParts,
       "total.3mf: the model parts declare 2415919104 bytes inflated together, more than the 2147483648 this tool "
       "inflates from one archive"},
      {"twice.3mf", package(Replace(twoModel, "<object id=\"2\"", "<object id=\"1\"")),
       "twice.3mf: 3D/3dmodel.model: line 32: two objects have the id '1'"},
      {"twice.amf", Replace(twoAmf, "<object id=\"1\"", "<object id=\"0\""),
       "twice.amf: line 32: two objects have the id '0'"},
      {"offset.gltf", Replace(gltf, "\"bufferView\":0,", "\"bufferView\":0,\"byteOffset\":-4,"),
       "offset.gltf: accessor 0: byteOffset must be a whole number, 0 or more, not -4"},
      {"view-offset.gltf", Replace(gltf, "\"byteOffset\":96", "\"byteOffset\":-96"),
       "view-offset.gltf: buffer view 1: byteOffset must be a whole number, 0 or more, not -96"},
      {"stride.gltf", Replace(gltf, "\"byteOffset\":96", "\"byteOffset\":96,\"byteStride\":4.5"),
       "stride.gltf: buffer view 1: byteStride must be a whole number, 0 or more, not 4.5"},
      {"huge-offset.gltf", Replace(gltf, "\"byteOffset\":96", "\"byteOffset\":18446744073709551616"),
       "huge-offset.gltf: buffer view 1: byteOffset must be a whole number, 0 or more, not 18446744073709551616"},
      {"text-offset.gltf", Replace(gltf, "\"byteOffset\":96", "\"byteOffset\":\"96\""),
       "text-offset.gltf: buffer view 1: byteOffset must be a whole number, 0 or more, not '96'"},
      {"sparse-offset.gltf", qstlgeo_test::WithSparse(triangle, 0, {1}, qstlgeo_test::Floats({7, 8, 9}), ",\"byteOffset\":-2"),
       "sparse-offset.gltf: accessor 0: sparse indices byteOffset must be a whole number, 0 or more, not -2"},
      {"sparse-range.gltf", qstlgeo_test::WithSparse(triangle, 0, {3}, qstlgeo_test::Floats({7, 8, 9})),
       "sparse-range.gltf: mesh 't', primitive 0: POSITION accessor 0: sparse index 3 is out of range (3 elements)"},
      {"sparse-count.gltf", qstlgeo_test::WithSparse(triangle, 1, {0, 1, 2, 0}, std::string(16, '\0')),
       "sparse-count.gltf: mesh 't', primitive 0: indices accessor 1: sparse count 4 is not between 0 and the "
       "accessor's 3"},
      {"sparse-values.gltf", qstlgeo_test::WithSparse(triangle, 0, {0, 1}, qstlgeo_test::Floats({7, 8, 9})),
       "sparse-values.gltf: mesh 't', primitive 0: POSITION accessor 0: sparse values: 2 elements end past buffer "
       "view 3 (24 of 12 bytes)"},
      {"half.3mf", threeMf.substr(0, threeMf.size() / 2), "half.3mf: damaged zip archive*"},
      {"bomb.3mf", WithDeclaredSize(threeMf, "3D/3dmodel.model", 0xF0000000u),
       "bomb.3mf: 3D/3dmodel.model: declares 4026531840 bytes inflated, more than the 2147483648 this tool inflates"},
      {"ratio.3mf", WithDeclaredSize(threeMf, "3D/3dmodel.model", 900000000u),
       "ratio.3mf: 3D/3dmodel.model: declares 900000000 bytes inflated from *"},
      {"lie.3mf", WithDeclaredSize(threeMf, "3D/3dmodel.model", 100),
       "lie.3mf: 3D/3dmodel.model: inflates to more than the 100 bytes it declares"},
      {"nomodel.3mf", qstlgeo_test::Zip({{"readme.txt", "hello"}}),
       "nomodel.3mf: a zip archive with neither a 3MF model (3D/3dmodel.model) nor an .amf file in it"},
      {"laughs.3mf", package(kLaughs), "laughs.3mf: 3D/3dmodel.model: line 2: XML entity declarations are refused"},
      {"laughs.amf", Replace(kLaughs, "<model>&c;</model>", "<amf>&c;</amf>"),
       "laughs.amf: line 2: XML entity declarations are refused"},
      {"range.3mf", package(Replace(model, "v3=\"1\"", "v3=\"99\"")),
       "range.3mf: 3D/3dmodel.model: line 31: object 'cube': triangle 0: vertex index 99 is out of range (8 vertices)"},
      {"number.3mf", package(Replace(model, "x=\"0\"", "x=\"zero\"")),
       "number.3mf: 3D/3dmodel.model: line 7: object 'cube': bad number 'zero'"},
      {"xml.3mf", package(Replace(model, "</mesh>", "</mash>")),
       "xml.3mf: 3D/3dmodel.model: line 30: not well-formed XML: mismatched tag"},
      {"range.amf", Replace(amf, "<v3>1</v3>", "<v3>8</v3>"),
       "range.amf: line 31: object 'cube': triangle 0: vertex index 8 is out of range (8 vertices)"},
      {"coords.amf", Replace(amf, "<y>0</y>", ""), "coords.amf: line 7: object 'cube': vertex without x, y or z"},
      {"index.gltf", Replace(gltf, "\"count\":36", "\"count\":37"),
       "index.gltf: mesh 'cube', primitive 0: indices accessor 1: 37 elements end past buffer view 1 (148 of 144 bytes)"},
      {"view.gltf", Replace(gltf, "\"byteLength\":144}", "\"byteLength\":1440}"),
       "view.gltf: buffer view 1 (bytes 96 to 1536) ends past its buffer of 240 bytes"},
      {"type.gltf", Replace(gltf, "\"VEC3\"", "\"VEC2\""),
       "type.gltf: mesh 'cube', primitive 0: POSITION accessor 0 is not a VEC3"},
      {"float.gltf", Replace(gltf, "5126", "5123"),
       "float.gltf: mesh 'cube', primitive 0: POSITION accessor 0 is not of floats"},
      {"signed.gltf", Replace(gltf, "5125", "5124"),
       "signed.gltf: mesh 'cube', primitive 0: indices accessor 1 is not of unsigned integers"},
      {"missing.gltf", Replace(gltf, "\"indices\":1", "\"indices\":7"),
       "missing.gltf: glTF: primitive indices accessor out of bounds"},
      {"mode.gltf", Replace(gltf, "\"indices\":1", "\"indices\":1,\"mode\":9"),
       "mode.gltf: mesh 'cube', primitive 0: unknown mode 9"},
      {"draco.gltf", Replace(gltf, "\"asset\"", "\"extensionsRequired\":[\"KHR_draco_mesh_compression\"],\"asset\""),
       "draco.gltf: needs the glTF extension 'KHR_draco_mesh_compression', not read here"},
      {"up.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "../secret.bin\"}]}"),
       "up.gltf: buffer URI '../secret.bin' is not a relative path below the file (nor a data: URI), and is not read"},
      {"encoded.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "a/%2E%2E/../b.bin\"}]}"),
       "encoded.gltf: buffer URI 'a/../../b.bin' is not a relative path below the file (nor a data: URI), and is not read"},
      {"root.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "/etc/hostname\"}]}"),
       "root.gltf: buffer URI '/etc/hostname' is not a relative path below the file (nor a data: URI), and is not read"},
      {"web.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "https://example.com/b.bin\"}]}"),
       "web.gltf: buffer URI 'https://example.com/b.bin' is not a relative path below the file (nor a data: URI), and is not read"},
      {"memory.gltf", Replace(gltf, gltf.substr(gltf.find("data:")), "b.bin\"}]}"),
       "memory.gltf: buffer 'b.bin' is a side-car file, not read here"},
      {"deep.gltf", "{\"asset\":" + std::string(100, '[') + std::string(100, ']') + "}",
       "deep.gltf: JSON nested more than 64 deep"},
      {"json.gltf", "{\"asset\": {\"version\": \"2.0\"", "json.gltf: glTF: *"},
      {"glb.glb", qstlgeo_test::Glb(one).substr(0, 100), "glb.glb: glTF: *"},
      {"points.gltf", Replace(gltf, "\"indices\":1", "\"indices\":1,\"mode\":0"), "points.gltf: no triangles"},
  };
}

TEST(ObjectReaders, BadFilesGiveOneClearMessage) {
  for (const BadCase& c : BadObjectFiles()) {
    SCOPED_TRACE(c.name);
    const std::string message = ObjectsErrorOf(c.name, c.bytes);
    const std::string expected = c.message;
    if (expected.back() == '*') {
      EXPECT_EQ(message.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    } else {
      EXPECT_EQ(message, expected);
    }
    // Holds for the prefix cases too, where the part behind the star is otherwise not looked at.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// Strips and fans become triangles in glTF's own order; points and lines
// are passed over without failing the mesh they are in.
TEST(ObjectReaders, GltfStripsAndFansAreExpanded) {
  // One face of four corners, which the glTF fixture writes as two triangles. The six indices that
  // result are then read again under other modes without touching the buffer.
  const std::vector<NamedMesh> quad = {{"quad", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}}}};
  const std::string gltf = qstlgeo_test::Gltf(quad);
  // The fixture writes the fan as indices 0 1 2 0 2 3; as a strip of those
  // six: (0 1 2) (1 0 2) (2 0 2) (0 3 2), every other one turned; as a fan:
  // (1 2 0) (2 0 0) (0 2 0) (2 3 0).
  const struct {
    const char* mode;
    std::vector<std::int32_t> indices;
  } cases[] = {{"4", {0, 1, 2, 0, 2, 3}},
               {"5", {0, 1, 2, 1, 0, 2, 2, 0, 2, 0, 3, 2}},
               {"6", {1, 2, 0, 2, 0, 0, 0, 2, 0, 2, 3, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Only the mode changes. Mode 4 is plain triangles, which a primitive without a mode also
    // means, so the first case must equal the unaltered file.
    const std::string withMode = Replace(gltf, "\"indices\":1", std::string("\"indices\":1,\"mode\":") + c.mode);
    const std::vector<MeshObject> read = ReadObjects("quad.gltf", withMode);
    ASSERT_EQ(read.size(), 1u);
    // Six indices give four triangles as a strip or a fan. The ones with a repeated corner, such
    // as 2 0 2, must be kept: the reader reports what the file says and does not clean up.
    EXPECT_EQ(read[0].mesh.indices, c.indices);
  }
  // A second primitive of lines beside the triangles: the triangles stay.
  const std::string lines = Replace(gltf, "\"indices\":1}]", "\"indices\":1},{\"attributes\":{\"POSITION\":0},\"mode\":1}]");
  // at(0) throws if no object was read, which fails the test, where [0] on an empty vector would
  // be undefined. The lines share the triangles' vertices and must add nothing to the two
  // triangles.
  EXPECT_EQ(ReadObjects("lines.gltf", lines).at(0).mesh.Tri3Count(), 2u);
}

// Sparse accessors put values over some elements: of the buffer view, or
// of zeros when the accessor has none.
TEST(ObjectReaders, GltfSparseAccessorsAreRead) {
  const qstlgeo_test::Mesh t = qstlgeo_test::LooseTriangle();
  const std::string gltf = qstlgeo_test::Gltf({{"t", t}});
  std::vector<float> corners;
  for (const auto& v : t.vertices) corners.insert(corners.end(), v.begin(), v.end());
  // The expected values go through float first, as the file stores them, so the exact comparison
  // below is with the numbers the reader can actually get.
  std::vector<double> moved(corners.begin(), corners.end());
  // Elements 3 to 5 are the x, y and z of vertex 1, the one that the first case replaces.
  moved[3] = 7, moved[4] = 8, moved[5] = 9;
  const std::vector<double> original(corners.begin(), corners.end());
  // Taking "bufferView" out of the accessor makes zeros its base. With vertices 0 and 2 replaced,
  // vertex 1 must then read as 0 0 0 and not as its old place. In the index case the eight bytes
  // are the 32-bit values 2 and 0, put over positions 0 and 2, which turns 0 1 2 into 2 1 0. A
  // sparse count of 0 is valid and changes nothing.
  const struct {
    const char* label;
    std::string bytes;
    std::vector<double> positions;
    std::vector<std::int32_t> indices;
  } cases[] = {
      {"a vertex moved", qstlgeo_test::WithSparse(gltf, 0, {1}, qstlgeo_test::Floats({7, 8, 9})), moved, {0, 1, 2}},
      {"every vertex over zeros",
       Replace(qstlgeo_test::WithSparse(gltf, 0, {0, 1, 2}, qstlgeo_test::Floats(corners)), "{\"bufferView\":0,\"componentType\":5126",
               "{\"componentType\":5126"),
       original, {0, 1, 2}},
      {"two vertices over zeros",
       Replace(qstlgeo_test::WithSparse(gltf, 0, {0, 2}, qstlgeo_test::Floats({1, 2, 3, 4, 5, 6})), "{\"bufferView\":0,\"componentType\":5126",
               "{\"componentType\":5126"),
       {1, 2, 3, 0, 0, 0, 4, 5, 6}, {0, 1, 2}},
      {"an index changed", qstlgeo_test::WithSparse(gltf, 1, {0, 2}, std::string("\x02\0\0\0\x00\0\0\0", 8)), original, {2, 1, 0}},
      {"none at all", qstlgeo_test::WithSparse(gltf, 0, {}, qstlgeo_test::Floats({7, 8, 9})), original, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Asked first so that a refusal is reported with its message. The read below would only fail
    // with an exception.
    EXPECT_EQ(ObjectsErrorOf("sparse.gltf", c.bytes), "");
    const std::vector<MeshObject> read = ReadObjects("sparse.gltf", c.bytes);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].mesh.positions, c.positions);
    EXPECT_EQ(read[0].mesh.indices, c.indices);
  }
}

// Only the offsets and strides of accessors and buffer views are held to
// being whole numbers: the same names elsewhere (extras) are anyone's.
TEST(ObjectReaders, GltfOffsetsElsewhereAreNotChecked) {
  const std::string gltf = qstlgeo_test::Gltf({{"cube", qstlgeo_test::Cube()}});
  // Puts invalid offsets into the extras of a real accessor and into an "accessors" list inside
  // the asset's extras. A check that went by member names wherever they occur would refuse both,
  // so it has to follow the path from the root of the document.
  const std::string extras = Replace(
      Replace(gltf, "\"type\":\"VEC3\"", "\"type\":\"VEC3\",\"extras\":{\"byteOffset\":-4,\"byteStride\":[1]}"),
      "\"asset\":{", "\"asset\":{\"extras\":{\"accessors\":[{\"byteOffset\":-1}]},");
  const std::vector<MeshObject> read = ReadObjects("extras.gltf", extras);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mesh.Tri3Count(), 12u);
}

// A file may make at most 16 vertices and 16 triangles a byte (beyond the
// first 2^20): accessors taken by many primitives, or of zeros, are refused
// before their room is made. Within that, many primitives are read.
TEST(ObjectReaders, GltfExpansionIsCapped) {
  const std::string gltf = qstlgeo_test::Gltf({{"t", qstlgeo_test::LooseTriangle()}});
  // 2,000,000 vertices of zeros, from a few hundred bytes.
  const std::string zeros =
      Replace(gltf, "{\"bufferView\":0,\"componentType\":5126,\"count\":3", "{\"componentType\":5126,\"count\":2000000");
  // One strip of 30,000 indices taken by `primitives` primitives: 30,000
  // triangles each from 40 KB.
  const auto strips = [&](int primitives) {
    std::string list;
    // Each primitive refers to the same strip, accessor 2, so a few dozen characters of JSON are
    // worth 29998 triangles: a strip of n indices gives n - 2.
    for (int p = 0; p < primitives; ++p) list += std::string(p == 0 ? "" : ",") + "{\"attributes\":{\"POSITION\":0},\"indices\":2,\"mode\":5}";
    // This and the next three steps add what the primitives refer to: accessor 2 on buffer view 2,
    // the view on buffer 1, and buffer 1 with 30000 bytes of zeros. Each index is one byte, so
    // 30000 indices take 30000 bytes, about 40 KB as a data URI.
    std::string out = Replace(gltf, "\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]", "\"primitives\":[" + list + "]");
    out = Replace(out, "\"type\":\"SCALAR\"}", "\"type\":\"SCALAR\"},{\"bufferView\":2,\"componentType\":5121,\"count\":30000,\"type\":\"SCALAR\"}");
    out = Replace(out, "\"byteLength\":12}]", "\"byteLength\":12},{\"buffer\":1,\"byteLength\":30000}]");
    return Replace(out, "\"}]}\n", "\"},{\"byteLength\":30000,\"uri\":\"" + qstlgeo_test::DataUri(std::string(30000, '\0')) + "\"}]}\n");
  };
  // 80 strips would make 2,399,840 triangles, well above the limit for a file of this size.
  const std::string many = strips(80);
  // The limits are computed from the actual file sizes, so they follow changes in the fixture.
  // Primitives 0 to k - 1 make k * 29998 triangles, so the first to pass the limit is number limit
  // / 29998, rounded down, and the message must name that one: the count runs over the whole file
  // and is not started anew for each primitive.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } refused[] = {
      {"zeros.gltf", zeros,
       "zeros.gltf: mesh 't', primitive 0: more than " + std::to_string(16 * zeros.size() + (1 << 20)) +
           " vertices from a file of " + std::to_string(zeros.size()) +
           " bytes (this tool takes 16 a byte beyond the first 1048576)"},
      {"strips.gltf", many,
       "strips.gltf: mesh 't', primitive " + std::to_string((16 * many.size() + (1 << 20)) / 29998) +
           ": more than " + std::to_string(16 * many.size() + (1 << 20)) + " triangles from a file of " +
           std::to_string(many.size()) + " bytes (this tool takes 16 a byte beyond the first 1048576)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ObjectsErrorOf(c.name, c.bytes), c.message);
  }
  // 20 strips make 599,960 triangles, less than the 2^20 that are allowed whatever the file's
  // size.
  const std::vector<MeshObject> read = ReadObjects("strips.gltf", strips(20));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mesh.Tri3Count(), 20u * 29998u);
  // Each primitive brings its own copy of the three vertices, nine numbers, although all of them
  // use the same accessor.
  EXPECT_EQ(read[0].mesh.positions.size(), 20u * 9u);
}

// These tests need real files in a scratch directory. A buffer in a file of its own is read only
// when the glTF is opened by path; from bytes in memory it is refused (memory.gltf above).
class SidecarTest : public FileBytesTest {};

// A .gltf beside its .bin: read from the file's directory, by the URI as
// written (percent-decoded) and nowhere else.
TEST_F(SidecarTest, SideCarBuffersAreReadNextToTheFile) {
  const std::vector<NamedMesh> objects = ThreeObjects();
  std::filesystem::create_directory(Path("model"));
  std::filesystem::create_directory(Path("model/data"));
  // The name on disk has a space where the URI has %20, so the file is found only if the URI is
  // decoded before it is opened.
  qstlgeo_test::WriteFile(Path("model/data/my parts.bin"), qstlgeo_test::GltfBuffer(objects));
  qstlgeo_test::WriteFile(Path("model/parts.gltf"), qstlgeo_test::Gltf(objects, "data/my%20parts.bin"));
  const std::vector<MeshObject> read = stlgeo::ReadMeshObjects(Path("model/parts.gltf"));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2].name, "grid");
  EXPECT_EQ(read[2].mesh.Tri3Count(), 12u);

  qstlgeo_test::WriteFile(Path("model/gone.gltf"), qstlgeo_test::Gltf(objects, "gone.bin"));
  try {
    stlgeo::ReadMeshObjects(Path("model/gone.gltf"));
    ADD_FAILURE() << "read without its buffer";
  } catch (const stlgeo::ReadError& e) {
    // The message names the glTF file first and then the buffer as its URI has it, followed by the
    // system's reason.
    EXPECT_EQ(std::string(e.what()), Path("model/gone.gltf") + ": buffer 'gone.bin': No such file or directory");
  }
  // The file one level up exists, and is still not read.
  qstlgeo_test::WriteFile(Path("up.bin"), qstlgeo_test::GltfBuffer(objects));
  qstlgeo_test::WriteFile(Path("model/up.gltf"), qstlgeo_test::Gltf(objects, "../up.bin"));
  // up.bin holds a valid buffer, so a refusal can only come from where it lies.
  EXPECT_THROW(stlgeo::ReadMeshObjects(Path("model/up.gltf")), stlgeo::ReadError);
}

// A link below the file's directory may point anywhere: the buffer is read
// only when its real path lies below the file's real directory.
TEST_F(SidecarTest, LinksOutOfTheFilesDirectoryAreNotFollowed) {
  const std::vector<NamedMesh> objects = ThreeObjects();
  std::filesystem::create_directories(Path("model/sub"));
  std::filesystem::create_directories(Path("model/data"));
  // A valid buffer both outside and inside the model directory: whether a link may be followed
  // must depend on its target's place alone.
  qstlgeo_test::WriteFile(Path("outside.bin"), qstlgeo_test::GltfBuffer(objects));
  qstlgeo_test::WriteFile(Path("model/data/parts.bin"), qstlgeo_test::GltfBuffer(objects));
  // Relative targets count from the directory that holds the link. From model/sub,
  // "../../outside.bin" is the file beside model, while "../data/parts.bin" on the next line stays
  // within model.
  std::filesystem::create_symlink("../../outside.bin", Path("model/sub/link.bin"));
  std::filesystem::create_symlink("../data/parts.bin", Path("model/sub/inside.bin"));
  // A link to a directory: it leads from model/sub to the scratch directory itself, so
  // sub/root/outside.bin leaves the model although its last component is an ordinary file.
  // Checking the last component for being a link would not be enough.
  std::filesystem::create_directory_symlink("../..", Path("model/sub/root"));
  std::filesystem::create_directory_symlink(Path("model"), Path("linked-model"));
  // Neither URI contains "..", so the check of the URI's text lets both through, and only the
  // comparison of real paths can stop them.
  for (const std::string uri : {"sub/link.bin", "sub/root/outside.bin"}) {
    SCOPED_TRACE(uri);
    qstlgeo_test::WriteFile(Path("model/out.gltf"), qstlgeo_test::Gltf(objects, uri));
    try {
      stlgeo::ReadMeshObjects(Path("model/out.gltf"));
      ADD_FAILURE() << "read a buffer outside the file's directory";
    } catch (const stlgeo::ReadError& e) {
      EXPECT_EQ(std::string(e.what()), Path("model/out.gltf") + ": buffer '" + uri +
                                           "': leads out of the file's directory through a symbolic link, and is "
                                           "not read");
    }
  }
  // Links that stay below the directory are read, and so is a file reached
  // through a linked directory.
  qstlgeo_test::WriteFile(Path("model/in.gltf"), qstlgeo_test::Gltf(objects, "sub/inside.bin"));
  EXPECT_EQ(stlgeo::ReadMeshObjects(Path("model/in.gltf")).size(), 3u);
  // Here the directory of the glTF file is itself reached through a link. Both paths have to be
  // resolved before they are compared: the buffer's real path set against "linked-model" would
  // seem to lead outside.
  EXPECT_EQ(stlgeo::ReadMeshObjects(Path("linked-model/in.gltf")).size(), 3u);
}

}  // namespace

namespace {

// Real files from writers other than ours, as Debian ships them for
// importers' tests (scripts/setup.sh test installs them).
constexpr const char* kModels = "/usr/share/assimp/models";

TEST(ObjectReaders, RealFilesFromDebian) {
  // Fails when the models are not installed and does not skip, so a machine without them cannot
  // pass for one on which they were read.
  ASSERT_TRUE(std::filesystem::is_directory(kModels))
      << kModels << " is missing: scripts/setup.sh test installs assimp-testmodels";
  // The label is the object's id where the file gives no name, as with "1" in the 3MF and AMF
  // files. The four PrimitiveMode files draw the same two triangles as strips and fans, with and
  // without indices.
  const struct {
    const char* path;
    std::size_t objects;
    std::uint64_t triangles;  // of all objects
    const char* firstLabel;
  } cases[] = {
      {"3MF/box.3mf", 1, 12, "1"},
      {"AMF/test1.amf", 1, 4, "1"},
      {"AMF/test7.amf", 1, 8, "1"},
      {"AMF/test_with_mat.amf", 1, 8, "1"},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 1, 12, "Mesh"},  // a side-car .bin
      {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", 1, 12, "Mesh"},
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 1, 12, "Mesh"},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 29, 75730, "Piston_123-844_0_Parts_1"},
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_04.gltf", 1, 2, "0"},  // a strip
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf", 1, 2, "0"},  // a fan
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_11.gltf", 1, 2, "0"},  // indexed strip
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_12.gltf", 1, 2, "0"},  // indexed fan
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<MeshObject> read = stlgeo::ReadMeshObjects(std::string(kModels) + "/" + c.path);
    std::uint64_t triangles = 0;
    // Summed over the objects, so that a file like the engine with its 29 meshes needs a single
    // expected number.
    for (const MeshObject& o : read) triangles += o.mesh.Tri3Count();
    EXPECT_EQ(read.size(), c.objects);
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_EQ(read.at(0).Label(), c.firstLabel);
  }
  // Valid and invalid files alike: points alone are correct glTF but leave nothing to check, while
  // the others fail on an index, a required extension or the format's version.
  const struct {
    const char* path;
    const char* message;
  } refused[] = {
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf", "no triangles"},  // points
      {"glTF2/IndexOutOfRange/IndexOutOfRange.gltf",
       "mesh 'Mesh', primitive 0: index 255 is out of range (24 vertices)"},
      {"glTF2/draco/2CylinderEngine.gltf", "needs the glTF extension 'KHR_draco_mesh_compression', not read here"},
      {"glTF/TwoBoxes/TwoBoxes.gltf", "glTF version '1.0': only glTF 2.0 is read"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    const std::string path = std::string(kModels) + "/" + c.path;
    try {
      stlgeo::ReadMeshObjects(path);
      // Without this line a file that is read after all would pass unnoticed, since the comparison
      // below runs only in the handler.
      ADD_FAILURE() << "read";
    } catch (const stlgeo::ReadError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
    }
  }
}

}  // namespace
