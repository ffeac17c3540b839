// How the entry-point fuzz targets turn bytes into calls, and how the seed
// generator turns meshes into bytes.
//
// Coordinates and indices come from small palettes, and a soup's corners
// from a handful of points, so that random bytes share corners, edges and
// whole triangles all the time: that is where merging and the walk can go
// wrong. The palettes hold the values that matter to the merging rules
// (both zeros, values either side of the snapping bound, one ulp apart,
// infinities, NaNs of several bit patterns, the extremes of int32).
//
// Soup input:    mode, point count P, P x (3 coordinate bytes), corners...
// Indexed input: mode, corner bytes...
// A coordinate byte picks palette entry (b & 31); its top three bits leave
// it as it is (0-5), step it one ulp up (6) or negate it (7). An index byte
// does the same with +1 (6) and a flipped sign bit (7). Mode 3 in the low
// two bits asks for a call that the input check must refuse.
#ifndef QSTLGEO_TESTS_FUZZ_FUZZINPUT_H
#define QSTLGEO_TESTS_FUZZ_FUZZINPUT_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QuelvarSTLGeoutils.h"

namespace qstlgeo_fuzz {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The next byte; 0 once the input is used up.
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::size_t Left() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline double Bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr std::size_t kPaletteSize = 32;

inline double PaletteCoord(std::uint8_t b) {
  static const double kCoords[kPaletteSize] = {
      0.0, 1.0, 2.0, -1.0, 0.5, 3.0,
      -0.0, 1e-10, -5e-10, 1e-9, -1e-9, 9.999999999e-10,   // around the snapping bound
      std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0),  // one ulp either side of 1
      1e20, 1e300, -1e300, DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      Bits(0x7ff8000000000000ULL), Bits(0xfff8000000000000ULL),  // NaN, -NaN
      Bits(0x7ff8000000000001ULL), Bits(0x7ff0000000000001ULL),  // payload, signalling
      1e76, -1e77,  // either side of the report's vertex-buffer bound
      10.0, 0.1, 1.0 + 0x1p-30, 123456.789};
  const double v = kCoords[b & 31];
  switch (b >> 5) {
    case 6: return std::nextafter(v, std::numeric_limits<double>::infinity());
    case 7: return -v;
    default: return v;
  }
}

inline std::int32_t PaletteIndex(std::uint8_t b) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  static const std::int32_t kIndices[kPaletteSize] = {
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
      -1, -2, -3, kMin, kMin + 1, kMax, kMax - 1,
      1 << 16, (1 << 16) + 1, 1 << 30, -(1 << 30), 0x55555555,
      1 << 20, 2 << 20, 3 << 20, 1000000};
  const std::uint32_t v = static_cast<std::uint32_t>(kIndices[b & 31]);
  switch (b >> 5) {
    case 6: return static_cast<std::int32_t>(v + 1);
    case 7: return static_cast<std::int32_t>(v ^ 0x80000000u);
    default: return static_cast<std::int32_t>(v);
  }
}

// What the input check must refuse, and how the call is made then.
enum class Refusal { kNone, kNullPointer, kBadCount };

struct SoupCall {
  Refusal refusal = Refusal::kNone;
  std::uint32_t count = 0;  // doubles passed
  std::vector<double> xyz;  // exactly count doubles (none for a null pointer)
  std::uint8_t mode = 0;
};

inline SoupCall DecodeSoup(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  SoupCall call;
  call.mode = in.Next();
  const std::size_t pointCount = 1 + in.Next() % 16;
  std::vector<double> points(3 * pointCount);
  for (double& c : points) c = PaletteCoord(in.Next());
  while (in.Left() >= 3) {
    for (int corner = 0; corner < 3; ++corner) {
      const double* p = &points[3 * (in.Next() % pointCount)];
      call.xyz.insert(call.xyz.end(), p, p + 3);
    }
  }
  call.count = static_cast<std::uint32_t>(call.xyz.size());
  if (call.count == 0) call.refusal = Refusal::kBadCount;
  if ((call.mode & 3) == 3) {
    // Off by 1 to 8 doubles either way, or no pointer at all; the array then
    // holds exactly the doubles that the count claims.
    const int delta = 1 + (call.mode >> 2) % 8;
    if (call.mode & 0x80) {
      call.refusal = Refusal::kNullPointer;
    } else {
      call.refusal = Refusal::kBadCount;
      const long long count = (call.mode & 0x40) ? static_cast<long long>(call.count) - delta
                                                 : static_cast<long long>(call.count) + delta;
      call.count = static_cast<std::uint32_t>(count < 0 ? 0 : count);
      call.xyz.resize(call.count, 0.25);
    }
  }
  if (call.refusal == Refusal::kNullPointer) call.xyz.clear();
  return call;
}

