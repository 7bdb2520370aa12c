/*
 * Maps the library's string-table numbers to their texts and installs the library's two hand
 * cursors in the screen's cursor table once per process.
 */
#include "controls/Zxconst.h"

#include <QCursor>
#include <map>
#include <mutex>

#include "controls/Zxcconst.h"
#include "controls/Zxgconst.h"
#include "platform/forms/Cursor.h"

namespace controls {

// The table is built on the first call, and a number outside it gives an empty string rather than
// an error.
std::string LoadStr(int id) {
  static const std::map<int, const char*> table{
      {61092, SUnknownGIFVersion}, {61093, SGIFEncodeError}, {61094, SGIFDecodeError},
      {61095, SBadGIFCodeSize},    {61096, SWrongGIFColors}, {61097, SBadGIFExtension},
      {61098, SNoGIFData},         {61099, SChangeGIFSize},  {61100, SGIFImage},
      {61233, SDateMaxLimit},      {61234, SDateMinLimit},   {61235, SDateOutOfRange},
      {61254, SInformation},       {61255, SLoadLibError},   {61256, SNotExecutable},
      {61257, SNotImplemented},    {61258, SPrevMonth},      {61259, SPrevYear},
      {61260, SNextMonth},         {61261, SNextYear},       {61262, SDateDlgTitle},
      {61263, SDefaultFilter},     {61264, SBrowse}};
  auto it = table.find(id);
  return it == table.end() ? std::string() : std::string(it->second);
}

void InitializeZxConst() {
  static std::once_flag once;
  // std::call_once runs the cursor set-up only on the first call, even when callers race, so later
  // calls leave the cursor table as it is.
  std::call_once(once, [] {
    forms::SetCursorShape(crHand, QCursor(Qt::PointingHandCursor));
    forms::SetCursorShape(crDragHand, QCursor(Qt::ClosedHandCursor));
  });
}

}  // namespace controls
