// The drive table shared between processes made by fork(): a drive is driven by one process at a time,
// a process that stops gives its drives to the next start of another, and a crashed process keeps its
// slot only while some process still holds the shared block. Each child starts its own layer; the test
// process itself never starts one, so nothing is inherited.
#include <gtest/gtest.h>

#include "tests/audio_cd/CdTestSupport.h"
#include "tests/support/ForkedProcess.h"

using namespace cdtest;
using rztest::ForkedProcess;

namespace {

// Replies: 'l' the drive is listed, 'n' it is not.
char Listed() { return CdDriveList().empty() ? 'n' : 'l'; }

class CdProcesses : public CdFixture {
protected:
  void SetUp() override {
    CdFixture::SetUp();
    AddDrive(0, MakeDisc({std::vector<uint8_t>(4 * kCdSectorBytes, 5)}));
    ASSERT_EQ(platform::OpenNamedMutexCount(), 0u);
  }
};

// First holds the drive until told to stop; second lists, then lists again after first stopped.
TEST_F(CdProcesses, ADriveIsListedByOneProcessAtATime) {
  ForkedProcess first([](ForkedProcess& self) {
    CdInitialize();
    self.Send(Listed());
    if (self.Receive() != 's') return 1;
    CdShutdown();
    self.Send('d');
    return 0;
  });
  ASSERT_EQ(first.Receive(), 'l');
  ForkedProcess second([](ForkedProcess& self) {
    CdInitialize();
    self.Send(Listed());
    if (self.Receive() != 'r') return 1;
    CdShutdown();
    CdInitialize();
    self.Send(Listed());
    // Reading works in the process that holds the drive.
    auto request = CdNewReadRequest(2);
    request->sectorCount = 2;
    const bool read = !CdDriveList().empty() && CdReadSectors(CdDriveList()[0].slot, request.get()) == kCdOk &&
                      request->data[0] == 5;
    self.Send(read ? 'y' : 'x');
    CdShutdown();
    return 0;
  });
  EXPECT_EQ(second.Receive(), 'n') << "the second process took a drive the first one holds";
  first.Send('s');
  ASSERT_EQ(first.Receive(), 'd');
  second.Send('r');
  EXPECT_EQ(second.Receive(), 'l') << "the drive was not given back";
  EXPECT_EQ(second.Receive(), 'y');
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
}

TEST_F(CdProcesses, ACrashedHolderKeepsItsSlotOnlyWhileTheBlockLives) {
  ForkedProcess crashed([](ForkedProcess& self) {
    CdInitialize();
    self.Send(Listed());
    self.Receive();
    return 0;
  });
  ASSERT_EQ(crashed.Receive(), 'l');
  ForkedProcess survivor([](ForkedProcess& self) {
    CdInitialize();
    self.Send(Listed());
    if (self.Receive() != 'r') return 1;
    CdShutdown();  // the last holder of the block: it goes, and the dead process's slot with it
    CdInitialize();
    self.Send(Listed());
    CdShutdown();
    return 0;
  });
  EXPECT_EQ(survivor.Receive(), 'n');
  crashed.Kill();
  survivor.Send('r');
  EXPECT_EQ(survivor.Receive(), 'l');
  EXPECT_EQ(survivor.Wait(), 0);
}

// Track files of two processes on the same disc: one reads, the other finds no drive it may use.
TEST_F(CdProcesses, TheSecondProcessCannotOpenATrackOfAHeldDrive) {
  const std::string path = WriteTrackFile("Track01.cda", 1);
  ForkedProcess holder([&](ForkedProcess& self) {
    TFileCDA file(path);
    self.Send(file.IsUnresolved() ? 'u' : 'r');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'r');
  ForkedProcess other([&](ForkedProcess& self) {
    TFileCDA file(path);
    self.Send(file.IsUnresolved() ? 'u' : 'r');
    return 0;
  });
  EXPECT_EQ(other.Receive(), 'u');
  EXPECT_EQ(other.Wait(), 0);
  holder.Send('q');
  EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
