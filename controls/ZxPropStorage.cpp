/*
 * Saves and restores the published Qt properties of objects as text entries in the sections of a
 * store that is reached only through three callbacks (read, write and erase a section).
 * TPropsStorage sorts each property into a Kind and turns it into text and back. Nested
 * TPersistent objects recurse through StoreAll and LoadAll into the same section under the
 * property's item name. String lists and collections get a section of their own named
 * "<section>.<item>". RunObjects binds "Component.Property" entries to components by name and sets
 * AObject and Prefix for each entry before the property is handled. Component references are
 * stored as names, qualified by the owner window's name when that window is not the storage's
 * owner. TCollection owns its items, and TPropInfoList holds a sorted property list of one object.
 */
#include "controls/ZxPropStorage.h"

#include <QApplication>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "controls/ZxIniStore.h"
#include "controls/Zxstrutils.h"

namespace controls {

// Appended after a component name (RunObjects) or after "Item<n>" (collection items) to build the
// Prefix of the nested storage.
std::string sPropNameDelimiter = "_";

namespace {

// All name comparisons in this file go through QString and ignore case: property names, component
// names, enum keys and owner names.
bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool SameText(const std::string& a, const std::string& b) {
  return SameText(QString::fromStdString(a), QString::fromStdString(b));
}

std::string Lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

// Whether the property holds a nested object (by its value, or by its declared class when it holds none).
bool IsNestedObject(const QMetaProperty& prop, const QObject* object) {
  // A non-null value is judged by its actual class, so a TPersistent held in a property declared
  // with a base class still counts as nested. A null value falls back to the property's declared
  // type.
  if (object) return qobject_cast<const TPersistent*>(object) != nullptr;
  const QMetaObject* meta = prop.metaType().metaObject();
  return meta && meta->inherits(&TPersistent::staticMetaObject);
}

// from_chars rejects a leading '+', so it is skipped by hand. Trailing characters, an empty text
// or an overflow give def. Example: " +42 " is trimmed to "+42" and gives 42, while "12x" gives
// def.
long long StrToInt64Def(const std::string& text, long long def) {
  const std::string t = TrimText(text);
  long long value = 0;
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return def;
  return value;
}

}  // namespace

// Every byte up to and including space is trimmed, control characters too. Bytes are compared as
// unsigned, so UTF-8 bytes above 127 are kept. Example: "\t a \r\n" gives "a".
std::string TrimText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// --- TCollection ---

TCollection::TCollection(ItemFactory makeItem, QObject* parent) : TPersistent(parent), makeItem_(std::move(makeItem)) {}

// The items are deleted explicitly here rather than left to QObject's child cleanup.
TCollection::~TCollection() { Clear(); }

// An index out of range gives null rather than failing.
QObject* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

// The item is made a child of the collection, whatever parent the factory gave it.
QObject* TCollection::Add() {
  QObject* item = makeItem_(this);
  if (item->parent() != this) item->setParent(this);
  items_.push_back(item);
  return item;
}

// items_ is emptied before any deletion, so while the items are being destroyed the collection
// already reports no items.
void TCollection::Clear() {
  std::vector<QObject*> items;
  items.swap(items_);
  for (QObject* item : items) delete item;
}

// --- TPropInfoList ---

TPropInfoList::TPropInfoList(const QObject* object) {
  // A null object gives an empty list.
  if (!object) return;
  const QMetaObject* meta = object->metaObject();
  // Starting at QObject's own property count skips objectName and lists only the properties
  // declared by subclasses. The stable sort keeps declaration order among names that differ only
  // in case.
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
    props_.push_back(meta->property(i));
  std::stable_sort(props_.begin(), props_.end(), [](const QMetaProperty& a, const QMetaProperty& b) {
    return QString::fromLatin1(a.name()).compare(QString::fromLatin1(b.name()), Qt::CaseInsensitive) < 0;
  });
}

// Returns the first property whose name matches without regard to case. The pointer points into
// props_ and stays valid only until the list changes.
const QMetaProperty* TPropInfoList::Find(const std::string& name) const {
  for (const QMetaProperty& p : props_)
    if (SameText(std::string(p.name()), name)) return &p;
  return nullptr;
}

// A match needs the same name (any case) and the same meta type.
bool TPropInfoList::Contains(const QMetaProperty& prop) const {
  for (const QMetaProperty& p : props_)
    if (p.metaType() == prop.metaType() && SameText(std::string(p.name()), std::string(prop.name()))) return true;
  return false;
}

void TPropInfoList::Delete(int index) {
  if (index >= 0 && index < Count()) props_.erase(props_.begin() + index);
}

// Runs backwards so that the entries shifted by Delete are not skipped.
void TPropInfoList::Intersect(const TPropInfoList& other) {
  for (int i = Count() - 1; i >= 0; --i)
    if (!other.Contains(props_[static_cast<size_t>(i)])) Delete(i);
}

// --- stored lists ---

bool ParseStoredItem(const std::string& item, std::string& compName, std::string& propName) {
  // The outputs are cleared so that the early false returns leave both empty.
  compName.clear();
  propName.clear();
  if (item.empty()) return false;
  // The split is at the first dot: "Form.Edit.Text" gives "Form" and "Edit.Text", and " Edit1 .
  // Text " gives "Edit1" and "Text".
  const size_t dot = item.find('.');
  if (dot == std::string::npos) return false;
  compName = TrimText(item.substr(0, dot));
  propName = TrimText(item.substr(dot + 1));
  return !compName.empty() && !propName.empty();
}

std::string CreateStoredItem(const std::string& compName, const std::string& propName) {
  // An empty result marks the entry for removal in UpdateStoredList.
  if (compName.empty() || propName.empty()) return {};
  return compName + "." + propName;
}

QObject* FindComponent(const QObject* owner, const std::string& name) {
  // The whole object tree under the owner is searched, not only its direct children. A null owner
  // or an empty name gives null.
  if (!owner || name.empty()) return nullptr;
  const QString wanted = QString::fromStdString(name);
  // Breadth first, so that the owner's own components come before those nested deeper.
  std::vector<const QObject*> level{owner};
  while (!level.empty()) {
    std::vector<const QObject*> next;
    for (const QObject* parent : level)
      for (QObject* child : parent->children()) {
        if (SameText(child->objectName(), wanted)) return child;
        next.push_back(child);
      }
    level.swap(next);
  }
  return nullptr;
}

// The component itself is never its own owner. The nearest ancestor widget that is a window is the
// owner; otherwise the topmost ancestor is. A parentless component has no owner.
QObject* ComponentOwner(const QObject* component) {
  if (!component) return nullptr;
  QObject* p = component->parent();
  QObject* top = p;
  for (; p; p = p->parent()) {
    if (p->isWidgetType() && static_cast<QWidget*>(p)->isWindow()) return p;
    top = p;
  }
  return top;
}

void UpdateStoredList(QObject* owner, TStoredList* list, bool fromForm) {
  if (!list || !owner) return;
  // Runs backwards so that the erased entries do not shift the ones still to be visited. Entries
  // that cannot be parsed are always dropped.
  for (int i = static_cast<int>(list->size()) - 1; i >= 0; --i) {
    TStoredItem& item = (*list)[static_cast<size_t>(i)];
    std::string comp, prop;
    bool keep = ParseStoredItem(item.text, comp, prop);
    // From the form: each entry is bound to the component found by its name, and entries naming no
    // component are dropped.
    if (keep && fromForm) {
      item.object = FindComponent(owner, comp);
      keep = item.object != nullptr;
    } else if (keep) {
      // Otherwise the entry text follows the bound component's current name, so a renamed
      // component keeps its entry. An entry is dropped when it has no bound object or when that
      // object has an empty name.
      if (item.object)
        item.text = CreateStoredItem(item.object->objectName().toStdString(), prop);
      keep = item.object != nullptr && !item.text.empty();
    }
    if (!keep) list->erase(list->begin() + i);
  }
}

// --- TPropsStorage ---

std::string TPropsStorage::ReadString(const std::string& section, const std::string& item, const std::string& def) {
  // Without a read callback the result is empty text, not def.
  return OnReadString ? OnReadString(section, item, def) : std::string();
}

void TPropsStorage::WriteString(const std::string& section, const std::string& item, const std::string& value) {
  if (OnWriteString) OnWriteString(section, item, value);
}

void TPropsStorage::EraseSection(const std::string& section) {
  if (OnEraseSection) OnEraseSection(section);
}

TPropsStorage::Kind TPropsStorage::KindOf(const QMetaProperty& prop) {
  // Flag types are also enum types, so flags are told apart here first as Set.
  if (prop.isEnumType()) return prop.isFlagType() ? Kind::Set : Kind::Enum;
  const QMetaType type = prop.metaType();
  // Any QObject pointer is an Object, whatever its type id. Types not listed below, apart from
  // std::string, give None and are skipped by both store and load.
  if (type.flags() & QMetaType::PointerToQObject) return Kind::Object;
  switch (type.id()) {
    case QMetaType::Bool: return Kind::Bool;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
      return Kind::Integer;
    case QMetaType::LongLong: case QMetaType::ULongLong: return Kind::Int64;
    case QMetaType::QChar: case QMetaType::Char: return Kind::Char;
    case QMetaType::Float: case QMetaType::Double: return Kind::Float;
    case QMetaType::QString: case QMetaType::QByteArray: return Kind::String;
    case QMetaType::QVariant: return Kind::Variant;
    case QMetaType::QStringList: return Kind::StringList;
    default: break;
  }
  if (type == QMetaType::fromType<std::string>()) return Kind::String;
  return Kind::None;
}

std::string TPropsStorage::ValueText(const QMetaProperty& prop, Kind kind) const {
  const QVariant v = prop.read(AObject);
  switch (kind) {
    case Kind::Integer:
      return std::to_string(v.toLongLong());
    case Kind::Int64:
      // An unsigned 64-bit value is read as unsigned, so values above the signed maximum do not
      // turn negative.
      return prop.metaType().id() == QMetaType::ULongLong ? std::to_string(v.toULongLong())
                                                           : std::to_string(v.toLongLong());
    case Kind::Char:
      if (prop.metaType().id() == QMetaType::Char) return std::string(1, v.value<char>());
      return QString(v.value<QChar>()).toStdString();
    case Kind::Bool:
      return v.toBool() ? "True" : "False";
    case Kind::Enum: {
      // An enum is stored by its key name, or as its number when no key has that value.
      const char* key = prop.enumerator().valueToKey(v.toInt());
      return key ? key : std::to_string(v.toInt());
    }
    case Kind::Float: {
      char buf[64];
      const bool single = prop.metaType().id() == QMetaType::Float;
      // General format with 7 significant digits for float and 15 for double, so 0.1 as a double
      // becomes "0.1". A formatting failure gives empty text, which StoreAnyProperty does not
      // write.
      auto [end, ec] = single ? std::to_chars(buf, buf + sizeof buf, v.toFloat(), std::chars_format::general, 7)
                              : std::to_chars(buf, buf + sizeof buf, v.toDouble(), std::chars_format::general, 15);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    case Kind::String:
      if (prop.metaType() == QMetaType::fromType<std::string>()) return v.value<std::string>();
      if (prop.metaType().id() == QMetaType::QByteArray) return v.toByteArray().toStdString();
      return v.toString().toStdString();
    case Kind::Variant: {
      // A QVariant property's value may arrive wrapped in another QVariant; it is unwrapped once.
      const QVariant inner = v.metaType().id() == QMetaType::QVariant ? v.value<QVariant>() : v;
      return inner.toString().toStdString();
    }
    case Kind::Set: {
      const QMetaEnum e = prop.enumerator();
      const unsigned bits = static_cast<unsigned>(v.toInt());
      std::string text = "[";
      bool first = true;
      // Each of the 32 bits is named by the key whose value is exactly that bit. Set bits without
      // such a key are left out, and keys spanning several bits are never written. Example: bits 5
      // with keys A=1 and B=4 give "[A,B]", and no bits give "[]".
      for (int ordinal = 0; ordinal < 32; ++ordinal) {
        const unsigned bit = 1u << ordinal;
        if (!(bits & bit)) continue;
        const char* key = e.valueToKey(static_cast<int>(bit));
        if (!key) continue;
        if (!first) text += ",";
        text += key;
        first = false;
      }
      return text + "]";
    }
    default:
      return {};
  }
}

std::unique_ptr<TPropsStorage> TPropsStorage::Nested(QObject* object, const std::string& prefix,
                                                     const std::string& section) const {
  // The nested storage shares the three callbacks, so its entries land in the same store under its
  // own prefix and section.
  std::unique_ptr<TPropsStorage> nested = CreateStorage();
  nested->AObject = object;
  nested->Prefix = prefix;
  nested->Section = section;
  nested->OnReadString = OnReadString;
  nested->OnWriteString = OnWriteString;
  nested->OnEraseSection = OnEraseSection;
  return nested;
}

void TPropsStorage::StoreAll(const QObject* object, const std::string& prefix, const std::string& section) {
  if (!object) return;
  // Every property listed by TPropInfoList is stored, through a nested storage on the object.
  auto nested = Nested(const_cast<QObject*>(object), prefix, section);
  TPropInfoList props(object);
  for (int i = 0; i < props.Count(); ++i) nested->StoreAnyProperty(props.Get(i));
}

void TPropsStorage::LoadAll(QObject* object, const std::string& prefix, const std::string& section) {
  if (!object) return;
  auto nested = Nested(object, prefix, section);
  TPropInfoList props(object);
  for (int i = 0; i < props.Count(); ++i) nested->LoadAnyProperty(props.Get(i));
}

std::string TPropsStorage::StoreClassProperty(const QMetaProperty& prop, Kind kind) {
  const std::string itemName = GetItemName(prop.name());
  // A string list erases its subsection and then writes "Count" and "Item0", "Item1" and so on
  // there. An empty list leaves only the erased subsection. The empty return keeps
  // StoreAnyProperty from writing an entry under the item name itself.
  if (kind == Kind::StringList) {
    const QStringList lines = prop.read(AObject).toStringList();
    const std::string section = Section + "." + itemName;
    EraseSection(section);
    if (!lines.isEmpty()) {
      WriteString(section, "Count", std::to_string(lines.size()));
      for (int i = 0; i < lines.size(); ++i) WriteString(section, "Item" + std::to_string(i), lines[i].toStdString());
    }
    return {};
  }
  QObject* object = prop.read(AObject).value<QObject*>();
  // The collection's count goes into the parent section as "<item>.Count", and each item's
  // properties go into the subsection with the prefix "Item<i>_". Control then reaches the
  // StoreAll below, so the collection's own properties are stored as a nested object too.
  if (auto* collection = qobject_cast<TCollection*>(object)) {
    const std::string section = Section + "." + itemName;
    EraseSection(section);
    WriteString(Section, itemName + ".Count", std::to_string(collection->Count()));
    for (int i = 0; i < collection->Count(); ++i)
      StoreAll(collection->Items(i), "Item" + std::to_string(i) + sPropNameDelimiter, section);
  } else if (!IsNestedObject(prop, object)) {
    // A reference to a component.
    if (!object) return "(null)";
    const std::string name = object->objectName().toStdString();
    QObject* owner = ComponentOwner(object);
    // A component in another window is written as "Owner.Name". An unnamed owner is written as its
    // class name without a leading T or t, so an unnamed "TMainForm" owner gives
    // "MainForm.Button1".
    if (owner && owner != owner_) {
      std::string ownerName = owner->objectName().toStdString();
      if (ownerName.empty()) {
        ownerName = owner->metaObject()->className();
        if (ownerName.size() > 1 && (ownerName[0] == 'T' || ownerName[0] == 't')) ownerName.erase(0, 1);
      }
      return ownerName + "." + name;
    }
    return name;
  }
  StoreAll(object, itemName, Section);
  return {};
}

void TPropsStorage::StoreAnyProperty(const QMetaProperty& prop) {
  // Only readable properties of a known kind are stored.
  if (!AObject || !prop.isReadable()) return;
  const Kind kind = KindOf(prop);
  if (kind == Kind::None) return;
  const std::string text =
      kind == Kind::Object || kind == Kind::StringList ? StoreClassProperty(prop, kind) : ValueText(prop, kind);
  // Strings and chars are written even when empty, so clearing a text is remembered. Other kinds
  // with empty text (a failed float, or a class kind that wrote its own entries) write nothing.
  // The text is trimmed, so the outer spaces of a string are not kept.
  const bool writesEmpty = kind == Kind::String || kind == Kind::Char;
  if (text.empty() && !writesEmpty) return;
  WriteString(Section, GetItemName(prop.name()), TrimText(text));
}

void TPropsStorage::LoadComponentProperty(const QMetaProperty& prop, const std::string& text) {
  const std::string t = TrimText(text);
  if (t.empty()) return;
  // "(null)" writes a default-constructed value of the property's type, which for a pointer is
  // null.
  if (SameText(t, std::string("(null)"))) {
    prop.write(AObject, QVariant(prop.metaType()));
    return;
  }
  std::string ownerName, compName = t;
  const size_t dot = t.find('.');
  if (dot != std::string::npos) {
    ownerName = TrimText(t.substr(0, dot));
    compName = TrimText(t.substr(dot + 1));
  }
  QObject* owner = nullptr;
  if (!ownerName.empty()) {
    // A qualified name is looked up among the top-level widgets by object name, and only in a
    // widget application. An unqualified name is looked up in the storage's owner. An owner that
    // cannot be found leaves the property unchanged.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
      for (QWidget* form : QApplication::topLevelWidgets())
        if (SameText(form->objectName().toStdString(), ownerName)) {
          owner = form;
          break;
        }
  } else {
    owner = owner_;
  }
  if (!owner) return;
  QObject* found = FindComponent(owner, compName);
  // A component name that is not found writes a null value. A found component whose class does not
  // convert to the property's type leaves the property unchanged.
  QVariant value(prop.metaType());
  if (found) {
    value = QVariant::fromValue(found);
    if (!value.convert(prop.metaType())) return;  // a component of another class
  }
  prop.write(AObject, value);
}

void TPropsStorage::LoadClassProperty(const QMetaProperty& prop, Kind kind, const std::string& text) {
  const std::string itemName = GetItemName(prop.name());
  if (kind == Kind::StringList) {
    const std::string section = Section + "." + itemName;
    const int count = StrToIntDef(TrimText(ReadString(section, "Count", "0")), 0);
    // Only a stored Count above zero replaces the list; a missing count or a count of zero leaves
    // the property as it is.
    if (count > 0) {
      QStringList lines;
      for (int i = 0; i < count; ++i)
        lines << QString::fromStdString(ReadString(section, "Item" + std::to_string(i), ""));
      prop.write(AObject, lines);
    }
    return;
  }
  QObject* object = prop.read(AObject).value<QObject*>();
  if (auto* collection = qobject_cast<TCollection*>(object)) {
    const std::string current = std::to_string(collection->Count());
    // The count defaults to the current one. On a mismatch the collection is rebuilt with fresh
    // items, so the earlier items' values are lost.
    const int count = StrToIntDef(ReadString(Section, itemName + ".Count", current), collection->Count());
    if (count != collection->Count()) {
      collection->Clear();
      for (int i = 0; i < count; ++i) collection->Add();
    }
    const std::string section = Section + "." + itemName;
    collection->BeginUpdate();
    // The guard ends the update even when loading an item throws.
    struct EndUpdate {
      TCollection* c;
      ~EndUpdate() { c->EndUpdate(); }
    } end{collection};
    for (int i = 0; i < collection->Count(); ++i)
      LoadAll(collection->Items(i), "Item" + std::to_string(i) + sPropNameDelimiter, section);
  } else if (!IsNestedObject(prop, object)) {
    LoadComponentProperty(prop, text);
    return;
  }
  // Collections reach this line too, so their own properties are loaded as a nested object, as in
  // the store.
  LoadAll(object, itemName, Section);
}

void TPropsStorage::LoadText(const QMetaProperty& prop, Kind kind, const std::string& text) {
  switch (kind) {
    case Kind::Integer:
      // Integers go through StrToIntDef with a default of 0.
      prop.write(AObject, StrToIntDef(text, 0));
      break;
    case Kind::Int64:
      prop.write(AObject, static_cast<qlonglong>(StrToInt64Def(text, 0)));
      break;
    case Kind::Char:
      // Empty text leaves a char unchanged; otherwise the first character is taken.
      if (text.empty()) break;
      if (prop.metaType().id() == QMetaType::Char) prop.write(AObject, QVariant::fromValue(text[0]));
      else prop.write(AObject, QVariant::fromValue(QString::fromStdString(text).at(0)));
      break;
    case Kind::Bool:
      // Only "True" or "False", in any case, is written; any other text leaves the property
      // unchanged.
      if (SameText(text, std::string("True"))) prop.write(AObject, true);
      else if (SameText(text, std::string("False"))) prop.write(AObject, false);
      break;
    case Kind::Enum: {
      const QMetaEnum e = prop.enumerator();
      // From the smallest value to the largest; the first name that matches.
      std::vector<std::pair<int, std::string>> keys;
      for (int i = 0; i < e.keyCount(); ++i) keys.emplace_back(e.value(i), e.key(i));
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [value, key] : keys)
        if (SameText(key, text)) {
          // The key's value is converted to the property's own type, or written as a plain int
          // when that conversion fails.
          QVariant v(prop.metaType());
          v = QVariant(value);
          if (!v.convert(prop.metaType())) v = QVariant(value);
          prop.write(AObject, v);
          break;
        }
      break;
    }
    case Kind::Float: {
      const std::string t = TrimText(text);
      double value = 0;
      // Unlike the integers, a leading '+' or any trailing character makes the parse fail and
      // leaves the property unchanged.
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) break;
      if (prop.metaType().id() == QMetaType::Float) prop.write(AObject, static_cast<float>(value));
      else prop.write(AObject, value);
      break;
    }
    case Kind::String:
      if (prop.metaType() == QMetaType::fromType<std::string>()) prop.write(AObject, QVariant::fromValue(text));
      else if (prop.metaType().id() == QMetaType::QByteArray) prop.write(AObject, QByteArray::fromStdString(text));
      else prop.write(AObject, QString::fromStdString(text));
      break;
    case Kind::Variant:
      prop.write(AObject, QVariant(QString::fromStdString(text)));
      break;
    case Kind::Set: {
      const QMetaEnum e = prop.enumerator();
      unsigned bits = 0;
      // A stored set is its element names between brackets, separated by commas.
      const TCharSet delims = MakeCharSet(" ,[]");
      // Unknown names are ignored. The result replaces every flag, so "[]" clears them all.
      // Example: "[A, B]" with A=1 and B=4 gives 5.
      const int count = WordCount(text, delims);
      for (int n = 1; n <= count; ++n) {
        const QString word = QString::fromStdString(ExtractWord(n, text, delims));
        for (int i = 0; i < e.keyCount(); ++i)
          if (SameText(QString::fromLatin1(e.key(i)), word)) {
            bits |= static_cast<unsigned>(e.value(i));
            break;
          }
      }
      QVariant v(static_cast<int>(bits));
      prop.write(AObject, v);
      break;
    }
    case Kind::StringList:
    case Kind::Object:
      LoadClassProperty(prop, kind, text);
      break;
    case Kind::None:
      break;
  }
}

