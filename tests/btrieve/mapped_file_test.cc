// Mapped files over real files that shrink while mapped: lost pages read as zeros and mark the
// mapping damaged, the process lives, and every SIGBUS that is not a mapping's still takes the
// course it took before (the death tests run in a fresh process each, so that they set the
// disposition the guard finds).
#include "platform/btrieve/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "platform/host/fatal_signals.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A file of whole pages, page i filled with the byte 'A' + i, open for reading.
class PagedFile {
 public:
  PagedFile(const TempDir& dir, const std::string& name, int pages) : path_(dir.File(name)) {
    int out = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<uint8_t> bytes = Contents(pages);
    EXPECT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(out);
    fd_ = ::open(path_.c_str(), O_RDONLY);
  }
  ~PagedFile() { ::close(fd_); }
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  static std::vector<uint8_t> Contents(int pages) {
    std::vector<uint8_t> bytes(pages * kPage);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i / kPage);
    return bytes;
  }
  int fd() const { return fd_; }
  void Truncate(size_t size) const { ASSERT_EQ(::truncate(path_.c_str(), size), 0); }

 private:
  std::string path_;
  int fd_ = -1;
};

// Every byte of the mapping, read a page at a time from the first page or from the last.
std::vector<uint8_t> ReadAll(const MappedFile& file, bool backward = false) {
  Bytes b = file.bytes();
  std::vector<uint8_t> out(b.size());
  size_t pages = (b.size() + kPage - 1) / kPage;
  for (size_t n = 0; n < pages; ++n) {
    size_t page = backward ? pages - 1 - n : n;
    size_t length = std::min(kPage, b.size() - page * kPage);
    std::memcpy(out.data() + page * kPage, b.data() + page * kPage, length);
  }
  return out;
}

TEST(MappedFileTest, ReadsTheFileAsItIs) {
  TempDir dir;
  PagedFile file(dir, "f", 3);
  auto mapped = MappedFile::Map(file.fd(), 3 * kPage, true);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(ReadAll(*mapped), PagedFile::Contents(3));
  EXPECT_FALSE(mapped->Damaged());
}

// The file is cut to `kept` bytes under a three-page mapping, which is then read whole.
struct Truncation {
  const char* what;
  size_t kept;
  bool backward;
  bool damaged;
};

TEST(MappedFileTest, PagesLostToATruncationReadAsZerosAndMarkTheMappingDamaged) {
  const Truncation cases[] = {
      {"to one page", kPage, false, true},
      {"to one page, read from the end", kPage, true, true},
      {"to nothing", 0, false, true},
      {"to the middle of a page", kPage + kPage / 2, false, true},
      {"to the middle of the last page", 2 * kPage + 10, false, false},
      {"not at all", 3 * kPage, false, false},
  };
  for (const Truncation& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PagedFile file(dir, "cut", 3);
    PagedFile bystander(dir, "kept", 2);
    auto mapped = MappedFile::Map(file.fd(), 3 * kPage);
    auto other = MappedFile::Map(bystander.fd(), 2 * kPage);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ReadAll(*mapped), PagedFile::Contents(3));

    file.Truncate(c.kept);
    std::vector<uint8_t> expected = PagedFile::Contents(3);
    std::fill(expected.begin() + c.kept, expected.end(), 0);
    EXPECT_EQ(ReadAll(*mapped, c.backward), expected);
    EXPECT_EQ(mapped->Damaged(), c.damaged);
    // Read again, the zeros stay.
    EXPECT_EQ(ReadAll(*mapped), expected);
    // Another mapping is neither marked nor changed by the fault.
    EXPECT_EQ(ReadAll(*other), PagedFile::Contents(2));
    EXPECT_FALSE(other->Damaged());
  }
}

TEST(MappedFileTest, ThreadsReadingWhileTheFileIsTruncatedAllSeeTheZerosAndTheMark) {
  TempDir dir;
  PagedFile file(dir, "f", 8);
  auto mapped = MappedFile::Map(file.fd(), 8 * kPage);
  ASSERT_NE(mapped, nullptr);
  constexpr int kReaders = 4;
  std::latch read_once(kReaders);
  std::vector<std::vector<uint8_t>> seen(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      // Each reads the whole file at least once before the truncation, and goes on until it
      // has seen the mark; what it read after that is what it keeps.
      bool counted = false;
      bool damaged = false;
      while (!damaged) {
        damaged = mapped->Damaged();
        seen[r] = ReadAll(*mapped, r % 2 == 1);
        if (!counted) read_once.count_down();
        counted = true;
      }
    });
  }
  read_once.wait();
  file.Truncate(3 * kPage);
  for (std::thread& t : readers) t.join();

  std::vector<uint8_t> expected = PagedFile::Contents(8);
  std::fill(expected.begin() + 3 * kPage, expected.end(), 0);
  for (int r = 0; r < kReaders; ++r) EXPECT_EQ(seen[r], expected) << "reader " << r;
  EXPECT_TRUE(mapped->Damaged());
}

TEST(MappedFileTest, TooManyMappingsAtOnceAreRefusedAndAPlaceFreedIsUsedAgain) {
  TempDir dir;
  PagedFile file(dir, "f", 1);
  // Far more than can be watched at once, one after the other.
  for (int i = 0; i < 20000; ++i) ASSERT_NE(MappedFile::Map(file.fd(), kPage), nullptr) << i;

  std::vector<std::shared_ptr<const MappedFile>> held;
  while (held.size() < 60000) {
    auto m = MappedFile::Map(file.fd(), kPage);
    if (m == nullptr) break;
    held.push_back(m);
  }
  ASSERT_LT(held.size(), 60000u) << "every mapping was taken";
  EXPECT_GE(held.size(), 1000u);
  held.pop_back();
  auto again = MappedFile::Map(file.fd(), kPage);
  ASSERT_NE(again, nullptr);
  // The place the refused mapping did not get guards the one that got it.
  file.Truncate(0);
  EXPECT_EQ(ReadAll(*again), std::vector<uint8_t>(kPage, 0));
  EXPECT_TRUE(again->Damaged());
  EXPECT_FALSE(held.front()->Damaged());
}

