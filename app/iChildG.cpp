/*
 * Shows a semitone analysis document in an MDI window. The constructor takes the document's
 * TGSData and its spectrum. It then builds a menu bar whose recognition menu stays hidden, a tool
 * row with the MIDI button and a length label, and the TGSView picture area. OpenGsWindow creates
 * the window and then calls DrawAnalysis, which turns the drawn analysis into an RGB32 image,
 * reveals the menu and sets the grid from any found map. The menu action, the button and a double
 * click on the picture all lead to doTranscribeExecute.
 */
#include "app/iChildG.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/DocumentWindowSupport.h"
#include "app/Ierrors.h"
#include "app/ToolBarGlyphs.h"
#include "app/iChildW.h"
#include "appmodel/GSPicture.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "platform/forms/Guard.h"
#include "recognition/TProcessorPlugin.h"
#include "platform/base/Translation.h"

using platform::Tr;

// The picture stretched over the client area; a double click starts the recognition.
namespace {

// The client-area widget. It holds only its owner and reads the picture and the grid from it on
// each paint.
class TGSView : public QWidget {
public:
  TGSView(TGSChild* owner) : QWidget(owner), owner_(owner) {
    setObjectName("GSView");
    setToolTip(QString::fromUtf8(Tr("app", "Двойной щелчок запускает обработку")));
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The window's keys (F1 for its topic, Ctrl+Enter) reach it through the picture: without a widget that
    // takes the focus, an active GS window left the keys to the frame, and F1 showed the help's contents.
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  // Stretches the picture over the whole widget without keeping its proportions; until
  // DrawAnalysis runs, the area is black. The grid is drawn over either.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (owner_->Picture().isNull())
      painter.fillRect(rect(), Qt::black);
    else
      painter.drawImage(rect(), owner_->Picture());
    owner_->PaintGrid(painter, rect());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Only a left double click transcribes.
    if (event->button() != Qt::LeftButton) return;
    forms::Guarded("", [this] { owner_->doTranscribeExecute(); });
  }

private:
  TGSChild* owner_;
};

}  // namespace

TGSChild::TGSChild(const TPtr<TWinData>& document) : TMDIChild(document) {
  SetHelpContext(10673);
  SaveDlg.DefaultExt = "gs";
  SaveDlg.FileName = "*.gs";
  SaveDlg.Filter = Tr("app", "GS файлы (*.gs)|*.gs|Все файлы (*.*)|*.*");
  SaveDlg.Title = Tr("app", "Сохранение GS файлов");
  // Null when the document is not a TGSData. The spectrum then stays empty, and DrawAnalysis draws
  // an empty analysis.
  data_ = document.DynamicCast<TGSData>();
  if (data_) spectrum_ = data_->spectrum;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  // The window's own menu bar; its "Распознать" menu stays hidden until the picture is drawn.
  auto* menuBar = new QMenuBar(this);
  Transcribe1 = menuBar->addMenu(QString::fromUtf8(Tr("app", "Распознать")));
  Transcribe1->setObjectName("Transcribe1");
  Transcribe1->menuAction()->setVisible(false);
  doTranscribe = new QAction(QString::fromUtf8(Tr("app", "Запуск!")), this);
  doTranscribe->setObjectName("doTranscribe");
  doTranscribe->setToolTip(QString::fromUtf8(Tr("app", "Создать MIDI-файл")));
  SetCtrlEnterShortcut(doTranscribe);
  // The action is added to the window as well as to the menu, and its shortcut is limited to the
  // window and its children. So Ctrl+Enter works while the picture has focus, even while the menu
  // is hidden.
  doTranscribe->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(doTranscribe, &QAction::triggered, this,
                   [this] { forms::Guarded("", [this] { doTranscribeExecute(); }); });
  Transcribe1->addAction(doTranscribe);
  addAction(doTranscribe);
  ViewMenu = menuBar->addMenu(QString::fromUtf8(Tr("app", "Вид")));
  ViewMenu->setObjectName("ViewMenu");
  doShowGrid = new QAction(QString::fromUtf8(Tr("app", "Такты и доли")), this);
  doShowGrid->setObjectName("doShowGrid");
  doShowGrid->setToolTip(QString::fromUtf8(Tr("app", "Показать линии тактов и долей")));
  doShowGrid->setCheckable(true);
  // The checkable action passes its new state to SetGridShown.
  QObject::connect(doShowGrid, &QAction::triggered, this, [this](bool on) { forms::Guarded("", [&] { SetGridShown(on); }); });
  ViewMenu->addAction(doShowGrid);
  layout->setMenuBar(menuBar);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 2);
  GoBtn = new QToolButton(this);
  GoBtn->setObjectName("GoBtn");
  GoBtn->setText(QStringLiteral("MIDI"));
  GoBtn->setToolTip(QString::fromUtf8(Tr("app", "Создать MIDI-файл")));
  // Takes no focus, so clicking it leaves the focus on the picture.
  GoBtn->setFocusPolicy(Qt::NoFocus);
  ShowGlyph(GoBtn, TToolGlyph::Transcribe);
  GoBtn->setAutoRaise(true);
  QObject::connect(GoBtn, &QToolButton::clicked, this,
                   [this] { forms::Guarded("", [this] { doTranscribeExecute(); }); });
  bar->addWidget(GoBtn);
  TimeTickL = new QLabel(this);
  TimeTickL->setObjectName("TimeTickL");
  TimeTickL->setAlignment(Qt::AlignCenter);
  bar->addWidget(TimeTickL, 1);
  layout->addLayout(bar);

  GSView = new TGSView(this);
  layout->addWidget(GSView, 1);
  resize(369, 134);
}

