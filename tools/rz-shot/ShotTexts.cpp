#include "tools/rz-shot/ShotTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTabBar>
#include <QTextItem>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/FileReplace.h"
#include "platform/base/SaveBytes.h"

namespace rzshot {

namespace {

std::set<std::string>& Recorded() {
  static std::set<std::string> texts;
  return texts;
}

std::string Where(const QObject* object) {
  std::string path;
  for (const QObject* o = object; o; o = o->parent()) {
    const std::string name = o->objectName().isEmpty() ? o->metaObject()->className() : o->objectName().toStdString();
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

void Keep(const QObject* object, const char* what, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  Recorded().insert(Where(object) + " " + what + ": " + text.toStdString());
}

void KeepAction(const QAction* action) {
  Keep(action, "text", action->text());
  Keep(action, "tool tip", action->toolTip());
  Keep(action, "status tip", action->statusTip());
  if (const QMenu* menu = action->menu()) Keep(menu, "title", menu->title());
}

void KeepItems(const QAbstractItemView* view) {
  const QAbstractItemModel* model = view->model();
  if (!model) return;
  for (int row = 0; row < model->rowCount(); ++row)
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      Keep(view, "item", model->data(index, Qt::DisplayRole).toString());
      Keep(view, "item tip", model->data(index, Qt::ToolTipRole).toString());
    }
  for (int column = 0; column < model->columnCount(); ++column)
    Keep(view, "heading", model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

void KeepWidget(const QWidget* w) {
  if (w->isWindow()) Keep(w, "title", w->windowTitle());
  Keep(w, "tool tip", w->toolTip());
  Keep(w, "status tip", w->statusTip());
  Keep(w, "what's this", w->whatsThis());
  Keep(w, "accessible name", w->accessibleName());
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) Keep(w, "text", button->text());
  if (auto* label = qobject_cast<const QLabel*>(w)) Keep(w, "text", label->text());
  if (auto* group = qobject_cast<const QGroupBox*>(w)) Keep(w, "title", group->title());
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    Keep(w, "text", edit->text());
    Keep(w, "placeholder", edit->placeholderText());
  }
  if (auto* combo = qobject_cast<const QComboBox*>(w))
    for (int i = 0; i < combo->count(); ++i) Keep(w, "item", combo->itemText(i));
  if (auto* tabs = qobject_cast<const QTabBar*>(w))
    for (int i = 0; i < tabs->count(); ++i) {
      Keep(w, "tab", tabs->tabText(i));
      Keep(w, "tab tip", tabs->tabToolTip(i));
    }
  if (auto* menu = qobject_cast<const QMenu*>(w)) Keep(w, "title", menu->title());
  if (auto* view = qobject_cast<const QAbstractItemView*>(w)) KeepItems(view);
  for (const QAction* action : w->actions()) KeepAction(action);
}

// A shown label, button or group title narrower than its text: the text is cut. Kept as "clipped: ...".
void KeepClipped(const QWidget* w) {
  if (!w->isVisible()) return;
  QString text;
  int needs = 0;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) return;
    text = label->text();
    needs = label->sizeHint().width();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    const bool captioned = button->inherits("QPushButton") || button->inherits("QCheckBox") ||
                           button->inherits("QRadioButton");
    if (button->text().isEmpty() || !captioned) return;
    text = button->text();
    needs = button->minimumSizeHint().width();
  } else if (auto* group = qobject_cast<const QGroupBox*>(w)) {
    if (group->title().isEmpty()) return;
    text = group->title();
    needs = group->minimumSizeHint().width();
  } else {
    return;
  }
  if (needs > w->width())
    Recorded().insert("clipped: " + Where(w) + ": " + text.toStdString() + " (needs " + std::to_string(needs) +
                      " pixels, has " + std::to_string(w->width()) + ")");
}

// A paint engine that draws nothing and keeps every text painted on it: the texts that controls paint
// themselves (status lines, rulers, calendars, list boxes of their own) are read as the screen shows them.
class TTextKeepingEngine : public QPaintEngine {
public:
  TTextKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<QString> texts;
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  // Nothing but the texts is drawn (QPaintEngine's own shapes call one another without end).
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // Claiming every feature, the engine gets rectangles, ellipses and lines as paths: QPaintEngine's own
  // drawPath would warn once for each on the standard error stream, where the boxes rz-shot answers go.
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { texts.push_back(item.text()); }
  Type type() const override { return QPaintEngine::User; }
};

// A window-sized surface on that engine.
class TTextKeepingDevice : public QPaintDevice {
public:
  explicit TTextKeepingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<QString>& Texts() const { return engine_.texts; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

private:
  QSize size_;
  mutable TTextKeepingEngine engine_;
};

// The texts a visible window paints, its children's with them.
void KeepPaintedTexts(QWidget* window) {
  if (!window->isVisible() || window->size().isEmpty()) return;
  TTextKeepingDevice device(window->size());
  window->render(&device);
  for (const QString& text : device.Texts()) Keep(window, "painted", text);
}

}  // namespace

void RecordShownTexts() {
  if (!std::getenv("RZ_SHOT_TEXTS")) return;
  for (QWidget* w : QApplication::allWidgets()) {
    KeepWidget(w);
    KeepClipped(w);
    if (w->isWindow()) KeepPaintedTexts(w);
    // Actions that no widget shows yet (a menu not opened) are children of their window.
    if (w->isWindow())
      for (const QAction* action : w->findChildren<QAction*>()) KeepAction(action);
  }
}

std::string WriteShownTexts(const std::vector<std::string>& boxes) {
  const char* path = std::getenv("RZ_SHOT_TEXTS");
  if (!path) return "";
  RecordShownTexts();
  std::string text;
  for (const std::string& line : Recorded()) text += line + "\n";
  for (const std::string& box : boxes) text += "message box: " + box + "\n";
  // Saved as every save: a descriptor's name (/dev/fd/3 of a caller that reads it) at its position.
  platform::SaveFailure failure;
  if (platform::SaveBytes(path, text.data(), text.size(), failure)) return "";
  return failure.opening ? WithSaveOpenReason(failure.name, path, failure.error)
                         : WithSystemReason(failure.name, failure.error);
}

}  // namespace rzshot
