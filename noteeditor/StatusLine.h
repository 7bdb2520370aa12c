// The note editor's status line: a header control of sections whose published properties the window's
// form storage keeps between runs ("StatusLine.Sections"), so that widths the user dragged come back.
#pragma once

#include <QHeaderView>
#include <QString>
#include <vector>

#include "controls/ZxPropStorage.h"

class QStandardItemModel;

// One section of a header control, with the properties a stored section carries.
class THeaderSection : public QObject {
  Q_OBJECT
public:
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };
  Q_ENUM(TAlignment)
  enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
  Q_ENUM(TBiDiMode)
  enum THeaderSectionStyle { hsText, hsOwnerDraw };
  Q_ENUM(THeaderSectionStyle)

private:
  Q_PROPERTY(TAlignment Alignment MEMBER alignment)
  Q_PROPERTY(bool AllowClick MEMBER allowClick)
  Q_PROPERTY(bool AutoSize MEMBER autoSize)
  Q_PROPERTY(TBiDiMode BiDiMode MEMBER biDiMode)
  Q_PROPERTY(int ImageIndex MEMBER imageIndex)
  Q_PROPERTY(int MaxWidth MEMBER maxWidth)
  Q_PROPERTY(int MinWidth MEMBER minWidth)
  Q_PROPERTY(bool ParentBiDiMode MEMBER parentBiDiMode)
  Q_PROPERTY(THeaderSectionStyle Style MEMBER style)
  Q_PROPERTY(QString Text MEMBER text)
  Q_PROPERTY(int Width MEMBER width)

public:
  using QObject::QObject;
  TAlignment alignment = taLeftJustify;
  bool allowClick = true;
  bool autoSize = false;
  TBiDiMode biDiMode = bdLeftToRight;
  int imageIndex = -1;
  int maxWidth = 10000;
  int minWidth = 0;
  bool parentBiDiMode = true;
  THeaderSectionStyle style = hsText;
  QString text;
  int width = 50;
  // The width its first text needs in the header's font: no stored or dragged width makes it narrower.
  int fitWidth = 0;
};

class TStatusLine : public QHeaderView {
  Q_OBJECT
  Q_PROPERTY(controls::TCollection* Sections READ Sections)
public:
  explicit TStatusLine(QWidget* parent = nullptr);

  controls::TCollection* Sections() const { return sections_; }
  THeaderSection* Section(int index) const;
  // A section with this text and width at the end; it is never narrower than the text needs.
  void AddSection(const QString& text, int width);
  // The header shows the sections as they now are (after the storage read them back).
  void ApplySections();
  // The text of section index (nothing for a section that does not exist).
  void SetText(int index, const QString& text);
  QString Text(int index) const;

private:
  controls::TCollection* sections_;
  QStandardItemModel* model_;
  bool applying_ = false;
};