TEST(MappedFileTest, AnEmptyMappingNeedsNoFileAndABadDescriptorGivesNone) {
  auto empty = MappedFile::Map(-1, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->bytes().size(), 0u);
  EXPECT_FALSE(empty->Damaged());

  TempDir dir;
  PagedFile file(dir, "f", 1);
  int write_only = ::open(dir.File("f").c_str(), O_WRONLY);
  int closed = ::dup(file.fd());
  ::close(closed);
  struct {
    const char* what;
    int fd;
  } const bad[] = {
      {"no descriptor", -1}, {"a closed one", closed}, {"one open only for writing", write_only}};
  for (const auto& b : bad) EXPECT_EQ(MappedFile::Map(b.fd, kPage), nullptr) << b.what;
  ::close(write_only);
}

// A death test's process ends without its destructors: it removes its own folder first.
void RemoveFolder(const TempDir& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir.path(), ignored);
}

// Maps a file of two pages at `where` (anywhere when null) behind the guard's back, cuts the
// file to nothing and reads its second page: a SIGBUS that is no mapped file's.
void FaultOutsideEveryMapping(const TempDir& dir, void* where = nullptr) {
  PagedFile file(dir, "foreign", 2);
  void* p = ::mmap(where, 2 * kPage, PROT_READ,
                   MAP_PRIVATE | (where != nullptr ? MAP_FIXED_NOREPLACE : 0), file.fd(), 0);
  if (p == MAP_FAILED) ::_exit(90);
  file.Truncate(0);
  // The process ends at the fault, before any destructor: its folder goes first.
  RemoveFolder(dir);
  volatile const uint8_t* bytes = static_cast<const uint8_t*>(p);
  (void)bytes[kPage];
  ::_exit(91);
}

// Maps a file, cuts it and reads the lost page: zeros and the mark, or the process ends.
void RepairedFault(const TempDir& dir) {
  PagedFile file(dir, "guarded", 3);
  auto mapped = MappedFile::Map(file.fd(), 3 * kPage);
  if (mapped == nullptr) ::_exit(92);
  file.Truncate(kPage);
  volatile const uint8_t* bytes = mapped->bytes().data();
  if (bytes[2 * kPage] != 0 || !mapped->Damaged()) ::_exit(93);
}

void SetDisposition(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

class MappedFileDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MappedFileDeathTest, ASigbusAtTheAddressOfAFreedMappingEndsTheProcess) {
  EXPECT_EXIT(
      {
        SetDisposition(SIG_DFL, 0);
        TempDir dir;
        void* where;
        {
          PagedFile file(dir, "freed", 2);
          auto mapped = MappedFile::Map(file.fd(), 2 * kPage);
          if (mapped == nullptr) ::_exit(92);
          where = const_cast<uint8_t*>(mapped->bytes().data());
        }
        FaultOutsideEveryMapping(dir, where);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

TEST_F(MappedFileDeathTest, ASigbusSentToTheProcessEndsItUnderTheDefaultAction) {
  EXPECT_EXIT(
      {
        SetDisposition(SIG_DFL, 0);
        TempDir dir;
        RepairedFault(dir);
        RemoveFolder(dir);
        ::kill(::getpid(), SIGBUS);
        ::_exit(91);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

void WriteAndRaise(int signal) {
  const char line[] = "the handler before ran\n";
  ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
  ::raise(signal);
}

void ExitWithFaultCode(int, siginfo_t* info, void*) {
  ::_exit(info->si_code == BUS_ADRERR ? 3 : 4);
}

TEST_F(MappedFileDeathTest, AFaultThatIsNoMappingsGoesToTheHandlerThatWasThereBefore) {
  // One that resets itself and raises the signal again, as the resident host's does.
  EXPECT_EXIT(
      {
        SetDisposition(WriteAndRaise, SA_RESETHAND);
        TempDir dir;
        RepairedFault(dir);
        FaultOutsideEveryMapping(dir);
      },
      ::testing::KilledBySignal(SIGBUS), "the handler before ran");
  // One that is given the fault's details.
  EXPECT_EXIT(
      {
        struct sigaction action {};
        action.sa_sigaction = ExitWithFaultCode;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
        TempDir dir;
        RepairedFault(dir);
        FaultOutsideEveryMapping(dir);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(MappedFileDeathTest, TheResidentHostsTerminalRestoreStillRunsForFaultsNotAMappings) {
  termios none{};
  EXPECT_EXIT(
      {
        InstallFatalSignalHandlers(-1, none, STDERR_FILENO, "terminal restored\n", "");
        TempDir dir;
        RepairedFault(dir);
        FaultOutsideEveryMapping(dir);
      },
      ::testing::KilledBySignal(SIGBUS), "terminal restored");
  // The host ending before the mappings does not take the guard away.
  EXPECT_EXIT(
      {
        InstallFatalSignalHandlers(-1, none, STDERR_FILENO, "terminal restored\n", "");
        TempDir dir;
        PagedFile file(dir, "f", 1);
        auto first = MappedFile::Map(file.fd(), kPage);
        RemoveFatalSignalHandlers();
        RepairedFault(dir);
        RemoveFolder(dir);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlent::btrieve
