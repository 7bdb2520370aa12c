/*
 * Builds the about box and the start-up splash from gradients drawn in code and labels placed at
 * fixed coordinates. Both windows use TClickLabel and TClickImage, whose OnClick callbacks run
 * only on a left-button release inside the widget. The labels open the web page or a mail address
 * through RunShellOpen, and the close picture rejects the box. AboutBox keeps one box per run
 * behind a QPointer. Each splash registers itself in a list when it is constructed, and
 * SplashShowing prunes destroyed entries before asking whether any is still visible.
 */
#include "app/iAbout.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/DocumentShell.h"
#include "app/QtText.h"
#include "app/ShellCommands.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Vertical two-colour gradient, one colour per row. t runs from 0 on the top row to 1 on the
// bottom row, so with h = 398 row 0 is the top colour and row 397 the bottom one. With h = 1, t
// stays 0 instead of dividing by zero.
QPixmap Gradient(int w, int h, QColor top, QColor bottom) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const double t = h > 1 ? double(y) / (h - 1) : 0.0;
    const QColor c = QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                                      top.greenF() + (bottom.greenF() - top.greenF()) * t,
                                      top.blueF() + (bottom.blueF() - top.blueF()) * t);
    for (int x = 0; x < w; ++x) image.setPixel(x, y, c.rgb());
  }
  return QPixmap::fromImage(image);
}

// Makes a child label at a fixed geometry with the given weight; a positive px sets the pixel
// size, otherwise the default size stays. The text goes through Q, so literal and translated
// strings both fit.
QLabel* Text(QWidget* parent, const char* text, int x, int y, int w, int h, bool bold = false, int px = 0) {
  auto* label = new QLabel(Q(text), parent);
  label->setGeometry(x, y, w, h);
  QFont f = label->font();
  f.setBold(bold);
  if (px > 0) f.setPixelSize(px);
  label->setFont(f);
  return label;
}

// The about box's close spot, drawn as a button so that the user sees where to click.
QPixmap CloseButtonPicture(int w, int h) {
  // Filled transparent so the gradient behind shows around the rounded face.
  QPixmap picture(w, h);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1-pixel outline on whole pixels; at 63 x 32 the face is 56 x
  // 25.
  const QRectF face(3.5, 3.5, w - 7, h - 7);
  p.setPen(QPen(QColor(60, 80, 130), 1));
  p.setBrush(QColor(245, 247, 252));
  p.drawRoundedRect(face, 4, 4);
  const QString text = Q(Tr("app", "Закрыть"));
  QFont f = p.font();
  // The caption shrinks one pixel at a time from 13, never below 8, until it fits 6 pixels inside
  // the face: 50 pixels at the close button's size.
  f.setPixelSize(13);
  while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(text) > face.width() - 6) f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(QColor(20, 30, 60));
  p.drawText(face, Qt::AlignCenter, text);
  return picture;
}

}  // namespace

// Underlined blue with a pointing hand, so it reads as a link.
TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setStyleSheet(QStringLiteral("color: blue"));
  setCursor(Qt::PointingHandCursor);
}

// Only a left-button release still inside the label counts, so pressing and dragging off cancels
// the click; an empty OnClick does nothing.
void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    if (OnClick) forms::Guarded("", [this] { OnClick(); });
}

void TClickImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    if (OnClick) forms::Guarded("", [this] { OnClick(); });
}

// A fixed 398 x 398 box with a full-size gradient label made first, so every widget made after it
// lies above the gradient.
TAboutBox::TAboutBox(QWidget* owner, const std::string& fileVersion) : QDialog(owner) {
  setWindowTitle(Q(Tr("app", "О программе")));
  setProperty("helpContext", kAboutHelpContext);
  setFixedSize(398, 398);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, 398, 398);
  Image1->setScaledContents(true);
  Image1->setPixmap(Gradient(398, 398, QColor(230, 236, 248), QColor(160, 180, 220)));

  ProductName = Text(this, "RO-ZARU Pro", 24, 24, 350, 40, true, 28);
  VerLabel = Text(this, "Version 4.0 Build 560", 24, 68, 350, 20);
  Text(this, Tr("app", "Авторы: команда RO-ZARU"), 24, 110, 350, 20);
  Text(this, Tr("app", "Веб-страница:"), 24, 160, 350, 20, true);
  Label11 = new TClickLabel(Q(kProductWebPage), this);
  Label11->setGeometry(24, 182, 350, 20);
  Text(this, Tr("app", "Поддержка:"), 24, 220, 350, 20, true);
  // mid(7) drops the seven characters of "mailto:", so the label shows just the address while the
  // click opens the full URI.
  Label7 = new TClickLabel(QString::fromUtf8(kSupportMail).mid(7), this);
  Label7->setGeometry(24, 242, 350, 20);
  Text(this, Tr("app", "Почта:"), 24, 280, 350, 20, true);
  Label10 = new TClickLabel(QString::fromUtf8(kGeneralMail).mid(7), this);
  Label10->setGeometry(24, 302, 350, 20);
  Image4 = new TClickImage(this);
  // Bottom-right corner: 398 - 63 = 335 and 398 - 32 = 366.
  Image4->setGeometry(398 - 63, 398 - 32, 63, 32);
  Image4->setCursor(Qt::PointingHandCursor);
  Image4->setPixmap(CloseButtonPicture(63, 32));
  Image4->setToolTip(Q(Tr("app", "Закрыть")));

  Label11->OnClick = [this] { Label11Click(); };
  Label7->OnClick = [this] { Label7Click(); };
  Label10->OnClick = [this] { Label10Click(); };
  Image4->OnClick = [this] { Image4Click(); };

  // The built-in version text stays when fileVersion is empty or yields no label.
  const std::string text = fileVersion.empty() ? std::string() : VersionLabelFromFileVersion(fileVersion);
  if (!text.empty()) VerLabel->setText(QString::fromStdString(text));

}

