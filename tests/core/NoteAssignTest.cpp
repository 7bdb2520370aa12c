// A note taking another's values gets exactly the other's span, wherever the two spans lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/TNotes.h"

namespace {

TEST(NoteAssign, TakesTheSpanWhereverItLies) {
  // A move that keeps the length would stop a long note at the last time, short of the source's start.
  const struct {
    int32_t from0, from1, to0, to1;
  } cases[] = {
      {0, INT_MAX, INT_MAX - 10, INT_MAX},
      {INT_MAX - 10, INT_MAX, 0, INT_MAX},
      {100, 200, 300, 310},  // after the present end
      {300, 310, 100, 200},  // before the present start
      {0, 100, 50, 60},      // inside
      {50, 60, 0, 100},      // around
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from0 << ".." << c.from1 << " takes " << c.to0 << ".." << c.to1);
    TNotes doc;
    TNote* n = doc.NewNote(c.from0, c.from1, 4, 0, 0, 1, 1);
    TNote* other = doc.NewNote(5, 6, 9, 0, 0, 1, 1);  // a neighbour whose place in the indexes must hold
    TNotes sourceDoc;
    TNote* source = sourceDoc.NewNote(c.to0, c.to1, 7, -5, 3, 2, 2);
    n->Assign(*source);
    EXPECT_EQ(n->StartTime(), c.to0);
    EXPECT_EQ(n->EndTime(), c.to1);
    EXPECT_TRUE(n->Equals(*source));
    // Both indexes find the note at its new times.
    std::vector<TNote*> found;
    doc.GetNotesInKeyRange(found, 7, 7, c.to0, c.to0);
    EXPECT_EQ(found, std::vector<TNote*>{n});
    EXPECT_EQ(doc.GetLastTime(), std::max(c.to1, other->EndTime()));
    EXPECT_EQ(doc.notes.size(), 2u);
    EXPECT_TRUE(doc.keyMaps[4].notes.empty());
  }
}

}  // namespace
