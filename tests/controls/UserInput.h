/*
 * Builds mouse, enter, leave and key events and delivers each straight to a widget with
 * QApplication::sendEvent, so the handlers run before the call returns. Mouse builds every mouse
 * event, and the other helpers send its events in the order a window system would deliver them.
 */
#pragma once
// A user's mouse and keys, sent to a widget as the window system would deliver them.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace controlstest {

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A release reports no button held; a press or a move reports the given button as held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  // A move names no button of its own, and the global position is mapped from the widget-local
  // point.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                held, modifiers);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
  Mouse(w, QEvent::MouseButtonPress, at, b, m);
}
inline void Release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
  Mouse(w, QEvent::MouseButtonRelease, at, b, m);
}
inline void MoveTo(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseMove, at); }
inline void Click(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
  Press(w, at, b, m);
  Release(w, at, b, m);
}
inline void DoubleClick(QWidget* w, QPoint at) {
  // A full click comes first, then the second press arrives as MouseButtonDblClick and is followed
  // by its own release.
  Click(w, at);
  Mouse(w, QEvent::MouseButtonDblClick, at);
  Release(w, at);
}
inline void Enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
  QApplication::sendEvent(w, &e);
}
inline void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
// A key pressed and released; text is what the key types.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, m, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, m, text);
  QApplication::sendEvent(w, &release);
}
inline void Type(QWidget* w, const QString& text) {
  // The key code is the uppercase character's code, so 'a' gives Qt::Key_A with the text "a".
  for (QChar c : text) Key(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

}  // namespace controlstest
