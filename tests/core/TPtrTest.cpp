// The counted pointer and the archive form of shared objects.
#include <gtest/gtest.h>

#include "core/TMemStream.h"
#include "tests/core/ArchiveTestUtil.h"
#include "tests/core/TestRecords.h"

using coretest::Bytes;
using coretest::Chars;
using coretest::Concat;
using coretest::TTestLeaf;
using coretest::TTestNode;
using coretest::ThrownText;
using coretest::Written;
using rztest::Hex;
using rztest::ToHex;

namespace {

// An empty subclass that gives DynamicCast and TPtr<Derived>::New an object whose dynamic type
// differs from the pointer's static type.
struct Derived : TTestNode {};

class TPtrTest : public ::testing::Test {
protected:
  // TTestNode::alive counts nodes that exist, so any test that leaves a cycle unbroken or a stray
  // owner fails here even when its own checks passed.
  void TearDown() override { EXPECT_EQ(TTestNode::alive, 0) << "a node leaked or was deleted twice"; }
};

// Node goes through TPtr::New, so the pointer it returns is the only owner and has a use count of
// 1.
TPtr<TTestNode> Node(int value, const std::string& name = "") {
  auto p = TPtr<TTestNode>::New();
  p->value = value;
  p->name = name;
  return p;
}

// The record of a node without links, as TTestNode writes it.
std::vector<uint8_t> LeafNodeRecord(int value, const std::string& name) {
  // A record is the type name, a four-byte version 1, the value and the name, then two link fields
  // that are each empty (a tag followed by the null flag 01).
  return Concat({Bytes("TTestNode"), Hex("00 00 00 01"), Written([&](TBaseStream& s) { s.WriteInt32(value); }),
                 Written([&](TBaseStream& s) { s.WriteString(name); }), Bytes("TPtr<TTestNode>"), Hex("01"),
                 Bytes("TPtr<TTestNode>"), Hex("01")});
}

TEST_F(TPtrTest, CountingCopyAssignRelease) {
  TPtr<TTestNode> empty;
  TPtr<TTestNode> copy(empty);
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.UseCount(), 0);
  {
    auto a = Node(1);
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(TTestNode::alive, 1);
    TPtr<TTestNode> b = a;
    EXPECT_EQ(a.UseCount(), 2);
    const TPtr<TTestNode>& itself = b;
    b = itself;  // self-assignment keeps the object
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_EQ(b->value, 1);
    b = a;  // a pointer sharing the object
    EXPECT_EQ(a.UseCount(), 2);
    b = empty;
    EXPECT_EQ(a.UseCount(), 1);
    // Converting to a base pointer shares the same count, so a's count goes from 1 to 2 and both
    // pointers give the same object.
    TPtr<TSerial> base = a;  // from a derived type
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_EQ(base.Get(), static_cast<TSerial*>(a.Get()));
    // After a is reset, base alone keeps the node alive, so alive stays 1 and the count drops to
    // 1.
    a.Reset();
    EXPECT_EQ(TTestNode::alive, 1);
    EXPECT_EQ(base.UseCount(), 1);
    // A cast to the right type shares ownership, which gives a count of 2; a cast to an unrelated
    // type gives an empty pointer and leaves the count at 2.
    TPtr<TTestNode> back = base.DynamicCast<TTestNode>();
    EXPECT_EQ(back.UseCount(), 2);
    EXPECT_TRUE(base.DynamicCast<TTestLeaf>().IsEmpty());
    EXPECT_EQ(back.UseCount(), 2);
  }
  // Leaving the block releases back and base, the last owners, so the node is destroyed.
  EXPECT_EQ(TTestNode::alive, 0);
  TPtr<TTestNode> moved = Node(5);
  // Moving hands over ownership without a new count: the source becomes empty and the target's
  // count stays 1.
  TPtr<TTestNode> target = std::move(moved);
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_EQ(target.UseCount(), 1);
  // NewCopy builds a separate object from *target, so the addresses differ while the value is
  // copied.
  auto copyOf = TPtr<TTestNode>::NewCopy(*target);
  EXPECT_NE(copyOf.Get(), target.Get());
  EXPECT_EQ(copyOf->value, 5);
}

