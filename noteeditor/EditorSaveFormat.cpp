/*
 * Decides what a note editor save writes from the file name and the save dialog's chosen type,
 * builds the dialog's filter list, and builds the message shown when a name is refused. The name's
 * extension decides first, and the chosen type is used only when the extension says nothing the
 * editor knows.
 */
#include "noteeditor/EditorSaveFormat.h"

#include <algorithm>
#include <cctype>

#include "app/DocumentWindowSupport.h"
#include "audio/WaveReader.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// The extension after the file name's last dot, in small letters; empty without one.
std::string ExtensionOf(const std::string& path) {
  // Only '/' separates folders here. A dot within a folder name is never read as the extension.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A name whose only dot is its first character, such as ".wne", counts as having no extension.
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

TEditorSaveFormat EditorSaveFormat(const std::string& path, int chosenType) {
  const std::string ext = ExtensionOf(path);
  if (ext == "wne") return TEditorSaveFormat::Own;
  if (ext == "mid" || ext == "midi") return TEditorSaveFormat::Midi;
  // The extensions the editor writes are matched before the refusal list, so none of them can be
  // refused.
  if (ext == "musicxml" || ext == "mxl" || ext == "xml") return TEditorSaveFormat::SheetMusic;
  // The program's other documents and every audio file it reads.
  if (ext == "gs" || ext == "nt" || ext == "sce" || ext == "rmi" ||
      (!ext.empty() && TWaveReader::TypeOfExtension(ext.c_str()) != TWaveReader::ftNone))
    return TEditorSaveFormat::Refused;
  // Reached for a name with no extension or an unknown one. For example, "tune" with chosen type 2
  // gives Midi, and any other type gives the editor's own file.
  if (chosenType == kEditorMidiType) return TEditorSaveFormat::Midi;
  if (chosenType == kEditorSheetMusicType) return TEditorSaveFormat::SheetMusic;
  return TEditorSaveFormat::Own;
}

std::string EditorSaveFilter() {
  // The editor's own filter, then MIDI files and sheet music before "all files".
  const std::string own = Tr("noteeditor", "Редактор Radedeza файлы (*.wne)|*.wne|Все файлы (*.*)|*.*");
  // The position of the second '|', which ends the first description and pattern pair. For
  // "A|*.wne|B|*.*", the MIDI pair goes in after "A|*.wne", and the remaining "|B|*.*" follows it.
  const size_t all = own.find('|', own.find('|') + 1);
  const std::string midi = std::string(Tr("noteeditor", "MIDI-файлы (*.mid)")) + "|*.mid;*.midi";
  return WithSheetMusicFilter(own.substr(0, all) + "|" + midi + own.substr(all));
}

std::string EditorSaveRefusalText(const std::string& path) {
  return platform::Fill(Tr("noteeditor", "Имя <%1> - имя файла другого вида.\nНотный редактор сохраняет свой файл "
                                         "(.wne), MIDI-файл (.mid) и ноты MusicXML (.musicxml, .mxl)."),
                        {path});
}
