// Loads of little- and big-endian values from unaligned bytes, on a host of
// either order. Compilers turn the shifts into one load (and a byte swap).
#ifndef QSTLGEO_TOOLS_READERS_BYTEORDER_H
#define QSTLGEO_TOOLS_READERS_BYTEORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace stlgeo {

template <class T>
T LoadBytes(const char* p, bool bigEndian) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "a scalar of 8 bytes or fewer");
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
    bits |= std::uint64_t{static_cast<unsigned char>(p[i])} << shift;
  }
  if constexpr (sizeof(T) == 1) {
    const auto narrow = static_cast<std::uint8_t>(bits);
    T value;
    std::memcpy(&value, &narrow, 1);
    return value;
  } else if constexpr (sizeof(T) == 2) {
    const auto narrow = static_cast<std::uint16_t>(bits);
    T value;
    std::memcpy(&value, &narrow, 2);
    return value;
  } else if constexpr (sizeof(T) == 4) {
    const auto narrow = static_cast<std::uint32_t>(bits);
    T value;
    std::memcpy(&value, &narrow, 4);
    return value;
  } else {
    T value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
}

template <class T>
T LoadLittle(const char* p) noexcept {
  return LoadBytes<T>(p, false);
}

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_BYTEORDER_H
