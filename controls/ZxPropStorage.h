// Property storage: published properties of objects written as named texts and read back through three
// callbacks (read a text, write a text, erase a section), by the objects' run-time property information.
// Qt's property system (QMetaProperty) is that information here: the published properties of an object
// are its Q_PROPERTYs, those that QObject itself declares (objectName, the component's name) left out.
//
// Kinds of property and their texts:
//   int and the other integers up to 32 bits   decimal; loading a text that is not a number gives 0
//   qint64, quint64                             decimal; the same
//   QChar                                       the one character; loading an empty text changes nothing
//   bool                                        "True"/"False"; an enumeration (Q_ENUM) by the value's name;
//                                               an unknown name changes nothing
//   float, double                               general format with 7 / 15 significant digits and a point
//                                               whatever the locale; a text that is not a number changes
//                                               nothing
//   QString, std::string, QByteArray            the text
//   QVariant                                    the value as text; loads as a text variant
//   flags (Q_FLAG)                              "[a,b]" of the single-bit members in ascending order; loads
//                                               from words separated by blanks, commas and brackets
//   QStringList                                 a string list: its own section (below)
//   a pointer to a TCollection                  a collection: its own section (below)
//   a pointer to a TPersistent                  a nested object: its properties under the prefix item name
//   a pointer to any other QObject              a component reference: the component's name
//   anything else                               not stored
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace controls {

// Joins a component name and a property name, and an item label and a property name.
extern std::string sPropNameDelimiter;

// A nested object, stored inline under its owner's item name (a font, a collection).
class TPersistent : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
};

// A collection of items of one class, each a QObject with published properties; the collection owns them.
class TCollection : public TPersistent {
  Q_OBJECT
public:
  using ItemFactory = std::function<QObject*(QObject* parent)>;
  explicit TCollection(ItemFactory makeItem, QObject* parent = nullptr);
  ~TCollection() override;

  int Count() const { return static_cast<int>(items_.size()); }
  QObject* Items(int index) const;
  QObject* Add();
  void Clear();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }
  int UpdateCount() const { return updateCount_; }

private:
  ItemFactory makeItem_;
  std::vector<QObject*> items_;
  int updateCount_ = 0;
};

// The published properties of one object, sorted by name without regard to case.
class TPropInfoList {
public:
  explicit TPropInfoList(const QObject* object);
  int Count() const { return static_cast<int>(props_.size()); }
  const QMetaProperty& Get(int index) const { return props_[static_cast<size_t>(index)]; }
  // The property of that name without regard to case, or null.
  const QMetaProperty* Find(const std::string& name) const;
  // True when the list has a property of the same type and, without regard to case, the same name.
  bool Contains(const QMetaProperty& prop) const;
  void Delete(int index);
  // Deletes every property that the other list does not contain.
  void Intersect(const TPropInfoList& other);

private:
  std::vector<QMetaProperty> props_;
};

// An entry of a stored-property list: "Component.Property" and the component it names (bound by
// UpdateStoredList with the from-form flag; null while unbound).
struct TStoredItem {
  std::string text;
  QObject* object = nullptr;
};
using TStoredList = std::vector<TStoredItem>;

// The trimmed component and property names of "Component.Property"; false when either is empty or there
// is no point.
bool ParseStoredItem(const std::string& item, std::string& compName, std::string& propName);
// "Component.Property", or an empty text when either is empty.
std::string CreateStoredItem(const std::string& compName, const std::string& propName);
// From the last entry to the first: drops entries that do not parse; fromForm binds every entry to the
// owner's component of its name (dropping those not found); otherwise rewrites every bound entry with its
// component's current name and drops the unbound ones. Nothing without an owner.
void UpdateStoredList(QObject* owner, TStoredList* list, bool fromForm);
// The owner's component of that name (searched among its descendants, without regard to case), or null.
QObject* FindComponent(const QObject* owner, const std::string& name);
// The component's owner: its nearest ancestor that is a window, else the top of its parents; null for an
// object without parent.
QObject* ComponentOwner(const QObject* component);
// Trims blanks and control characters at both ends.
std::string TrimText(const std::string& text);

class TPropsStorage {
public:
  using TReadStrEvent =
      std::function<std::string(const std::string& section, const std::string& item, const std::string& def)>;
  using TWriteStrEvent =
      std::function<void(const std::string& section, const std::string& item, const std::string& value)>;
  using TEraseSectEvent = std::function<void(const std::string& section)>;

  virtual ~TPropsStorage() = default;

  QObject* AObject = nullptr;
  std::string Prefix;
  std::string Section;
  TReadStrEvent OnReadString;
  TWriteStrEvent OnWriteString;
  TEraseSectEvent OnEraseSection;

  // Every entry of the list, in list order; loading never fails outward.
  void StoreObjectsProps(QObject* owner, TStoredList& list);
  void LoadObjectsProps(QObject* owner, TStoredList& list);
  // The named properties of AObject; names it does not have are skipped.
  void StoreProperties(const std::vector<std::string>& names);
  void LoadProperties(const std::vector<std::string>& names);
  void StoreAnyProperty(const QMetaProperty& prop);
  void LoadAnyProperty(const QMetaProperty& prop);

  virtual std::string ReadString(const std::string& section, const std::string& item, const std::string& def);
  virtual void WriteString(const std::string& section, const std::string& item, const std::string& value);
  virtual void EraseSection(const std::string& section);
  virtual std::string GetItemName(const std::string& propName) const { return Prefix + propName; }
  virtual std::unique_ptr<TPropsStorage> CreateStorage() const { return std::make_unique<TPropsStorage>(); }

  // The owner component of the run (while StoreObjectsProps/LoadObjectsProps run), else null.
  QObject* OwnerComponent() const { return owner_; }

private:
  enum class Kind { None, Integer, Int64, Char, Enum, Bool, Float, String, Variant, Set, StringList, Object };
  static Kind KindOf(const QMetaProperty& prop);
  // The text of the current value (for kinds other than Object and StringList).
  std::string ValueText(const QMetaProperty& prop, Kind kind) const;
  std::string StoreClassProperty(const QMetaProperty& prop, Kind kind);
  void LoadText(const QMetaProperty& prop, Kind kind, const std::string& text);
  void LoadClassProperty(const QMetaProperty& prop, Kind kind, const std::string& text);
  void LoadComponentProperty(const QMetaProperty& prop, const std::string& text);
  void StoreAll(const QObject* object, const std::string& prefix, const std::string& section);
  void LoadAll(QObject* object, const std::string& prefix, const std::string& section);
  std::unique_ptr<TPropsStorage> Nested(QObject* object, const std::string& prefix, const std::string& section) const;
  template <typename F>
  void RunObjects(QObject* owner, TStoredList& list, F&& each);

  QObject* owner_ = nullptr;
};

// Components that publish one value kept by a plain object, so that a form storage can name them in its
// stored properties: a list box's items ("ListBox.Items", a string list) and a file dialog's file name
// ("OpenDialog.FileName", a text). The component is a child of the form and carries the name the stored
// entry uses.
class TStoredStrings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
  // lines: kept by the caller, outliving this component.
  TStoredStrings(const QString& name, std::vector<std::string>* lines, QObject* parent);
  QStringList Items() const;
  void SetItems(const QStringList& items);

private:
  std::vector<std::string>* lines_;
};

class TStoredFileName : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
  TStoredFileName(const QString& name, std::string* fileName, QObject* parent);
  QString FileName() const { return QString::fromStdString(*fileName_); }
  void SetFileName(const QString& name) { *fileName_ = name.toStdString(); }

private:
  std::string* fileName_;
};

}  // namespace controls
