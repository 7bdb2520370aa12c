// The list of open documents: every document that has a window, held by a shared reference from the
// moment its window is made until the window is destroyed, in the order of addition. The shell uses it to
// find the audio window and the window of a file, and to number untitled documents per kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/TPtr.h"
#include "core/TSerial.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kUnknownDataKindText = RZ_TEXT("documents", "Неизвестный тип данных");

class TQUILState : public TSerial {
public:
  TQUILState() = default;
  TQUILState(const TQUILState&) = delete;
  TQUILState& operator=(const TQUILState&) = delete;
  ~TQUILState() override;

  // Appends the document unless the same object is listed already; an empty reference is ignored.
  void Add(const TPtr<TWinData>& document);
  // Takes the entry holding the same object out of the list; nothing when none does.
  void Remove(const TWinData* document);
  void Clear();

  const std::vector<TPtr<TWinData>>& Documents() const { return documents_; }

  // The largest untitled number among the listed documents of the kind; 0 when there is none.
  uint32_t GetMaxWindowNumber(TDocKind kind) const;
  // The document's own number when it is not 0 and no other listed document of its kind has it;
  // otherwise one more than the largest number of its kind (the document counted when it is listed).
  uint32_t GetWindowNumber(const TWinData& document) const;
  // The window of the first listed document with a window whose path equals the given one; null for an
  // empty path or when none does. Paths are compared exactly: on this system names differing only in
  // case are different files.
  TMDIChild* FindWindowByFileName(const std::string& path) const;
  // The window of the first listed audio document that has one; null when none has.
  TMDIChild* GetSourceWaveWindow() const;

  // Record "TQUILState", version 0: the count, then for each document its kind (u32) and its shared entry
  // under its class name, so that a document that is also another's source is stored once.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

  // GetWindowNumber against the process-wide list, or against an empty list while there is none.
  static uint32_t NumberInOpenList(const TWinData& document);

private:
  std::vector<TPtr<TWinData>> documents_;
};

// The process-wide list of open documents: the main window makes it at start, sets it here, and deletes it
// (after clearing the pointer) when it closes. Null while there is none.
TQUILState* GetQUILState();
void SetQUILState(TQUILState* list);
