#include "noteeditor/StatusLine.h"

#include <QStandardItemModel>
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
    if (applying_) return;
    if (THeaderSection* s = Section(index)) s->width = size;
  });
}

THeaderSection* TStatusLine::Section(int index) const {
  if (index < 0 || index >= sections_->Count()) return nullptr;
  return static_cast<THeaderSection*>(sections_->Items(index));
}

void TStatusLine::AddSection(const QString& text, int width) {
  auto* s = static_cast<THeaderSection*>(sections_->Add());
  s->text = text;
  s->width = width;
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
    resizeSection(i, std::clamp(s->width, std::max(s->minWidth, 0), std::max(s->maxWidth, std::max(s->minWidth, 0))));
  }
  applying_ = false;
}

void TStatusLine::SetText(int index, const QString& text) {
  THeaderSection* s = Section(index);
  if (!s || s->text == text) return;
  s->text = text;
  model_->setHeaderData(index, Qt::Horizontal, text);
}

QString TStatusLine::Text(int index) const {
  THeaderSection* s = Section(index);
  return s ? s->text : QString();
}
