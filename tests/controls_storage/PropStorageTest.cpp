// The property storage: texts by kind of property, string lists and collections in their own sections,
// component references, the binding of stored entries, and loading that never fails outward.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <clocale>
#include <map>

#include "controls/ZxPlacement.h"
#include "controls/ZxPropStorage.h"
#include "platform/forms/Application.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls_storage/StorageTestObjects.h"

namespace {

using controls::TPropsStorage;
using controls::TStoredList;

// Sections of named texts, with every write and erase recorded in order.
struct MemoryStore {
  // Section name to value name to text, standing in for the store the storage reads and writes
  // through its callbacks.
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::vector<std::string> log;  // "W section/name=value", "E section"

  // Routes the storage's read, write and erase callbacks to the maps; a read missing either the
  // section or the name gives back the caller's default.
  void Attach(TPropsStorage& s) {
    s.OnReadString = [this](const std::string& sec, const std::string& name, const std::string& def) {
      auto si = sections.find(sec);
      if (si == sections.end()) return def;
      auto vi = si->second.find(name);
      return vi == si->second.end() ? def : vi->second;
    };
    s.OnWriteString = [this](const std::string& sec, const std::string& name, const std::string& value) {
      sections[sec][name] = value;
      log.push_back("W " + sec + "/" + name + "=" + value);
    };
    s.OnEraseSection = [this](const std::string& sec) {
      sections.erase(sec);
      log.push_back("E " + sec);
    };
  }
  bool Has(const std::string& sec, const std::string& name) const {
    auto si = sections.find(sec);
    return si != sections.end() && si->second.count(name);
  }
  // The at calls throw on a missing section or name, so a Get on something never written fails the
  // test.
  std::string Get(const std::string& sec, const std::string& name) const { return sections.at(sec).at(name); }
};

TPropsStorage StorageOn(MemoryStore& store, const std::string& section) {
  TPropsStorage s;
  s.Section = section;
  store.Attach(s);
  return s;
}

// Entries start unbound; UpdateStoredList binds them by name to the owner's children and drops
// those that do not resolve, before the properties are stored.
void Store(MemoryStore& store, QObject* owner, const std::vector<std::string>& entries,
           const std::string& section = "MainWindow") {
  TStoredList list;
  for (const auto& e : entries) list.push_back({e, nullptr});
  controls::UpdateStoredList(owner, &list, true);
  TPropsStorage s = StorageOn(store, section);
  s.StoreObjectsProps(owner, list);
}

// Same binding as Store, then a load into the bound objects.
void Load(MemoryStore& store, QObject* owner, const std::vector<std::string>& entries,
          const std::string& section = "MainWindow") {
  TStoredList list;
  for (const auto& e : entries) list.push_back({e, nullptr});
  controls::UpdateStoredList(owner, &list, true);
  TPropsStorage s = StorageOn(store, section);
  s.LoadObjectsProps(owner, list);
}

class PropStorage : public ::testing::Test {
protected:
  void SetUp() override {
    controlstest::EnsureApplication();
    form = std::make_unique<QWidget>();
    form->setObjectName("MainForm");
    list = new TListBoxStandIn(form.get());
    list->setObjectName("ListBoxMRUManager");
    dialog = new TDialogStandIn(form.get());
    dialog->setObjectName("OpenDialog");
    sample = new TSample(form.get());
    sample->setObjectName("Sample");
  }
  std::unique_ptr<QWidget> form;
  TListBoxStandIn* list;
  TDialogStandIn* dialog;
  TSample* sample;
  MemoryStore store;
};

TEST_F(PropStorage, AStringListGoesIntoItsOwnSectionAndNothingUnderItsItemName) {
  list->setItems({"/a/one.wav", " /b/two.mid ", "three"});
  Store(store, form.get(), {"ListBoxMRUManager.Items"});
  const std::string sec = "MainWindow.ListBoxMRUManager_Items";
  ASSERT_FALSE(store.log.empty());
  // The list's section is erased before its items are written, so no stale item outlives a shorter
  // list.
  EXPECT_EQ(store.log.front(), "E " + sec);  // erased first
  EXPECT_EQ(store.Get(sec, "Count"), "3");
  EXPECT_EQ(store.Get(sec, "Item0"), "/a/one.wav");
  // List lines keep their spaces, unlike single string properties, which are trimmed.
  EXPECT_EQ(store.Get(sec, "Item1"), " /b/two.mid ");  // lines are not trimmed
  EXPECT_EQ(store.Get(sec, "Item2"), "three");
  EXPECT_FALSE(store.Has("MainWindow", "ListBoxMRUManager_Items"));

  // Set to something else so the load must replace it with the stored items.
  list->setItems({"kept"});
  Load(store, form.get(), {"ListBoxMRUManager.Items"});
  EXPECT_EQ(list->items(), QStringList({"/a/one.wav", " /b/two.mid ", "three"}));
}

TEST_F(PropStorage, AnEmptyListErasesItsSectionAndALoadWithoutCountKeepsTheList) {
  store.sections["MainWindow.ListBoxMRUManager_Items"]["Count"] = "2";
  list->setItems({});
  Store(store, form.get(), {"ListBoxMRUManager.Items"});
  // An empty list only erases its section; no Count is written.
  EXPECT_EQ(store.log, std::vector<std::string>{"E MainWindow.ListBoxMRUManager_Items"});
  EXPECT_EQ(store.sections.count("MainWindow.ListBoxMRUManager_Items"), 0u);

  // A missing, zero, negative or non-numeric Count leaves the list unchanged.
  for (const char* count : {"", "0", "-3", "x"}) {
    SCOPED_TRACE(count);
    list->setItems({"a", "b"});
    store.sections.clear();
    if (*count) store.sections["MainWindow.ListBoxMRUManager_Items"]["Count"] = count;
    Load(store, form.get(), {"ListBoxMRUManager.Items"});
    EXPECT_EQ(list->items(), QStringList({"a", "b"}));
  }
}

TEST_F(PropStorage, StringsAreTrimmedAndNamedAfterComponentAndProperty) {
  dialog->setFileName("  /music/song.wav\t");
  Store(store, form.get(), {"OpenDialog.FileName"});
  // Leading spaces and the trailing tab are trimmed on storing.
  EXPECT_EQ(store.Get("MainWindow", "OpenDialog_FileName"), "/music/song.wav");
  dialog->setFileName("");
  Store(store, form.get(), {"OpenDialog.FileName"});  // an empty string is still written
  EXPECT_EQ(store.Get("MainWindow", "OpenDialog_FileName"), "");
  store.sections["MainWindow"]["OpenDialog_FileName"] = "  /x/y.mid ";
  Load(store, form.get(), {"OpenDialog.FileName"});
  // Trimmed again on loading.
  EXPECT_EQ(dialog->fileName(), "/x/y.mid");
}

TEST_F(PropStorage, TextsByKind) {
  sample->setCount(-42);
  sample->setBig(-9000000000LL);
  sample->setLetter(QChar(u'Ж'));
  sample->setFlag(true);
  sample->setAlign(TSample::taCenter);
  sample->setRatio(0.1);
  sample->setSingle(1.5f);
  sample->setAny(QVariant(17));
  sample->setPicks(TSample::Picks(TSample::pkRed | TSample::pkBlue));
  std::vector<std::string> names = {"Count", "Big", "Letter", "Flag", "Align", "Ratio", "Single", "Any", "Picks"};
  std::vector<std::string> entries;
  for (const auto& n : names) entries.push_back("Sample." + n);
  Store(store, form.get(), entries);
  // Booleans as "True", enumerations and set members by name, sets in brackets, floats with the
  // shortest text, such as "0.1".
  const std::map<std::string, std::string> expected = {
      {"Sample_Count", "-42"},    {"Sample_Big", "-9000000000"}, {"Sample_Letter", "Ж"},
      {"Sample_Flag", "True"},    {"Sample_Align", "taCenter"},  {"Sample_Ratio", "0.1"},
      {"Sample_Single", "1.5"},   {"Sample_Any", "17"},          {"Sample_Picks", "[pkRed,pkBlue]"}};
  for (const auto& [name, text] : expected) EXPECT_EQ(store.Get("MainWindow", name), text) << name;

  // And back into a fresh object.
  auto* other = new TSample(form.get());
  // Renamed so the name "Sample" now binds the new object, which must receive every value.
  sample->setObjectName("Old");
  other->setObjectName("Sample");
  Load(store, form.get(), entries);
  EXPECT_EQ(other->count(), -42);
  EXPECT_EQ(other->big(), -9000000000LL);
  EXPECT_EQ(other->letter(), QChar(u'Ж'));
  EXPECT_TRUE(other->flag());
  EXPECT_EQ(other->align(), TSample::taCenter);
  EXPECT_DOUBLE_EQ(other->ratio(), 0.1);
  EXPECT_FLOAT_EQ(other->single(), 1.5f);
  // A variant comes back as the stored text "17", not as the integer.
  EXPECT_EQ(other->any(), QVariant(QString("17")));
  EXPECT_EQ(other->picks(), TSample::Picks(TSample::pkRed | TSample::pkBlue));
}

TEST_F(PropStorage, SetsLoadFromBracketedAndBareWordsAndTheEmptySet) {
  struct Case {
    const char* text;
    TSample::Picks expected;
  };
  // Brackets and spaces are optional, names match without case, an unknown name is skipped while
  // known ones are kept, and "[]" gives the empty set.
  const Case cases[] = {
      {"[pkRed,pkBlue]", TSample::Picks(TSample::pkRed | TSample::pkBlue)},
      {"pkRed, pkBlue", TSample::Picks(TSample::pkRed | TSample::pkBlue)},
      {"[ PKGREEN ]", TSample::Picks(TSample::pkGreen)},
      {"[pkRed,pkNoSuch]", TSample::Picks(TSample::pkRed)},
      {"[]", TSample::Picks()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from green and blue, so a load that did nothing would show.
    sample->setPicks(TSample::Picks(TSample::pkGreen | TSample::pkBlue));
    store.sections["MainWindow"]["Sample_Picks"] = c.text;
    Load(store, form.get(), {"Sample.Picks"});
    EXPECT_EQ(sample->picks(), c.expected);
  }
  sample->setPicks({});
  Store(store, form.get(), {"Sample.Picks"});
  EXPECT_EQ(store.Get("MainWindow", "Sample_Picks"), "[]");
}

TEST_F(PropStorage, ThePlacementOptionsSetStoresAndLoadsByName) {
  // The placement is a child of the form, so the entry "FormPlacement1.Options" binds it by name.
  controls::TFormPlacement placement(nullptr, form.get());
  placement.setObjectName("FormPlacement1");
  placement.SetOptions(controls::TFormPlacement::TPlacementOptions(controls::TFormPlacement::fpState |
                                                                   controls::TFormPlacement::fpPosition));
  Store(store, form.get(), {"FormPlacement1.Options"});
  EXPECT_EQ(store.Get("MainWindow", "FormPlacement1_Options"), "[fpState,fpPosition]");
  for (const char* text : {"[fpState,fpPosition]", "fpState, fpPosition"}) {
    placement.SetOptions({});
    store.sections["MainWindow"]["FormPlacement1_Options"] = text;
    Load(store, form.get(), {"FormPlacement1.Options"});
    EXPECT_EQ(placement.Options(), controls::TFormPlacement::TPlacementOptions(controls::TFormPlacement::fpState |
                                                                               controls::TFormPlacement::fpPosition))
        << text;
  }
}

TEST_F(PropStorage, FloatsUseAPointWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The German locale uses a comma for decimals; if it cannot be set, the test runs under the
  // locale already in force.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  sample->setRatio(2.25);
  Store(store, form.get(), {"Sample.Ratio"});
  EXPECT_EQ(store.Get("MainWindow", "Sample_Ratio"), "2.25");
  store.sections["MainWindow"]["Sample_Ratio"] = "3.125";
  Load(store, form.get(), {"Sample.Ratio"});
  EXPECT_DOUBLE_EQ(sample->ratio(), 3.125);
  // The saved locale is put back so other tests are not affected.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "no German locale here; checked under the C locale only";
}

TEST_F(PropStorage, DamagedTextsLeaveTheirPropertyAndTheNextOnesStillLoad) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each damaged value is followed by a good Count, which must load.
  const Case cases[] = {{"Align", "taNowhere"}, {"Letter", ""},     {"Ratio", "1,5x"},
                        {"Flag", "maybe"},      {"Single", "nan?"}, {"Picks", "[pkNoSuch]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample->setAlign(TSample::taRight);
    sample->setLetter(QChar('q'));
    sample->setRatio(7.5);
    sample->setFlag(true);
    sample->setSingle(2.0f);
    sample->setCount(1);
    store.sections.clear();
    store.sections["MainWindow"][std::string("Sample_") + c.name] = c.text;
    store.sections["MainWindow"]["Sample_Count"] = "99";
    Load(store, form.get(), {std::string("Sample.") + c.name, "Sample.Count"});
    EXPECT_EQ(sample->align(), TSample::taRight);
    EXPECT_EQ(sample->letter(), QChar('q'));
    EXPECT_DOUBLE_EQ(sample->ratio(), 7.5);
    EXPECT_TRUE(sample->flag());
    EXPECT_FLOAT_EQ(sample->single(), 2.0f);
    // The Picks case checks only that the set ends empty.
    if (std::string(c.name) == "Picks") {
      EXPECT_EQ(sample->picks(), TSample::Picks());
    }
    EXPECT_EQ(sample->count(), 99);
  }
  // An integer that is not a number loads as 0.
  store.sections["MainWindow"]["Sample_Count"] = "twelve";
  Load(store, form.get(), {"Sample.Count"});
  // Unlike the damaged kinds above, a non-numeric integer is loaded as 0.
  EXPECT_EQ(sample->count(), 0);
}

TEST_F(PropStorage, ACollectionCountsInTheSectionAndKeepsItsItemsInItsOwn) {
  auto* bar = new TStatusBarStandIn(form.get());
  bar->setObjectName("StatusLine");
  for (int i = 0; i < 8; ++i) {
    auto* s = static_cast<TSectionStandIn*>(bar->Sections()->Add());
    s->setText(QString("part %1").arg(i));
    s->setWidth(50 + i);
  }
  static_cast<TSectionStandIn*>(bar->Sections()->Items(0))->setAlignment(TSectionStandIn::taCenter);
  // Stored under the section "NoteEditor": the count goes there, the items into
  // "NoteEditor.StatusLine_Sections".
  Store(store, form.get(), {"StatusLine.Sections"}, "NoteEditor");
  EXPECT_EQ(store.Get("NoteEditor", "StatusLine_Sections.Count"), "8");
  const std::string sec = "NoteEditor.StatusLine_Sections";
  EXPECT_EQ(store.Get(sec, "Item0_Alignment"), "taCenter");
  EXPECT_EQ(store.Get(sec, "Item0_Text"), "part 0");
  EXPECT_EQ(store.Get(sec, "Item7_Width"), "57");
  EXPECT_EQ(store.Get(sec, "Item3_AutoSize"), "False");
  // The properties of each item, in name order.
  std::vector<std::string> item0;
  for (const std::string& line : store.log)
    if (line.rfind("W " + sec + "/Item0_", 0) == 0) item0.push_back(line.substr(line.find("Item0_") + 6));
  std::vector<std::string> names;
  for (const auto& s : item0) names.push_back(s.substr(0, s.find('=')));
  EXPECT_EQ(names, (std::vector<std::string>{"Alignment", "AutoSize", "Text", "Width"}));
  // The items' section is erased before any item is written.
  EXPECT_EQ(store.log.front(), "E " + sec);

  // The same count: loaded in place.
  QObject* first = bar->Sections()->Items(0);
  store.sections[sec]["Item0_Width"] = "123";
  Load(store, form.get(), {"StatusLine.Sections"}, "NoteEditor");
  EXPECT_EQ(bar->Sections()->Items(0), first);
  EXPECT_EQ(static_cast<TSectionStandIn*>(first)->width(), 123);
  // A load with the same count changes the existing items in place and leaves the update count
  // back at 0.
  EXPECT_EQ(bar->Sections()->UpdateCount(), 0);

  // Another count: re-created.
  store.sections["NoteEditor"]["StatusLine_Sections.Count"] = "3";
  QPointer<QObject> watch = first;
  Load(store, form.get(), {"StatusLine.Sections"}, "NoteEditor");
  EXPECT_EQ(bar->Sections()->Count(), 3);
  // A different count destroys the old items, which QPointer shows as null, and makes new ones
  // filled from the store.
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(static_cast<TSectionStandIn*>(bar->Sections()->Items(2))->text(), "part 2");

  // A negative count empties the collection.
  store.sections["NoteEditor"]["StatusLine_Sections.Count"] = "-1";
  Load(store, form.get(), {"StatusLine.Sections"}, "NoteEditor");
  EXPECT_EQ(bar->Sections()->Count(), 0);
}

TEST_F(PropStorage, NestedObjectsUseTheItemNameAsPrefix) {
  sample->Font()->setName("Arial");
  sample->Font()->setSize(12);
  Store(store, form.get(), {"Sample.Font"});
  // A nested object's properties are named with the item name as prefix; nothing is written under
  // the item name itself.
  EXPECT_EQ(store.Get("MainWindow", "Sample_FontName"), "Arial");
  EXPECT_EQ(store.Get("MainWindow", "Sample_FontSize"), "12");
  EXPECT_FALSE(store.Has("MainWindow", "Sample_Font"));
  store.sections["MainWindow"]["Sample_FontSize"] = "20";
  Load(store, form.get(), {"Sample.Font"});
  EXPECT_EQ(sample->Font()->size(), 20);
  // Loading changes only the stored value that differs; the name stays "Arial".
  EXPECT_EQ(sample->Font()->name(), "Arial");
}

TEST_F(PropStorage, ComponentReferencesAcrossForms) {
  QWidget other;
  other.setObjectName("OptionsForm");
  auto* button = new QObject(&other);
  button->setObjectName("OkButton");
  auto* local = new QObject(form.get());
  local->setObjectName("Local");

  sample->setLink(button);
  Store(store, form.get(), {"Sample.Link"});
  // A component on another form is written as form name and component name; one under the owner as
  // its bare name; none as "(null)".
  EXPECT_EQ(store.Get("MainWindow", "Sample_Link"), "OptionsForm.OkButton");
  sample->setLink(local);
  Store(store, form.get(), {"Sample.Link"});
  EXPECT_EQ(store.Get("MainWindow", "Sample_Link"), "Local");
  sample->setLink(nullptr);
  Store(store, form.get(), {"Sample.Link"});
  EXPECT_EQ(store.Get("MainWindow", "Sample_Link"), "(null)");

  struct Case {
    const char* text;
    QObject* start;
    QObject* expected;
  };
  // A text naming a form that is not found leaves the link; a found form without the component
  // clears it; an empty text leaves it.
  const Case cases[] = {
      {"optionsform.okbutton", nullptr, button},  // found through the screen's forms, without regard to case
      {"Local", nullptr, local},                  // the owner of the run
      {"(NULL)", local, nullptr},
      {"NoSuchForm.OkButton", local, local},      // no owner found: unchanged
      {"OptionsForm.Missing", local, nullptr},    // owner found, component not
      {"", local, local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sample->setLink(c.start);
    store.sections["MainWindow"]["Sample_Link"] = c.text;
    Load(store, form.get(), {"Sample.Link"});
    EXPECT_EQ(sample->link(), c.expected);
  }
}

TEST_F(PropStorage, EntriesOfMissingComponentsAndPropertiesStoreNothing) {
  dialog->setFileName("f.wav");
  Store(store, form.get(), {"Gone.FileName", "OpenDialog.NoSuchProperty", "nodot", "OpenDialog.FileName"});
  // Entries naming a missing component, a missing property or lacking a dot are dropped, so only
  // the valid one writes.
  EXPECT_EQ(store.log, std::vector<std::string>{"W MainWindow/OpenDialog_FileName=f.wav"});
}

TEST(StoredItems, ParseCreateAndUpdate) {
  struct Case {
    const char* entry;
    bool ok;
    const char* comp;
    const char* prop;
  };
  // Splits at the first dot and trims both parts; a failed parse still hands back whatever part it
  // found.
  const Case cases[] = {{"OpenDialog.FileName", true, "OpenDialog", "FileName"},
                        {" A . B.C ", true, "A", "B.C"},
                        {"", false, "", ""},
                        {"NoPoint", false, "", ""},
                        {".Prop", false, "", "Prop"},
                        {"Comp.", false, "Comp", ""}};
  for (const Case& c : cases) {
    std::string comp, prop;
    EXPECT_EQ(controls::ParseStoredItem(c.entry, comp, prop), c.ok) << c.entry;
    EXPECT_EQ(comp, c.comp) << c.entry;
    EXPECT_EQ(prop, c.prop) << c.entry;
  }
  EXPECT_EQ(controls::CreateStoredItem("A", "B"), "A.B");
  // An empty part on either side gives an empty entry.
  EXPECT_EQ(controls::CreateStoredItem("", "B"), "");
  EXPECT_EQ(controls::CreateStoredItem("A", ""), "");

  controlstest::EnsureApplication();
  QWidget form;
  auto* a = new QObject(&form);
  a->setObjectName("Alpha");
  TStoredList list = {{"alpha.X", nullptr}, {"Beta.Y", nullptr}, {"bad", nullptr}};
  // Binding finds "Alpha" without regard to case and drops the unresolved and malformed entries.
  controls::UpdateStoredList(&form, &list, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].object, a);
  a->setObjectName("Renamed");
  list.push_back({"Unbound.Z", nullptr});
  // Without binding, the entries are rewritten from their bound objects' current names and the
  // unbound entry is dropped.
  controls::UpdateStoredList(&form, &list, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, "Renamed.X");
  controls::UpdateStoredList(nullptr, &list, false);  // nothing without an owner
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(PropStorage, AWriteFailureReachesTheCaller) {
  dialog->setFileName("x");
  TStoredList entries = {{"OpenDialog.FileName", dialog}};
  TPropsStorage s;
  s.Section = "MainWindow";
  // A write that throws, as a store that cannot create its key would.
  s.OnWriteString = [](const std::string&, const std::string&, const std::string&) {
    throw std::runtime_error("Failed to create key MainWindow");
  };
  EXPECT_THROW(s.StoreObjectsProps(form.get(), entries), std::runtime_error);
  // The owner is cleared even though the store call ended in an exception.
  EXPECT_EQ(s.OwnerComponent(), nullptr);
}

TEST(PropInfoList, SortedWithoutCaseAndIntersected) {
  controlstest::EnsureApplication();
  TSample sample;
  controls::TPropInfoList props(&sample);
  std::vector<std::string> names;
  for (int i = 0; i < props.Count(); ++i) names.push_back(props.Get(i).name());
  // The names are sorted without regard to case, and objectName is left out.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  }));
  EXPECT_EQ(std::count(names.begin(), names.end(), "objectName"), 0);
  // Find ignores case and hands back the property's real name "Ratio".
  ASSERT_NE(props.Find("RATIO"), nullptr);
  EXPECT_STREQ(props.Find("ratio")->name(), "Ratio");
  TDialogStandIn dialog;
  controls::TPropInfoList dialogProps(&dialog);
  props.Intersect(dialogProps);
  // The sample and the dialog share no listed property, so the intersection is empty.
  EXPECT_EQ(props.Count(), 0);
  controls::TPropInfoList none(nullptr);
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace
