// The picture formats of the form library: graphic classes registered by file extension (with the
// description the file dialogs show) and by clipboard format (a MIME type), so that a picture reads any
// registered kind of file or clipboard data.
#pragma once

#include <QMimeData>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Graphics.h"

namespace forms {

using TFileLoader = std::function<std::unique_ptr<TGraphic>(const std::vector<uint8_t>& bytes)>;
using TClipboardLoader = std::function<std::unique_ptr<TGraphic>(const QMimeData& data)>;

struct TFileFormat {
  std::string extension;  // lower case, without the dot
  std::string description;
  std::string className;
  TFileLoader load;
};

// Registers (or replaces) the graphic class for an extension.
void RegisterFileFormat(const std::string& extension, const std::string& description, const std::string& className,
                        TFileLoader load);
void RegisterClipboardFormat(const std::string& mimeType, const std::string& className, TClipboardLoader load);
// Removes every file and clipboard format of the class.
void UnregisterGraphicClass(const std::string& className);

// The format of an extension (any case, with or without the dot); null when none is registered.
const TFileFormat* FindFileFormat(const std::string& extension);
// "Description (*.ext)|*.ext" for every registered extension, joined by "|".
std::string GraphicFilter();
bool SupportsClipboardFormat(const QMimeData& data);

// Reads a picture file by its extension; EInvalidGraphic ("Unknown picture file extension (.x)") for an
// extension no class is registered for.
std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& path);
// The first registered format the clipboard data holds; null when it holds none.
std::unique_ptr<TGraphic> LoadPictureFromClipboard(const QMimeData& data);

}  // namespace forms
