/*
 * Keeps two registries of picture formats, one keyed by file extension and one by clipboard MIME
 * type; each entry names a graphic class and a loader. Registering replaces an earlier entry with
 * the same key, and UnregisterGraphicClass drops a class from both registries. The lookups, the
 * filter string and the loaders read the entries in registration order.
 */
#include "platform/forms/Picture.h"

#include <QString>
#include <algorithm>
#include <iterator>

#include "platform/base/RegularFile.h"

namespace forms {

namespace {

struct ClipboardFormat {
  std::string mimeType;
  std::string className;
  TClipboardLoader load;
};

std::vector<TFileFormat>& FileFormats() {
  static std::vector<TFileFormat> formats;
  return formats;
}

std::vector<ClipboardFormat>& ClipboardFormats() {
  static std::vector<ClipboardFormat> formats;
  return formats;
}

std::string Lower(std::string s) {
  // Drops one leading dot, then lowercases, so ".ICO" and "ico" both give "ico".
  if (!s.empty() && s[0] == '.') s.erase(0, 1);
  return QString::fromStdString(s).toLower().toStdString();
}

}  // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description, const std::string& className,
                        TFileLoader load) {
  const std::string ext = Lower(extension);
  // A new registration for an extension replaces the old one and moves to the end of the list, and
  // so to the end of the filter.
  std::erase_if(FileFormats(), [&](const TFileFormat& f) { return f.extension == ext; });
  FileFormats().push_back({ext, description, className, std::move(load)});
}

void RegisterClipboardFormat(const std::string& mimeType, const std::string& className, TClipboardLoader load) {
  std::erase_if(ClipboardFormats(), [&](const ClipboardFormat& f) { return f.mimeType == mimeType; });
  ClipboardFormats().push_back({mimeType, className, std::move(load)});
}

void UnregisterGraphicClass(const std::string& className) {
  std::erase_if(FileFormats(), [&](const TFileFormat& f) { return f.className == className; });
  std::erase_if(ClipboardFormats(), [&](const ClipboardFormat& f) { return f.className == className; });
}

const TFileFormat* FindFileFormat(const std::string& extension) {
  const std::string ext = Lower(extension);
  // The pointer stays valid only until the registry changes.
  for (const TFileFormat& f : FileFormats())
    if (f.extension == ext) return &f;
  return nullptr;
}

std::string GraphicFilter() {
  std::string filter;
  for (const TFileFormat& f : FileFormats()) {
    if (!filter.empty()) filter += '|';
    // An entry described "Icon" for ico adds "Icon (*.ico)|*.ico", with entries joined by '|'.
    filter += f.description + " (*." + f.extension + ")|*." + f.extension;
  }
  return filter;
}

bool SupportsClipboardFormat(const QMimeData& data) {
  return std::any_of(ClipboardFormats().begin(), ClipboardFormats().end(),
                     [&](const ClipboardFormat& f) { return data.hasFormat(QString::fromStdString(f.mimeType)); });
}

std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory name, so "a.b/file" has no extension and
  // fails with "(.)".
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
  const TFileFormat* format = FindFileFormat(ext);
  if (!format) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::string read;
  if (!platform::ReadRegularFile(path, read)) throw EReadError("Cannot open file \"" + path + "\"");
  return format->load(std::vector<uint8_t>(read.begin(), read.end()));
}

std::unique_ptr<TGraphic> LoadPictureFromClipboard(const QMimeData& data) {
  for (const ClipboardFormat& f : ClipboardFormats())
    if (data.hasFormat(QString::fromStdString(f.mimeType))) return f.load(data);
  return nullptr;
}

}  // namespace forms