// Drops both references before the base part is destroyed.
TGSChild::~TGSChild() {
  data_ = TPtr<TGSData>();
  spectrum_ = TPtr<hfguess>();
}

bool TGSChild::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kGSWriteErrorCaption.Shown(),
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

// Whether to ask about saving comes from the general options' AskGS flag.
bool TGSChild::AskToSave() { return GetGenData()->AskGS; }

// Runs once the window is made (see OpenGsWindow). A window without a spectrum draws an empty
// hfguess, so the label, picture and menu still appear.
void TGSChild::DrawAnalysis() {
  hfguess empty;
  hfguess& analysis = spectrum_ ? *spectrum_ : empty;
  // The row count is clamped to INT_MAX before it is narrowed to int.
  TimeTickL->setText(QString::fromUtf8(
      gspicture::TimeText(static_cast<int>(std::min<size_t>(analysis.rows.size(), INT_MAX)), analysis.step).c_str()));
  const gspicture::TPicture drawn = gspicture::Draw(analysis);
  Transcribe1->menuAction()->setVisible(true);
  // The maximum level found while drawing is kept for MaxLevel.
  maxLevel_ = drawn.maximum;
  QImage image(gspicture::kWidth, gspicture::kHeight, QImage::Format_RGB32);
  for (int y = 0; y < gspicture::kHeight; ++y) {
    // Rows are written straight into the RGB32 scan lines; the words are laid out row by row,
    // kWidth to a row.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < gspicture::kWidth; ++x) {
      // The bitmap word keeps the red on screen in its low byte.
      const uint32_t word = drawn.words[size_t(y) * gspicture::kWidth + size_t(x)];
      // Low byte red, next byte green, third blue, top byte ignored: 0x00FF8040 gives red 0x40,
      // green 0x80 and blue 0xFF.
      line[x] = qRgb(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
    }
  }
  picture_ = image;
  // Bars and beats show from the start when the notes of this analysis hold a found map.
  SetGridShown(FoundGridMap(data_) != nullptr);
  // Repaints with the new image and grid.
  GSView->update();
}

void TGSChild::doTranscribeExecute() {
  // The whole document and the general options go to the processor plugin.
  RunReported(kTranscribeErrorCaption.Shown(), [&] { GetProcessorPlugin()->ProcessDocument(Document(), GetGenData()); });
}

void TGSChild::closeEvent(QCloseEvent* event) {
  // A minimised window is restored before the base close runs.
  if (QMdiSubWindow* sub = SubWindow(); sub && sub->isMinimized()) sub->showNormal();
  TMDIChild::closeEvent(event);
}

TGSChild* OpenGsWindow(const TPtr<TWinData>& document) {
  // DrawAnalysis runs on the new window through MakeDocumentWindow's callback.
  return MakeDocumentWindow<TGSChild>(document, [](TGSChild* window) { window->DrawAnalysis(); });
}
