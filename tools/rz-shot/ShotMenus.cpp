// Every menu a user can open from a menu bar: the main window's and those of the document windows of the
// FILEs (and of a note editor over a MIDI FILE's notes), each opened in turn below its title and drawn side by side, so that their commands, shortcuts and
// widths can be seen at once.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/iMDIchld.h"
#include "app/iMain1.h"
#include "tools/rz-shot/ShotNoteEditor.h"
#include "tools/rz-shot/ShotRegistry.h"
#include "tools/rz-shot/ShotTexts.h"

namespace rzshot {
namespace {

struct TDrawnMenu {
  QString title;
  QImage picture;
};

// The menus of one menu bar, each popped up where the bar would open it.
std::vector<TDrawnMenu> OpenEach(QMenuBar* bar) {
  std::vector<TDrawnMenu> drawn;
  for (QAction* top : bar->actions()) {
    QMenu* menu = top->menu();
    if (!menu || !top->isVisible()) continue;
    menu->popup(bar->mapToGlobal(bar->actionGeometry(top).bottomLeft()));
    Pump();
    RecordShownTexts();
    drawn.push_back({top->text().remove(QLatin1Char('&')), menu->grab().toImage()});
    menu->hide();
    Pump();
  }
  return drawn;
}

const TShotRegistration kMenus(
    "menus", "every menu of the main window and of the document windows of the FILEs, opened in turn",
    [](TShotContext& c) {
      // The note editor's menus too, over the notes of a MIDI FILE when no .wne FILE is open.
      if (FindDocumentWindow(c, dkNoteEditor, "note editor", false) || FindDocumentWindow(c, dkMidi, "MIDI", false))
        FindOrMakeEditor(c);
      std::vector<TDrawnMenu> menus;
      const QList<QMenuBar*> found = c.main->findChildren<QMenuBar*>();
      std::vector<QMenuBar*> bars(found.begin(), found.end());
      // The main window's own bar first, then the document windows' in the order they were made.
      std::stable_partition(bars.begin(), bars.end(), [&](QMenuBar* bar) { return bar->parentWidget() == c.main; });
      for (QMenuBar* bar : bars) {
        std::vector<TDrawnMenu> more = OpenEach(bar);
        menus.insert(menus.end(), more.begin(), more.end());
      }
      if (menus.empty()) throw std::runtime_error("no menu opened");
      const int gap = 12, caption = 18;
      int width = gap, height = 0;
      for (const TDrawnMenu& m : menus) {
        width += m.picture.width() + gap;
        height = std::max(height, m.picture.height());
      }
      QImage picture(width, height + caption + 2 * gap, QImage::Format_RGB32);
      picture.fill(QColor(0x3A, 0x6E, 0xA5));
      QPainter painter(&picture);
      painter.setPen(Qt::white);
      int x = gap;
      for (const TDrawnMenu& m : menus) {
        painter.drawText(QRect(x, gap / 2, m.picture.width(), caption), Qt::AlignLeft | Qt::AlignVCenter, m.title);
        painter.drawImage(x, gap / 2 + caption, m.picture);
        x += m.picture.width() + gap;
      }
      return picture;
    });

}  // namespace
}  // namespace rzshot
