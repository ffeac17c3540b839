/*
 * Reads the entries of a zip archive held in memory through libzip, and bounds how much they may
 * inflate to. The constructor opens the archive with a consistency check, Find and FindSuffix turn
 * names into indices, and Stream inflates one entry into a sink. CheckTotal lets a caller refuse a
 * set of entries up front, while Stream keeps its own running sum in streamed_, which lasts as
 * long as the object. Faults are raised through Fail under the archive's name.
 */
#include "readers/ZipArchive.h"

#include <memory>
#include <vector>

#include "readers/LazyLibraries.h"
#include "readers/MeshData.h"
#include "readers/TextCursor.h"

namespace stlgeo {

namespace {

zip_t* Archive(void* p) { return static_cast<zip_t*>(p); }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameWord(text.substr(text.size() - suffix.size()), suffix);
}

// Deflate gives at most about 1032 bytes for each byte it is given; a
// declared size beyond that is a lie told to make a reader allocate.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Room for very small entries: 100 compressed bytes may declare up to 100 * 1032 + 1024 = 104224.
constexpr std::uint64_t kSlack = 1024;

// Builds a libzip error from a bare code to get at its message, and releases it with the object.
// Text copies the message into a string, so it outlasts the error.
struct ErrorText {
  const ZipLibrary& zip;
  zip_error_t error;
  ErrorText(const ZipLibrary& library, int code) : zip(library) { zip.error_init_with_code(&error, code); }
  ~ErrorText() { zip.error_fini(&error); }
  std::string Text() { return zip.error_strerror(&error); }
};

}  // namespace

// Input shorter than four bytes gives a shorter piece, which equals neither signature.
bool LooksLikeZip(std::string_view bytes) noexcept {
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

ZipArchive::ZipArchive(std::string_view name, const char* data, std::size_t size) : name_(name) {
  const ZipLibrary& zip = Zip(name);
  zip_error_t error;
  zip.error_init(&error);
  // The 0 tells libzip not to free the buffer: it stays the caller's.
  zip_source_t* source = zip.source_buffer_create(data, size, 0, &error);
  if (source == nullptr) {
    zip.error_fini(&error);
    Fail(name, "cannot read the zip archive");
  }
  // ZIP_CHECKCONS holds the local headers to the central directory, so that
  // an archive cut short or patched is refused here rather than half read.
  archive_ = zip.open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive_ == nullptr) {
    // The code is taken out before error_fini clears the error. The source is freed by hand
    // because libzip takes it over only when the open succeeds; after that, discard releases it
    // along with the archive.
    const int code = zip.error_code_zip(&error);
    zip.source_free(source);
    zip.error_fini(&error);
    if (code == ZIP_ER_NOZIP) Fail(name, "damaged zip archive: no central directory (cut short?)");
    if (code == ZIP_ER_INCONS) Fail(name, "damaged zip archive: inconsistent (cut short?)");
    Fail(name, "damaged zip archive: " + ErrorText(zip, code).Text());
  }
  zip.error_fini(&error);
}

ZipArchive::~ZipArchive() {
  // Discard rather than close: the archive is only read, so there is nothing to write back.
  if (archive_ != nullptr) Zip(name_).discard(Archive(archive_));
}

