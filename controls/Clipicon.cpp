/*
 * Moves icons between forms icons and Qt's clipboard, and produces an icon's image at its real
 * size. Copying writes two things: a picture flattened onto a background colour, and the icon file
 * under kIconClipboardFormat. Reading takes only the icon-file bytes. An empty icon is drawn as
 * the style's desktop icon, or as a transparent square when no widget application runs, at the
 * style's large-icon size or 32.
 */
#include "controls/Clipicon.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMimeData>
#include <QStyle>
#include <mutex>

#include "platform/forms/Picture.h"

namespace controls {

namespace {

// Without an application instance there is no clipboard, and the functions below then do nothing
// or return empty.
QClipboard* Clipboard() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

std::vector<uint8_t> ClipboardIconBytes() {
  QClipboard* clipboard = Clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  // An empty result means the clipboard has no icon; callers treat it that way.
  if (!data || !data->hasFormat(kIconClipboardFormat)) return {};
  const QByteArray bytes = data->data(kIconClipboardFormat);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The system's icon size, for an icon without an image.
int SystemIconSize() {
  if (QApplication::instance() && qobject_cast<QApplication*>(QApplication::instance()))
    return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
  return 32;
}

}  // namespace

void InitializeClipicon() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The registered reader builds a new icon from the format's bytes.
    forms::RegisterClipboardFormat(kIconClipboardFormat, "TIcon", [](const QMimeData& data) {
      auto icon = std::make_unique<forms::TIcon>();
      const QByteArray bytes = data.data(kIconClipboardFormat);
      icon->LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      return std::unique_ptr<forms::TGraphic>(std::move(icon));
    });
  });
}

void CopyIconToClipboard(const forms::TIcon& icon, forms::TColor backColor) {
  QClipboard* clipboard = Clipboard();
  if (!clipboard) return;
  const QImage real = CreateRealSizeIcon(icon);
  // RGB32 has no alpha, so the icon's transparent parts take backColor.
  QImage picture(real.size(), QImage::Format_RGB32);
  picture.fill(forms::ColorToQRgb(backColor));
  {
    QPainter painter(&picture);
    painter.drawImage(0, 0, real);
  }
  auto* data = new QMimeData;
  data->setImageData(picture);
  // An empty icon is saved as an icon file made from the image CreateRealSizeIcon returns.
  const std::vector<uint8_t>& file = icon.GetEmpty() ? forms::MakeIconFile(real) : icon.SaveToBytes();
  data->setData(kIconClipboardFormat, QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
  // The clipboard takes ownership of data.
  clipboard->setMimeData(data);
}

void AssignClipboardIcon(forms::TIcon& icon) {
  const std::vector<uint8_t> bytes = ClipboardIconBytes();
  // The icon is left unchanged when none is present. An error from loading propagates here, unlike
  // in CreateIconFromClipboard.
  if (!bytes.empty()) icon.LoadFromBytes(bytes);
}

std::unique_ptr<forms::TIcon> CreateIconFromClipboard() {
  const std::vector<uint8_t> bytes = ClipboardIconBytes();
  if (bytes.empty()) return nullptr;
  auto icon = std::make_unique<forms::TIcon>();
  try {
    icon->LoadFromBytes(bytes);
  } catch (const platform::Exception&) {
    return nullptr;
  }
  return icon;
}

QImage CreateRealSizeIcon(const forms::TIcon& icon) {
  if (!icon.GetEmpty()) return icon.Image();
  const int size = SystemIconSize();
  if (qobject_cast<QApplication*>(QApplication::instance()))
    return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(size, size).toImage();
  QImage blank(size, size, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  return blank;
}

void GetIconSize(const QImage& icon, int& width, int& height) {
  // A null image takes the system icon size.
  if (icon.isNull()) {
    width = height = SystemIconSize();
    return;
  }
  width = icon.width();
  height = icon.height();
}

void DrawRealSizeIcon(forms::TCanvas& canvas, const forms::TIcon& icon, int x, int y) {
  const QImage image = CreateRealSizeIcon(icon);
  canvas.Painter().drawImage(x, y, image);
}

}  // namespace controls