TEST_F(TPtrTest, EmptyPointerIsTagAndNullFlag) {
  TPtr<TTestNode> empty;
  const auto bytes = Written([&](TBaseStream& s) { s.WritePtr(empty, "TNotes"); });
  // The 12 characters of the tag plus one flag byte give 13; the tag comes from the name passed
  // in, not from the pointer's type.
  EXPECT_EQ(bytes.size(), 13u);
  EXPECT_EQ(ToHex(bytes), ToHex(Concat({Bytes("TPtr<TNotes>"), Hex("01")})));

  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  TPtr<TTestNode> p = Node(3);
  // Reading an empty pointer drops the node p held, and the table gains no entry, because only
  // objects receive numbers.
  s.ReadPtr(p, "TNotes");
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_TRUE(s.PtrTable().empty());
}

TEST_F(TPtrTest, FirstOccurrenceIsTheRecordLaterOnesTheNumber) {
  auto a = Node(7, "a");
  const auto bytes = Written([&](TBaseStream& s) {
    s.WritePtr(a, "TTestNode");
    s.WritePtr(a, "TTestNode");
  });
  // After the tag, 00 marks a pointer that is not empty; the next byte is 00 for a new object
  // followed by its record, or 01 followed by a four-byte index into the stream's table.
  const auto expected = Concat({Bytes("TPtr<TTestNode>"), Hex("00 00"), LeafNodeRecord(7, "a"),
                                Bytes("TPtr<TTestNode>"), Hex("00 01 00 00 00 00")});
  EXPECT_EQ(ToHex(bytes), ToHex(expected));
  // The writer's table held the object only while the stream lived.
  EXPECT_EQ(a.UseCount(), 1);

  // In another stream the object is written as a full record again.
  const auto again = Written([&](TBaseStream& s) { s.WritePtr(a, "TTestNode"); });
  // Each stream keeps its own table, so a new stream numbers from 0 again and writes the full
  // record.
  EXPECT_EQ(ToHex(again), ToHex(Concat({Bytes("TPtr<TTestNode>"), Hex("00 00"), LeafNodeRecord(7, "a")})));
}

TEST_F(TPtrTest, SharedFieldsReadBackShared) {
  auto shared = Node(9, "shared");
  auto holder = Node(1, "holder");
  holder->left = shared;
  holder->right = shared;
  // Save writes both fields through one stream, so the second field is written as a reference to
  // the first.
  std::vector<char> data = Chars(Written([&](TBaseStream& s) { holder->Save(s); }));

  TTestNode back;
  {
    TMemStream s(data);
    back.Load(s);
    ASSERT_TRUE(back.left);
    EXPECT_EQ(back.left.Get(), back.right.Get());
    // Loading builds a new object instead of finding the one that was saved.
    EXPECT_NE(back.left.Get(), shared.Get());
    EXPECT_EQ(back.left.UseCount(), 3);  // two fields and the stream's table
    EXPECT_EQ(back.left->name, "shared");
    // Eof shows that the reader used exactly the bytes the writer produced.
    EXPECT_TRUE(s.Eof());
  }
  // The stream's table let go of its hold when the stream was destroyed, so only the two fields
  // remain.
  EXPECT_EQ(back.left.UseCount(), 2);
}

// A (number 0) holds a new B (number 1); a later reference to A carries index 0 and reads back A.
TEST_F(TPtrTest, NestedObjectsAreNumberedAfterTheirHolder) {
  auto a = Node(1, "A");
  a->left = Node(2, "B");
  const auto bytes = Written([&](TBaseStream& s) {
    s.WritePtr(a, "TTestNode");
    s.WritePtr(a->left, "TTestNode");
    s.WritePtr(a, "TTestNode");
  });
  // A received index 0 when its record began, before B's nested record was written, so B is index
  // 1 and the third write refers to A by index 0.
  const auto tail = Concat({Bytes("TPtr<TTestNode>"), Hex("00 01 00 00 00 01"), Bytes("TPtr<TTestNode>"),
                            Hex("00 01 00 00 00 00")});
  ASSERT_GT(bytes.size(), tail.size());
  // Only the tail is compared, because the bytes before it are the nested full records.
  EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.end() - tail.size(), bytes.end())), ToHex(tail));

  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  TPtr<TTestNode> first, second, third;
  s.ReadPtr(first, "TTestNode");
  s.ReadPtr(second, "TTestNode");
  s.ReadPtr(third, "TTestNode");
  EXPECT_EQ(first.Get(), third.Get());
  EXPECT_EQ(first->left.Get(), second.Get());
  EXPECT_EQ(second->name, "B");
  // References add no entries, so the two new objects are the only ones.
  ASSERT_EQ(s.PtrTable().size(), 2u);
  EXPECT_EQ(s.PtrTable()[0].tag, "TPtr<TTestNode>");
}