void TPropsStorage::LoadAnyProperty(const QMetaProperty& prop) {
  try {
    // A read-only Object property still passes, because its nested object is loaded through that
    // object's own properties.
    if (!AObject || (!prop.isWritable() && KindOf(prop) != Kind::Object)) return;
    const Kind kind = KindOf(prop);
    if (kind == Kind::None) return;
    const bool isClass = kind == Kind::Object || kind == Kind::StringList;
    // The current value as text is the default, so a missing entry writes back the same value.
    const std::string def = isClass ? std::string() : ValueText(prop, kind);
    std::string text;
    // A Variant is read also when it is empty now: otherwise a stored value could never come back into a
    // property that starts empty.
    if (!def.empty() || isClass || kind == Kind::String || kind == Kind::Char || kind == Kind::Variant)
      text = TrimText(ReadString(Section, GetItemName(prop.name()), def));
    LoadText(prop, kind, text);
  } catch (...) {
    // A damaged value leaves the property as it was.
  }
}

template <typename F>
void TPropsStorage::RunObjects(QObject* owner, TStoredList& list, F&& each) {
  // Entry names follow the components' current names.
  UpdateStoredList(owner, &list, false);
  // One property list per component name, keyed in lower case, so entries for the same component
  // share it.
  std::map<std::string, TPropInfoList> infos;  // by component name, without regard to case
  for (const TStoredItem& item : list) {
    std::string comp, prop;
    if (!ParseStoredItem(item.text, comp, prop) || !item.object) continue;
    infos.try_emplace(Lower(comp), TPropInfoList(item.object));
  }
  // The guard clears owner_ on every exit, exceptions included, so component references resolve
  // against this owner only during the run.
  struct Reset {
    QObject*& owner;
    ~Reset() { owner = nullptr; }
  } reset{owner_};
  owner_ = owner;
  for (const TStoredItem& item : list) {
    std::string comp, propName;
    if (!ParseStoredItem(item.text, comp, propName)) continue;
    // An entry whose component has no bound object finds no property list and is skipped.
    AObject = item.object;
    Prefix = comp;
    auto info = infos.find(Lower(comp));
    if (info == infos.end()) continue;
    Prefix += sPropNameDelimiter;
    if (const QMetaProperty* prop = info->second.Find(propName)) each(*prop);
  }
}

