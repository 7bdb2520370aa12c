// Icons on the clipboard, and icons at the size their image really has. The clipboard is Qt's: an icon goes
// there as an icon file under the MIME type "image/vnd.microsoft.icon", beside a picture of it on its
// background as ordinary image data.
#pragma once

#include <QImage>
#include <memory>

#include "platform/forms/Graphics.h"
#include "platform/forms/Icon.h"

class QClipboard;

namespace controls {

// The icon's clipboard format.
inline constexpr const char* kIconClipboardFormat = "image/vnd.microsoft.icon";
// Start-up of the unit (once): the icon format becomes a picture clipboard format of the icon class.
void InitializeClipicon();

// The clipboard receives the icon drawn on the background at its real size, and the icon itself.
void CopyIconToClipboard(const forms::TIcon& icon, forms::TColor backColor);
// Loads the clipboard's icon into the icon; nothing when the clipboard holds none.
void AssignClipboardIcon(forms::TIcon& icon);
// A new icon from the clipboard, or none when it holds no icon or the icon cannot be read.
std::unique_ptr<forms::TIcon> CreateIconFromClipboard();

// The image the icon shows, at its real size (the system's application icon for an empty icon).
QImage CreateRealSizeIcon(const forms::TIcon& icon);
void GetIconSize(const QImage& icon, int& width, int& height);
// Draws the icon at its real size at (x, y).
void DrawRealSizeIcon(forms::TCanvas& canvas, const forms::TIcon& icon, int x, int y);

}  // namespace controls