void TAboutBox::showEvent(QShowEvent* event) {
  // Moves the box so its centre lands on the owner's frame centre; without an owner it stays where
  // it is.
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TAboutBox::Label10Click() { RunShellOpen(kGeneralMail); }
void TAboutBox::Label7Click() { RunShellOpen(kSupportMail); }
void TAboutBox::Label11Click() { RunShellOpen(kProductWebPage); }
void TAboutBox::Image4Click() { reject(); }

// The QPointer turns null once the box is destroyed, so the next call makes a new box instead of
// returning a dangling pointer.
TAboutBox* AboutBox() {
  static QPointer<TAboutBox> box;
  if (!box) box = new TAboutBox(DocumentShell().DialogOwner());
  return box;
}

namespace {

// A function-local static, so the list exists from its first use.
std::vector<QPointer<TLogoForm>>& Splashes() {
  static std::vector<QPointer<TLogoForm>> splashes;
  return splashes;
}

}  // namespace

bool SplashShowing() {
  std::vector<QPointer<TLogoForm>>& splashes = Splashes();
  // Entries of splashes that closed, and so deleted themselves, are dropped first, so isVisible is
  // only called on live windows.
  std::erase_if(splashes, [](const QPointer<TLogoForm>& s) { return s.isNull(); });
  return std::any_of(splashes.begin(), splashes.end(), [](const QPointer<TLogoForm>& s) { return s->isVisible(); });
}

TLogoForm::TLogoForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Registered first, so SplashShowing sees it from construction on.
  Splashes().push_back(this);
  // Closing deletes the splash, which nulls its entry in Splashes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(Tr("app", "Заставка RO-ZARU")));  // a frameless window, but the desktop lists it under its own name
  setProperty("helpContext", kLogoHelpContext);
  setFixedSize(329, 510);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x20, 0x0B, 0x5E));  // 6163232 as a BGR colour value
  setPalette(p);

  Image1 = new TClickImage(this);
  Image1->setGeometry(0, 0, 329, 510);
  Image1->setScaledContents(true);
  // The gradient starts at the palette's window colour, so the top edge matches the background.
  Image1->setPixmap(Gradient(329, 510, QColor(0x20, 0x0B, 0x5E), QColor(0x05, 0x02, 0x20)));
  QLabel* title = Text(this, "RO-ZARU Pro", 0, 160, 329, 40, true, 24);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: white"));
  // Two lines: one line of the subtitle in bold 24-pixel type is wider than the splash.
  QLabel* sub = Text(this, Tr("app", "Ноты из записанной музыки"), 8, 206, 313, 64, true, 24);
  sub->setAlignment(Qt::AlignCenter);
  sub->setWordWrap(true);
  sub->setStyleSheet(QStringLiteral("color: white"));
  Label11 = new TClickLabel(Q(kProductWebPage), this);
  Label11->setGeometry(0, 450, 329, 24);
  Label11->setAlignment(Qt::AlignCenter);
  QFont f = Label11->font();
  f.setBold(true);
  Label11->setFont(f);
  Label11->setStyleSheet(QStringLiteral("color: yellow"));

  Timer1 = new QTimer(this);
  Timer1->setInterval(3000);
  // The timer repeats, but both the timeout and a click stop it before closing, so the splash
  // closes only once.
  Timer1->setSingleShot(false);
  connect(Timer1, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { Timer1Timer(); }); });
  Image1->OnClick = [this] { Image1Click(); };
  Label11->OnClick = [this] { Label11Click(); };

  // Centred on the primary screen's available area; with no screen it stays at its default place.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  Timer1->start();
  show();
  // repaint paints at once instead of waiting for a later event-loop pass, so the splash is drawn
  // before the start-up goes on.
  repaint();
}

void TLogoForm::Timer1Timer() {
  Timer1->stop();
  close();
}

// A click on the picture closes the splash early, stopping the timer first just as the timeout
// does.
void TLogoForm::Image1Click() {
  Timer1->stop();
  close();
}

void TLogoForm::Label11Click() { RunShellOpen(kProductWebPage); }