void TPropsStorage::StoreObjectsProps(QObject* owner, TStoredList& list) {
  RunObjects(owner, list, [this](const QMetaProperty& p) { StoreAnyProperty(p); });
}

void TPropsStorage::LoadObjectsProps(QObject* owner, TStoredList& list) {
  RunObjects(owner, list, [this](const QMetaProperty& p) { LoadAnyProperty(p); });
}

void TPropsStorage::StoreProperties(const std::vector<std::string>& names) {
  // The names are handled in the given order; names without a matching property of AObject are
  // ignored.
  TPropInfoList props(AObject);
  for (const std::string& name : names)
    if (const QMetaProperty* p = props.Find(name)) StoreAnyProperty(*p);
}

void TPropsStorage::LoadProperties(const std::vector<std::string>& names) {
  TPropInfoList props(AObject);
  for (const std::string& name : names)
    if (const QMetaProperty* p = props.Find(name)) LoadAnyProperty(*p);
}

// --- components of one stored value ---

TStoredStrings::TStoredStrings(const QString& name, std::vector<std::string>* lines, QObject* parent)
    : QObject(parent), lines_(lines) {
  // The object name lets FindComponent reach this object. Items and SetItems read and replace the
  // vector given at construction.
  setObjectName(name);
}

QStringList TStoredStrings::Items() const {
  QStringList items;
  for (const std::string& line : *lines_) items << QString::fromStdString(line);
  return items;
}

void TStoredStrings::SetItems(const QStringList& items) {
  lines_->clear();
  for (const QString& item : items) lines_->push_back(item.toStdString());
}

// Holds the file-name string given at construction, named like a component so that stored entries
// can find it.
TStoredFileName::TStoredFileName(const QString& name, std::string* fileName, QObject* parent)
    : QObject(parent), fileName_(fileName) {
  setObjectName(name);
}

}  // namespace controls
