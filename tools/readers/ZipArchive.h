// ZipArchive: the entries of a zip package (3MF, zipped AMF) in memory,
// streamed out in pieces so that no entry is ever held inflated whole.
// Every size an entry declares is checked before a byte of it is inflated,
// and an entry that inflates to more than it declared is an error.
#ifndef QSTLGEO_TOOLS_READERS_ZIPARCHIVE_H
#define QSTLGEO_TOOLS_READERS_ZIPARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stlgeo {

// The most an entry may declare inflated. Far above any real model part,
// and it keeps a zip bomb's cost in time bounded too.
constexpr std::uint64_t kMaxZipEntryBytes = std::uint64_t{2} << 30;
// The most all entries read from one archive may inflate to together: a
// few entries each just under the cap of one would cost as many times the
// time.
constexpr std::uint64_t kMaxZipArchiveBytes = std::uint64_t{2} << 30;

// Bytes that start like a zip archive (a local file or an empty archive).
bool LooksLikeZip(std::string_view bytes) noexcept;

class ZipArchive {
 public:
  // Opens the archive in [data, data + size), which must outlive it. Throws
  // ReadError naming `name` for bytes that are no whole zip archive.
  ZipArchive(std::string_view name, const char* data, std::size_t size);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The index of the entry named `entry` (ASCII case ignored), or -1.
  std::int64_t Find(std::string_view entry) const;
  // The index of the first entry whose name ends in `suffix` (case
  // ignored), or -1.
  std::int64_t FindSuffix(std::string_view suffix) const;
  std::string EntryName(std::int64_t index) const;
  std::int64_t Entries() const;

  // Throws ReadError when the entries declare more than kMaxZipArchiveBytes
  // inflated together: a reader that will stream them all refuses the
  // archive before inflating a byte of it. `what` names them in the message.
  void CheckTotal(const std::vector<std::int64_t>& entries, std::string_view what) const;

  // Hands the entry's inflated bytes to `sink` in pieces. Throws ReadError
  // (naming the archive and the entry) when its declared size passes
  // kMaxZipEntryBytes or more than deflate can give from its compressed
  // size, when with the entries streamed before it it passes
  // kMaxZipArchiveBytes, when it inflates to more than it declares, and
  // when it is damaged.
  using Sink = std::function<void(const char* data, std::size_t size)>;
  void Stream(std::int64_t index, const Sink& sink) const;

 private:
  std::uint64_t DeclaredSize(std::int64_t index) const;

  std::string name_;
  void* archive_ = nullptr;  // zip_t
  mutable std::uint64_t streamed_ = 0;  // the declared sizes of the entries streamed so far
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_ZIPARCHIVE_H
