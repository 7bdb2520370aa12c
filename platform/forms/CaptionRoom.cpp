/*
 * The bold caption's pixel width plus six font line heights, used to raise a window's minimum
 * width so that it never falls below that sum.
 */
#include "platform/forms/CaptionRoom.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace forms {

int CaptionRoom(const QWidget& window) {
  QFont title = window.font();
  title.setBold(true);
  const QFontMetrics metrics(title);
  return metrics.horizontalAdvance(window.windowTitle()) + 6 * metrics.height();
}

// An existing larger minimum width is kept.
void KeepCaptionWhole(QWidget& window) { window.setMinimumWidth(std::max(window.minimumWidth(), CaptionRoom(window))); }

}  // namespace forms
