/*
 * Builds a compressed MusicXML archive wholly in memory through the loaded zip library. MxlArchive
 * opens an archive on a memory source and adds three entries through AddEntry: the mimetype, the
 * container and the score. It then closes the archive and reads the finished bytes back out of
 * that source. Each Fail overload copies the library's message, releases the error or discards the
 * archive, and throws std::runtime_error.
 */
#include "documents/notation/MxlArchive.h"

#include <memory>
#include <stdexcept>

#include "documents/notation/ZipLibrary.h"

namespace notation {

namespace {

// The library, loaded by MxlArchive before anything here is used.
const zipdetail::ZipApi& Zip() { return *zipdetail::Zip(); }

constexpr char kMimeType[] = "application/vnd.recordare.musicxml";
constexpr char kContainer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container>\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"score.musicxml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

// The message is copied before zip_error_fini releases the error it lives in.
[[noreturn]] void Fail(zip_error_t* error) {
  const std::string message = Zip().zip_error_strerror(error);
  Zip().zip_error_fini(error);
  throw std::runtime_error(message);
}

[[noreturn]] void Fail(zip_t* archive) {
  const std::string message = Zip().zip_strerror(archive);
  Zip().zip_discard(archive);
  throw std::runtime_error(message);
}

// Adds an entry whose bytes live as long as the archive is open.
void AddEntry(zip_t* archive, const char* name, const void* data, size_t size, bool deflate) {
  zip_source_t* source = Zip().zip_source_buffer(archive, data, size, 0);
  if (!source) Fail(archive);
  const zip_int64_t index = Zip().zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  // A source the archive did not take stays the caller's, so it is freed here before failing.
  if (index < 0) {
    Zip().zip_source_free(source);
    Fail(archive);
  }
  if (Zip().zip_set_file_compression(archive, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) Fail(archive);
}

}  // namespace

std::string MxlArchive(const std::string& scoreText) {
  if (!zipdetail::Zip()) throw std::runtime_error("libzip.so.4 does not load");
  zip_error_t error;
  Zip().zip_error_init(&error);
  // The archive is made in memory: the source keeps its bytes after the archive is closed.
  zip_source_t* memory = Zip().zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!memory) Fail(&error);
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> keep(memory, Zip().zip_source_free);
  // The extra reference lets the memory source outlive zip_close, which drops the archive's
  // reference; `keep` drops the last one on return or throw.
  Zip().zip_source_keep(memory);
  zip_t* archive = Zip().zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  if (!archive) Fail(&error);
  Zip().zip_error_fini(&error);
  // Added first and stored, not deflated; the size leaves out the string's terminating null.
  AddEntry(archive, "mimetype", kMimeType, sizeof kMimeType - 1, false);
  AddEntry(archive, "META-INF/container.xml", kContainer, sizeof kContainer - 1, true);
  AddEntry(archive, "score.musicxml", scoreText.data(), scoreText.size(), true);
  if (Zip().zip_close(archive) != 0) Fail(archive);

  zip_stat_t stat;
  Zip().zip_stat_init(&stat);
  // The stat gives the finished archive's size, and opening the source lets the read start at its
  // first byte.
  if (Zip().zip_source_stat(memory, &stat) != 0 || Zip().zip_source_open(memory) != 0)
    throw std::runtime_error(Zip().zip_error_strerror(Zip().zip_source_error(memory)));
  std::string bytes(static_cast<size_t>(stat.size), '\0');
  const zip_int64_t read = Zip().zip_source_read(memory, bytes.data(), bytes.size());
  Zip().zip_source_close(memory);
  // A short or failed read is an error, never a truncated archive.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    throw std::runtime_error(Zip().zip_error_strerror(Zip().zip_source_error(memory)));
  return bytes;
}

}  // namespace notation