std::int64_t ZipArchive::Find(std::string_view entry) const {
  const ZipLibrary& zip = Zip(name_);
  // name_locate wants a null-terminated string, which a string_view need not be. The whole path
  // inside the archive is compared, not just the last part.
  const std::string wanted(entry);
  return zip.name_locate(Archive(archive_), wanted.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

// Goes in index order and skips entries whose name cannot be had. With suffix ".model",
// "3D/part.MODEL" matches.
std::int64_t ZipArchive::FindSuffix(std::string_view suffix) const {
  const ZipLibrary& zip = Zip(name_);
  const zip_int64_t count = zip.get_num_entries(Archive(archive_), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip.get_name(Archive(archive_), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (entry != nullptr && EndsWithNoCase(entry, suffix)) return i;
  }
  return -1;
}

std::int64_t ZipArchive::Entries() const { return Zip(name_).get_num_entries(Archive(archive_), 0); }

// An index out of range gives an empty name. That includes -1, the "not found" of Find, which
// turns into a huge unsigned number.
std::string ZipArchive::EntryName(std::int64_t index) const {
  const ZipLibrary& zip = Zip(name_);
  const char* entry = zip.get_name(Archive(archive_), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
  return entry == nullptr ? std::string() : std::string(entry);
}

// 0 when the directory gives none: Stream refuses such an entry itself.
std::uint64_t ZipArchive::DeclaredSize(std::int64_t index) const {
  const ZipLibrary& zip = Zip(name_);
  zip_stat_t info;
  zip.stat_init(&info);
  if (zip.stat_index(Archive(archive_), static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      (info.valid & ZIP_STAT_SIZE) == 0) {
    return 0;
  }
  return info.size;
}

// Adds up declared sizes without inflating anything; an index listed twice counts twice. With
// three entries of 1 GiB, the sum of 2 GiB after the second still passes and the third goes over.
// Stopping there, and leaving out sizes above the cap, keeps the sum far from overflow.
void ZipArchive::CheckTotal(const std::vector<std::int64_t>& entries, std::string_view what) const {
  std::uint64_t total = 0;
  for (const std::int64_t entry : entries) {
    // One entry past its own cap is refused by Stream, in its own words.
    const std::uint64_t size = DeclaredSize(entry);
    if (size <= kMaxZipEntryBytes) total += size;
    if (total > kMaxZipArchiveBytes) break;
  }
  if (total > kMaxZipArchiveBytes) {
    Fail(name_, std::string(what) + " declare " + std::to_string(total) + " bytes inflated together, more than the " +
                    std::to_string(kMaxZipArchiveBytes) + " this tool inflates from one archive",
         ErrorClass::Limit);
  }
}

// The size checks run before the entry is opened. The sink may already have had pieces when a
// later one turns out damaged, so its results count only once Stream has returned.
void ZipArchive::Stream(std::int64_t index, const Sink& sink) const {
  const ZipLibrary& zip = Zip(name_);
  const std::string entry = EntryName(index);
  const auto fail = [&](const std::string& what, ErrorClass kind = ErrorClass::Format) {
    Fail(name_, entry + ": " + what, kind);
  };
  zip_stat_t info;
  zip.stat_init(&info);
  if (zip.stat_index(Archive(archive_), static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      (info.valid & ZIP_STAT_SIZE) == 0 || (info.valid & ZIP_STAT_COMP_SIZE) == 0) {
    fail("no size in the zip directory");
  }
  // The first test leaves an entry over its own cap to the next check and its message. It also
  // keeps the sum small: streamed_ never passes kMaxZipArchiveBytes, as it grows only after this
  // check.
  if (info.size <= kMaxZipEntryBytes && streamed_ + info.size > kMaxZipArchiveBytes) {
    fail("declares " + std::to_string(info.size) + " bytes inflated, which with the " + std::to_string(streamed_) +
         " inflated before it pass the " + std::to_string(kMaxZipArchiveBytes) + " this tool inflates from one archive",
         ErrorClass::Limit);
  }
  if (info.size > kMaxZipEntryBytes) {
    fail("declares " + std::to_string(info.size) + " bytes inflated, more than the " +
         std::to_string(kMaxZipEntryBytes) + " this tool inflates", ErrorClass::Limit);
  }
  if (info.size > info.comp_size * kMaxDeflateRatio + kSlack) {
    fail("declares " + std::to_string(info.size) + " bytes inflated from " + std::to_string(info.comp_size) +
         ", more than deflate can give");
  }
  // Counted before a byte is read: an entry refused half-way counts too.
  streamed_ += info.size;
  zip_file_t* file = zip.fopen_index(Archive(archive_), static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) fail(std::string("cannot be read: ") + zip.strerror(Archive(archive_)));
  // Closes the entry on every way out, a throw from the sink or from fail among them.
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip.fclose);
  std::vector<char> chunk(std::size_t{1} << 20);
  std::uint64_t total = 0;
  for (;;) {
    // Read until libzip returns 0, not just until the declared size is reached: it compares the
    // checksum at the end of the data, and a mismatch comes back as a negative count.
    const zip_int64_t got = zip.fread(file, chunk.data(), chunk.size());
    if (got < 0) fail(std::string("damaged: ") + zip.file_strerror(file));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Checked before the sink is called, so the sink never gets more bytes than were declared.
    if (total > info.size) {
      fail("inflates to more than the " + std::to_string(info.size) + " bytes it declares");
    }
    sink(chunk.data(), static_cast<std::size_t>(got));
  }
  if (total != info.size) {
    fail("inflates to " + std::to_string(total) + " bytes, not the " + std::to_string(info.size) + " it declares");
  }
}

}  // namespace stlgeo
