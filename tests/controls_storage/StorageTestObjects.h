// Objects with published properties of every kind the property storage handles, and stand-ins for the
// components the program's storages name (a list box's items, a dialog's file name, a status line's
// sections).
#pragma once

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include "controls/ZxPropStorage.h"

// A persistent object with two published properties, Name and Size, whose Size starts at 8.
// TSample reaches it only through its read-only Font property, so it is a sub-object whose own
// values can change while the pointer to it cannot.
class TFontStandIn : public controls::TPersistent {
  Q_OBJECT
  Q_PROPERTY(QString Name READ name WRITE setName)
  Q_PROPERTY(int Size READ size WRITE setSize)
public:
  using TPersistent::TPersistent;
  QString name() const { return name_; }
  void setName(const QString& v) { name_ = v; }
  int size() const { return size_; }
  void setSize(int v) { size_ = v; }

private:
  QString name_;
  int size_ = 8;
};

// Publishes one property for each value kind: int, 64-bit integer, character, bool, registered
// enum, double, float, variant, flag set, an owned object with no setter, and a linked object with
// a setter.
class TSample : public QObject {
  Q_OBJECT
public:
  // The values count from 0 in declaration order. Q_ENUM registers their names with the
  // meta-object, so the Align property's value can also be given by name.
  enum TAlign { taLeftJustify, taRightJustify, taCenter, taRight };
  Q_ENUM(TAlign)
  enum Pick { pkRed = 1, pkGreen = 2, pkBlue = 4 };
  // Picks is a QFlags over Pick. Each Pick is a separate bit, so pkRed together with pkBlue holds
  // 5.
  Q_DECLARE_FLAGS(Picks, Pick)
  Q_FLAG(Picks)

private:
  // The access section does not affect Q_PROPERTY, so these are published just as public ones
  // would be.
  Q_PROPERTY(int Count READ count WRITE setCount)
  Q_PROPERTY(qlonglong Big READ big WRITE setBig)
  Q_PROPERTY(QChar Letter READ letter WRITE setLetter)
  Q_PROPERTY(bool Flag READ flag WRITE setFlag)
  Q_PROPERTY(TAlign Align READ align WRITE setAlign)
  Q_PROPERTY(double Ratio READ ratio WRITE setRatio)
  Q_PROPERTY(float Single READ single WRITE setSingle)
  Q_PROPERTY(QVariant Any READ any WRITE setAny)
  Q_PROPERTY(Picks Picks READ picks WRITE setPicks)
  Q_PROPERTY(TFontStandIn* Font READ Font)
  Q_PROPERTY(QObject* Link READ link WRITE setLink)

public:
  // The font is created with this sample as its QObject parent, so it is deleted with the sample
  // and font_ is never null while the sample lives.
  explicit TSample(QObject* parent = nullptr) : QObject(parent), font_(new TFontStandIn(this)) {}
  int count() const { return count_; }
  void setCount(int v) { count_ = v; }
  qlonglong big() const { return big_; }
  void setBig(qlonglong v) { big_ = v; }
  QChar letter() const { return letter_; }
  void setLetter(QChar v) { letter_ = v; }
  bool flag() const { return flag_; }
  void setFlag(bool v) { flag_ = v; }
  TAlign align() const { return align_; }
  void setAlign(TAlign v) { align_ = v; }
  double ratio() const { return ratio_; }
  void setRatio(double v) { ratio_ = v; }
  float single() const { return single_; }
  void setSingle(float v) { single_ = v; }
  QVariant any() const { return any_; }
  void setAny(const QVariant& v) { any_ = v; }
  Picks picks() const { return picks_; }
  void setPicks(Picks v) { picks_ = v; }
  TFontStandIn* Font() const { return font_; }
  QObject* link() const { return link_; }
  void setLink(QObject* v) { link_ = v; }

private:
  int count_ = 0;
  qlonglong big_ = 0;
  // A default QChar is the null character, U+0000.
  QChar letter_;
  bool flag_ = false;
  TAlign align_ = taLeftJustify;
  double ratio_ = 0;
  float single_ = 0;
  // Starts as an invalid QVariant, which holds no value of any type.
  QVariant any_;
  // A default-constructed flag set holds no bits, value 0.
  Picks picks_;
  TFontStandIn* font_;
  // QPointer turns null when the linked object is destroyed, so link() then returns nullptr
  // instead of a dangling pointer. The sample does not own what it links to.
  QPointer<QObject> link_;
};
// Lets pkRed | pkGreen produce a Picks value with no cast.
Q_DECLARE_OPERATORS_FOR_FLAGS(TSample::Picks)

class TListBoxStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ items WRITE setItems)
public:
  using QObject::QObject;
  QStringList items() const { return items_; }
  void setItems(const QStringList& v) { items_ = v; }

private:
  QStringList items_;
};

class TDialogStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
public:
  using QObject::QObject;
  QString fileName() const { return fileName_; }
  void setFileName(const QString& v) { fileName_ = v; }

private:
  QString fileName_;
};

// Has its own TAlignment enum, separate from TSample::TAlign though the first names match. Its
// Width starts at 50.
class TSectionStandIn : public QObject {
  Q_OBJECT
public:
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };
  Q_ENUM(TAlignment)

private:
  Q_PROPERTY(TAlignment Alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
  Q_PROPERTY(QString Text READ text WRITE setText)
  Q_PROPERTY(int Width READ width WRITE setWidth)

public:
  using QObject::QObject;
  TAlignment alignment() const { return alignment_; }
  void setAlignment(TAlignment v) { alignment_ = v; }
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v) { autoSize_ = v; }
  QString text() const { return text_; }
  void setText(const QString& v) { text_ = v; }
  int width() const { return width_; }
  void setWidth(int v) { width_ = v; }

private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = false;
  QString text_;
  int width_ = 50;
};

class TStatusBarStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(controls::TCollection* Sections READ Sections)
public:
  // The factory lambda makes each new section a TSectionStandIn parented to the object it is
  // given. The collection itself is parented to the status bar, and Sections has no setter.
  explicit TStatusBarStandIn(QObject* parent = nullptr)
      : QObject(parent), sections_(new controls::TCollection([](QObject* p) { return new TSectionStandIn(p); }, this)) {}
  controls::TCollection* Sections() const { return sections_; }

private:
  controls::TCollection* sections_;
};