struct IndexedCall {
  Refusal refusal = Refusal::kNone;
  std::uint32_t tri3Count = 0;    // triangles passed
  std::vector<std::int32_t> indices;  // 3 x tri3Count, except for a refused count
  std::uint8_t mode = 0;
};

// The largest tri3Count the library takes: its ids are signed 32-bit and an
// indexed mesh may have 3T + 1 table entries.
constexpr std::uint32_t kMaxIndexedTri3s = QuelvarSTLGeoUtils::kMaxIndexedTri3s;

inline IndexedCall DecodeIndexed(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  IndexedCall call;
  call.mode = in.Next();
  while (in.Left() >= 3) {
    for (int corner = 0; corner < 3; ++corner) call.indices.push_back(PaletteIndex(in.Next()));
  }
  call.tri3Count = static_cast<std::uint32_t>(call.indices.size() / 3);
  if (call.tri3Count == 0) call.refusal = Refusal::kBadCount;
  if ((call.mode & 3) == 3) {
    if (call.mode & 0x80) {
      call.refusal = Refusal::kNullPointer;
      call.indices.clear();
    } else {
      // A count past the bound, with only the triangles given behind it:
      // the check must refuse it before reading any of them.
      call.refusal = Refusal::kBadCount;
      const std::uint32_t step = (0xffffffffu - kMaxIndexedTri3s - 1) / 15;
      const std::uint32_t k = (call.mode >> 2) & 15;
      call.tri3Count = k == 15 ? 0xffffffffu : kMaxIndexedTri3s + 1 + k * step;
    }
  }
  return call;
}

// Bytes for the seed corpus: points from palette bytes, triangles as
// point numbers.
inline std::string EncodeSoup(std::uint8_t mode, const std::vector<std::uint8_t>& pointBytes,
                              const std::vector<std::uint8_t>& corners) {
  std::string bytes;
  bytes.push_back(static_cast<char>(mode));
  bytes.push_back(static_cast<char>(pointBytes.size() / 3 - 1));
  for (std::uint8_t b : pointBytes) bytes.push_back(static_cast<char>(b));
  for (std::uint8_t c : corners) bytes.push_back(static_cast<char>(c));
  return bytes;
}

inline std::string EncodeIndexed(std::uint8_t mode, const std::vector<std::uint8_t>& corners) {
  std::string bytes;
  bytes.push_back(static_cast<char>(mode));
  for (std::uint8_t c : corners) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// A wrong answer is as much a finding as a crash: say what differed and
// abort, so that libFuzzer keeps the input.
[[noreturn]] inline void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// True when message is exactly prefix, then "%lf" of a non-negative number
// of seconds, then " s".
inline bool IsTimingMessage(const std::string& message, const std::string& prefix) {
  if (message.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t i = prefix.size();
  const std::size_t digits = i;
  while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
  if (i == digits || i >= message.size() || message[i] != '.') return false;
  ++i;
  for (int k = 0; k < 6; ++k, ++i) {
    if (i >= message.size() || message[i] < '0' || message[i] > '9') return false;
  }
  return message.compare(i, std::string::npos, " s") == 0;
}

inline std::string TimingPrefix(const char* function, std::uint32_t tri3s, bool answer) {
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "STLGeoUtils %s(tri3s: %d)=%d :", function,
                static_cast<int>(tri3s), answer ? 1 : 0);
  return prefix;
}

}  // namespace qstlgeo_fuzz

#endif  // QSTLGEO_TESTS_FUZZ_FUZZINPUT_H
