/*
 * Helpers that the document window classes call, plus the non-template parts of
 * MakeDocumentWindow. Every write goes through RunReported, so a failure becomes an error box
 * under the caption and a false answer rather than an exception leaving the handler.
 */
#include "app/DocumentWindowSupport.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "core/TNotes.h"
#include "documents/notation/NotationFile.h"
#include "platform/base/Exception.h"
#include "platform/base/Translation.h"

QLabel* AddTitleView(TMDIChild* window) {
  // Parented to the window, the layout becomes its layout; the connection below keeps the label's
  // text equal to later titles.
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* label = new QLabel(window->windowTitle(), window);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  QObject::connect(window, &QWidget::windowTitleChanged, label, &QLabel::setText);
  return label;
}

void SetCtrlEnterShortcut(QAction* action) {
  action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

bool WriteDocumentReported(TMDIChild* window, const std::string& path, const std::string& caption,
                           const std::function<bool(const std::string&)>& baseWriteTo) {
  // If SaveDocumentAs throws, baseWriteTo is not called.
  return RunReported(caption, [&] {
    SaveDocumentAs(window->Document(), path);
    baseWriteTo(path);
  });
}

std::string WithSheetMusicFilter(const std::string& filter) {
  const std::string entry = std::string(platform::Tr("app", "Ноты MusicXML (*.musicxml *.mxl)")) + "|*.musicxml;*.mxl";
  // The last entry is its description and its patterns: the two last parts.
  const size_t patterns = filter.rfind('|');
  // The patterns == 0 test keeps patterns - 1 from wrapping. For "Text|*.txt|All|*.*", the entry
  // goes before "|All|*.*". For the single pair "All|*.*" there is no earlier '|', so the entry is
  // appended after it.
  const size_t description = patterns == std::string::npos || patterns == 0 ? std::string::npos : filter.rfind('|', patterns - 1);
  if (description == std::string::npos) return filter.empty() ? entry : filter + "|" + entry;
  return filter.substr(0, description) + "|" + entry + filter.substr(description);
}

bool ExportSheetMusicReported(const TWinData* document, const TNotes* notes, const std::string& path,
                              const std::string& caption, bool& handled, std::optional<GridDivision> grid,
                              bool transcription) {
  // handled comes from the path's format alone, before any write. The caller must read handled to
  // tell a path that is not sheet music from a failed export, since both answer false.
  handled = notation::NotationFormatOf(path) != notation::NotationFormat::None;
  if (!handled) return false;
  return WriteSheetMusicReported(document, notes, path, caption, grid, transcription);
}

bool WriteSheetMusicReported(const TWinData* document, const TNotes* notes, const std::string& path,
                             const std::string& caption, std::optional<GridDivision> grid, bool transcription) {
  return RunReported(caption, [&] {
    const TNotes empty;
    // With no notes an empty TNotes is written, so a file is still produced.
    const TNotes& written = notes ? *notes : empty;
    notation::NotationOptions options;
    if (document) options.title = document->baseName;
    options.trackNames = written.trackNames;
    options.grid = grid;
    options.oneInstrument = transcription;
    std::string error;
    // SaveNotationFile reports failure as false plus text; throwing it lets RunReported show that
    // text.
    if (!notation::SaveNotationFile(path, written, notation::DocumentMapOf(written), options, error))
      throw std::runtime_error(error);
  });
}

void ShowDocumentWindow(TMDIChild* window) { DocumentShell().AddDocumentWindow(window); }

// MakeDocumentWindow calls this before constructing the window, so there is nothing to delete.
void ThrowWindowAlreadyOpen() { throw platform::Exception(kWindowAlreadyOpenText.Shown()); }