// A cycle is stored once and read back as the same cycle.
TEST_F(TPtrTest, CyclesRoundTrip) {
  auto a = Node(1, "A");
  a->left = Node(2, "B");
  a->left->right = a;  // A -> B -> A
  // A is numbered before its fields are written, so when B's right field reaches A again it is
  // written as a reference and the writing ends.
  const auto bytes = Written([&](TBaseStream& s) { s.WritePtr(a, "TTestNode"); });
  std::vector<char> data = Chars(bytes);
  TPtr<TTestNode> back;
  {
    TMemStream s(data);
    s.ReadPtr(back, "TTestNode");
  }
  ASSERT_TRUE(back && back->left && back->left->right);
  EXPECT_EQ(back->left->right.Get(), back.Get());
  EXPECT_EQ(back->left->name, "B");
  // Break both cycles so that everything is freed (checked in TearDown).
  back->left->right.Reset();
  a->left->right.Reset();
}

TEST_F(TPtrTest, BadReferencesAndTags) {
  const auto leaf = LeafNodeRecord(4, "x");
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      // An index equal to the number of entries.
      {Concat({Bytes("TPtr<TTestNode>"), Hex("00 00"), leaf, Bytes("TPtr<TTestNode>"), Hex("00 01 00 00 00 01")}),
       kPtrNotFoundText},
      {Concat({Bytes("TPtr<TTestNode>"), Hex("00 01 FF FF FF FF")}), kPtrNotFoundText},
      // The index points at an entry of another type.
      {Concat({Bytes("TPtr<L>"), Hex("00 00"), Bytes("L"), Hex("00 00 00 00 00 00 00 05"), Bytes("TPtr<TTestNode>"),
               Hex("00 01 00 00 00 00")}),
       kPtrTagMismatchText},
      {Concat({Bytes("TPtr<TTestNodX>")}), kUnknownIdText},
      {Concat({Bytes("TPtr<TTestNode>"), Hex("00")}), kStreamReadErrorText},
      {Concat({Bytes("TPtr<TTestNode>"), Hex("00 00"), Bytes("TTestNode"), Hex("00 00 00 02")}), kUnknownVersionText},
  };
  // The third case is the only one whose byte 5, the character after "TPtr<", is 'L'; it is read
  // into a leaf pointer under tag L.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::vector<char> data = Chars(cases[i].bytes);
    TMemStream s(data);
    // second starts out holding node 99, so the check below can see whether a failed read changed
    // it.
    TPtr<TTestNode> first, second = Node(99);
    TPtr<TTestLeaf> leafPtr;
    const TTestNode* before = second.Get();
    EXPECT_EQ(ThrownText([&] {
                if (cases[i].bytes[5] == 'L') s.ReadPtr(leafPtr, "L");
                else s.ReadPtr(first, "TTestNode");
                s.ReadPtr(second, "TTestNode");
              }),
              cases[i].text);
    EXPECT_EQ(second.Get(), before);  // a failed read leaves the pointer as it was
  }
}

TEST_F(TPtrTest, WritingOneObjectUnderTwoTagsFails) {
  auto a = Node(1);
  std::vector<char> data;
  TMemStream s(data);
  s.WritePtr(a, "TTestNode");
  // The writer's table remembers the tag an object was first written under, so the same object
  // under another tag is refused.
  EXPECT_EQ(ThrownText([&] { s.WritePtr(a, "Other"); }), kPtrTagMismatchText);
}

// A new object whose record fails stays in the table until the stream dies, and is then freed.
TEST_F(TPtrTest, FailedRecordIsFreedWithTheStream) {
  // The data ends right after the type name, so reading the version fails.
  std::vector<char> data = Chars(Concat({Bytes("TPtr<TTestNode>"), Hex("00 00"), Bytes("TTestNode")}));
  {
    TMemStream s(data);
    TPtr<TTestNode> p;
    EXPECT_EQ(ThrownText([&] { s.ReadPtr(p, "TTestNode"); }), kStreamReadErrorText);
    EXPECT_TRUE(p.IsEmpty());
    // The new node already exists and the table holds it even though p stays empty.
    EXPECT_EQ(TTestNode::alive, 1);
  }
  EXPECT_EQ(TTestNode::alive, 0);
}

TEST_F(TPtrTest, DerivedObjectsThroughBasePointers) {
  // The TPtr<Derived> converts to a TTestNode pointer, and the cast back shares its count, which
  // gives 2.
  TPtr<TTestNode> p = TPtr<Derived>::New();
  p->value = 3;
  TPtr<Derived> d = p.DynamicCast<Derived>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, 3);
  EXPECT_EQ(p.UseCount(), 2);
}

}  // namespace
