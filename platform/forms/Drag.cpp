/*
 * A drag is pending after BeginDrag until the mouse passes the threshold, and then it is under
 * way. MouseMove routes through Track, which sends enter, move and leave to the drag target under
 * the mouse. A release or Cancel goes through Finish, which asks the target once more and then
 * drops or cancels, and OnEndDrag comes last either way.
 */
#include "platform/forms/Drag.h"

#include <QApplication>

namespace forms {

TDragTarget* FindDragTarget(QPoint globalPos, QWidget** widget) {
  // The search walks from the deepest widget up through its parents, so a child that is not a
  // target lets its nearest target ancestor take the drop.
  for (QWidget* w = QApplication::widgetAt(globalPos); w != nullptr; w = w->parentWidget())
    if (auto* target = dynamic_cast<TDragTarget*>(w)) {
      if (widget != nullptr) *widget = w;
      return target;
    }
  if (widget != nullptr) *widget = nullptr;
  return nullptr;
}

void TControlDrag::BeginDrag(QPoint globalPos, bool immediate, int threshold) {
  if (dragging_) return;
  start_ = last_ = globalPos;
  threshold_ = threshold < 0 ? QApplication::startDragDistance() : threshold;
  pending_ = true;
  if (immediate) Start();
}

void TControlDrag::Start() {
  pending_ = false;
  dragging_ = true;
  over_ = nullptr;
  if (OnStartDrag) OnStartDrag();
}

bool TControlDrag::MouseMove(QPoint globalPos) {
  if (pending_ || dragging_) last_ = globalPos;
  if (pending_) {
    const QPoint d = globalPos - start_;
    // The drag stays pending while both axes stay under the threshold. With a threshold of 4, a
    // move of (3,-3) stays pending, while (4,0) starts the drag.
    if (std::abs(d.x()) < threshold_ && std::abs(d.y()) < threshold_) return true;
    Start();
  }
  if (!dragging_) return false;
  Track(globalPos);
  return true;
}

// Tells the control under the mouse that the drag entered, moved over or left it.
void TControlDrag::Track(QPoint globalPos) {
  QWidget* widget = nullptr;
  TDragTarget* target = FindDragTarget(globalPos, &widget);
  if (widget != over_) {
    // over_ is a QPointer, so a widget destroyed mid-drag reads as null and gets no leave.
    if (auto* old = dynamic_cast<TDragTarget*>(over_.data()))
      old->DragOver(source_, over_->mapFromGlobal(globalPos), dsDragLeave);
    over_ = widget;
    if (target != nullptr) target->DragOver(source_, widget->mapFromGlobal(globalPos), dsDragEnter);
  } else if (target != nullptr) {
    target->DragOver(source_, widget->mapFromGlobal(globalPos), dsDragMove);
  }
}

bool TControlDrag::MouseRelease(QPoint globalPos) {
  if (pending_) {
    pending_ = false;
    // A release before the threshold was passed ends the pending drag and returns false, leaving
    // the release to the control.
    return false;
  }
  if (!dragging_) return false;
  last_ = globalPos;
  Finish(globalPos, true);
  return true;
}

void TControlDrag::Cancel() {
  pending_ = false;
  if (dragging_) Finish(last_, false);
}

void TControlDrag::Finish(QPoint globalPos, bool drop) {
  dragging_ = false;
  over_ = nullptr;
  QWidget* widget = nullptr;
  // A cancel skips the search, so it always ends through OnDragCanceled with the last mouse
  // position.
  TDragTarget* target = drop ? FindDragTarget(globalPos, &widget) : nullptr;
  QPoint pos;
  bool accepted = false;
  if (target != nullptr) {
    pos = widget->mapFromGlobal(globalPos);
    // The drop counts only when this final DragOver answers true; otherwise OnEndDrag gets a null
    // target and a zero point.
    accepted = target->DragOver(source_, pos, dsDragMove);
  }
  if (!accepted) {
    if (OnDragCanceled) OnDragCanceled(last_);
    widget = nullptr;
    pos = QPoint();
  } else {
    target->DragDrop(source_, pos);
  }
  if (OnEndDrag) OnEndDrag(widget, pos);
}

}  // namespace forms
