// The form library's dragging of controls inside the program: a control begins a drag (at once, or once the
// mouse has moved the threshold away from where it went down), the controls under the mouse are asked
// whether they would take it, and the release drops it on one that would, or cancels it.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace forms {

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// A control that may take a drop.
class TDragTarget {
public:
  virtual ~TDragTarget() = default;
  // Whether a drop of the source at pos (the target's coordinates) would be taken.
  virtual bool DragOver(QWidget* source, QPoint pos, TDragState state) = 0;
  virtual void DragDrop(QWidget* source, QPoint pos) = 0;
};

// The control under a point of the screen that takes drops, or null (FindDragTarget).
TDragTarget* FindDragTarget(QPoint globalPos, QWidget** widget = nullptr);

// The drag of one control. The control passes on its mouse moves, its release and Escape while the drag
// is pending or under way (it holds the mouse from its press on).
class TControlDrag {
public:
  explicit TControlDrag(QWidget* source) : source_(source) {}

  // Begins at globalPos: at once, or when the mouse moves threshold pixels away (-1: the platform's).
  void BeginDrag(QPoint globalPos, bool immediate, int threshold = -1);
  bool Pending() const { return pending_; }
  bool Dragging() const { return dragging_; }
  // True while the move belongs to the drag.
  bool MouseMove(QPoint globalPos);
  // Ends the drag at globalPos: dropped when a target takes it, cancelled otherwise. True when the
  // release belonged to a drag under way.
  bool MouseRelease(QPoint globalPos);
  // Ends a drag without a drop (Escape); a pending one is forgotten.
  void Cancel();

  std::function<void()> OnStartDrag;
  // After a drop not taken (at the last place of the mouse): the control ends what it did with the mouse.
  std::function<void(QPoint globalPos)> OnDragCanceled;
  // The end: the target that took the drop (null when none), at pos in its coordinates.
  std::function<void(QWidget* target, QPoint pos)> OnEndDrag;

private:
  void Start();
  void Finish(QPoint globalPos, bool drop);
  void Track(QPoint globalPos);

  QWidget* source_;
  QPoint start_, last_;
  int threshold_ = 0;
  bool pending_ = false, dragging_ = false;
  QPointer<QWidget> over_;
};

}  // namespace forms
