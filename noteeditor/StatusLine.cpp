/*
 * A horizontal header view used as a status line. Each section's state lives in a collection of
 * THeaderSection objects, and an otherwise empty QStandardItemModel only carries the column texts
 * and alignments the view paints. ApplySections pushes every section's text, alignment and clamped
 * width into the view. A drag of a section edge writes the new width back into the section. The
 * applying_ flag tells that handler to ignore resizes made by the code itself, so they neither
 * overwrite stored widths nor re-enter the handler.
 */
#include "noteeditor/StatusLine.h"

#include <QStandardItemModel>
#include <QStyle>
#include <algorithm>

TStatusLine::TStatusLine(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent),
      sections_(new controls::TCollection([](QObject* p) { return new THeaderSection(p); }, this)),
      model_(new QStandardItemModel(this)) {
  setObjectName("StatusLine");
  setModel(model_);
  setSectionsClickable(false);
  setHighlightSections(false);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setMinimumSectionSize(0);
  // The user's drag of a section's edge is the section's width, which the storage keeps.
  connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
    // Resizes made by ApplySections or by this handler set applying_, so only a user's drag is
    // recorded here.
    if (applying_) return;
    THeaderSection* s = Section(index);
    if (!s) return;
    s->width = size;
    // The floor is the larger of the stored minimum and the width the text needs. With minWidth 0
    // and fitWidth 64, a drag to 40 stores 64 and snaps the section back to 64.
    const int least = std::max({s->minWidth, s->fitWidth, 0});
    if (size < least) {
      s->width = least;
      // resizeSection emits sectionResized again; the flag keeps that second signal from running
      // this handler.
      applying_ = true;
      resizeSection(index, least);
      applying_ = false;
    }
  });
}

THeaderSection* TStatusLine::Section(int index) const {
  if (index < 0 || index >= sections_->Count()) return nullptr;
  // The cast holds because the collection's factory makes only THeaderSection items.
  return static_cast<THeaderSection*>(sections_->Items(index));
}

void TStatusLine::AddSection(const QString& text, int width) {
  auto* s = static_cast<THeaderSection*>(sections_->Add());
  s->text = text;
  s->width = width;
  // The given widths were chosen for a smaller font than the desktop's: a text keeps its whole width.
  s->fitWidth = fontMetrics().horizontalAdvance(text) +
                2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 2;
  ApplySections();
}

void TStatusLine::ApplySections() {
  applying_ = true;
  const int n = sections_->Count();
  model_->setColumnCount(n);
  for (int i = 0; i < n; ++i) {
    THeaderSection* s = Section(i);
    model_->setHeaderData(i, Qt::Horizontal, s->text);
    Qt::Alignment align = Qt::AlignLeft;
    if (s->alignment == THeaderSection::taRightJustify) align = Qt::AlignRight;
    if (s->alignment == THeaderSection::taCenter) align = Qt::AlignHCenter;
    model_->setHeaderData(i, Qt::Horizontal, QVariant::fromValue(int(align | Qt::AlignVCenter)), Qt::TextAlignmentRole);
    const int least = std::max({s->minWidth, s->fitWidth, 0});
    // The upper bound is raised to the floor when maxWidth is below it, which keeps std::clamp's
    // low bound at or under its high bound. Width 50, fitWidth 80 and maxWidth 10000 give 80.
    resizeSection(i, std::clamp(s->width, least, std::max(s->maxWidth, least)));
  }
  applying_ = false;
}

void TStatusLine::SetText(int index, const QString& text) {
  THeaderSection* s = Section(index);
  // An unchanged text leaves the model alone. A new text does not recompute fitWidth.
  if (!s || s->text == text) return;
  s->text = text;
  model_->setHeaderData(index, Qt::Horizontal, text);
}

QString TStatusLine::Text(int index) const {
  THeaderSection* s = Section(index);
  return s ? s->text : QString();
}
