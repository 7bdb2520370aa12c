// A paint box: a plain widget that leaves its painting and its mouse to the window that owns it.
#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWidget>
#include <functional>

#include "platform/forms/Guard.h"

class TPaintBox : public QWidget {
public:
  explicit TPaintBox(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  std::function<void(QPainter&, const QRect&)> onPaint;
  std::function<void(QMouseEvent*)> onMouseDown;
  std::function<void(QMouseEvent*)> onMouseMove;
  std::function<void(QMouseEvent*)> onMouseUp;
  std::function<void()> onResize;
  // Takes the wheel turn (delta 120 a notch, Ctrl held); without it the wheel goes to the parent.
  std::function<void(int delta, bool ctrl)> onWheel;

protected:
  void paintEvent(QPaintEvent* event) override {
    if (!onPaint) return;
    QPainter painter(this);
    const QRect clip = event->rect();
    forms::Guarded("", [&] { onPaint(painter, clip); });
  }
  void mousePressEvent(QMouseEvent* event) override { Forward(onMouseDown, event); }
  void mouseMoveEvent(QMouseEvent* event) override { Forward(onMouseMove, event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Forward(onMouseUp, event); }
  void wheelEvent(QWheelEvent* event) override {
    if (!onWheel) {
      event->ignore();
      return;
    }
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    forms::Guarded("", [&] { onWheel(delta, ctrl); });
    event->accept();
  }
  void resizeEvent(QResizeEvent*) override {
    if (onResize) forms::Guarded("", [&] { onResize(); });
  }

private:
  static void Forward(const std::function<void(QMouseEvent*)>& handler, QMouseEvent* event) {
    if (!handler) return;
    forms::Guarded("", [&] { handler(event); });
    event->accept();
  }
};
