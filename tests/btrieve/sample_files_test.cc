// The record manager on real Btrieve files written by Btrieve engines: the facts known about
// them must come out of the operations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/page_map.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"

namespace vorlent::btrieve {
namespace {

const std::string kSamples = SamplesDir();

// Every record of `key` in key order, by Get First and Get Next.
std::vector<std::string> Walk(Session& s, int key) {
  std::vector<std::string> out;
  for (int16_t st = s.Call(op::kGetFirst, key); st == 0; st = s.Call(op::kGetNext, key)) {
    out.push_back(s.record);
  }
  return out;
}

TEST(SampleFiles, OldFormatFixedLengthFile) {
  REQUIRE_SAMPLES();
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(kSamples + "MBBSEMU.DAT"), 0) << m.LastOpenNote(0);
  // key 0: all "Sysop", in duplicate-chain order, which is address order here
  std::vector<uint32_t> positions;
  for (int16_t st = s.Call(op::kGetFirst, 0); st == 0; st = s.Call(op::kGetNext, 0)) {
    EXPECT_EQ(s.Text(2), "Sysop");
    EXPECT_EQ(s.record.size(), 74u);
    positions.push_back(s.Position());
    s.Direct(positions.back(), 0);  // keeps the place
  }
  EXPECT_EQ(positions, (std::vector<uint32_t>{0x0A06, 0x0A60, 0x0ABA, 0x0B14}));
  // key 1: signed integers, negative first
  std::vector<uint32_t> ints;
  for (const std::string& r : Walk(s, 1)) {
    uint32_t v;
    std::memcpy(&v, r.data() + 34, 4);
    ints.push_back(v);
  }
  EXPECT_EQ(ints, (std::vector<uint32_t>{0xDB4E2979, 3444, 7776, 0x3EB7D159}));
  std::vector<std::string> texts;
  for (const std::string& r : Walk(s, 2)) texts.push_back(std::string(r.c_str() + 38));
  EXPECT_EQ(texts, (std::vector<std::string>{"3444", "7776", "StringValue", "stringValue"}));
  std::vector<uint32_t> autoinc;
  for (const std::string& r : Walk(s, 3)) {
    uint32_t v;
    std::memcpy(&v, r.data() + 70, 4);
    autoinc.push_back(v);
  }
  EXPECT_EQ(autoinc, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(s.Close(), 0);
}

TEST(SampleFiles, NewFormatFileWithCollatingSequence) {
  REQUIRE_SAMPLES();
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(kSamples + "GALTELA.DAT"), 0) << m.LastOpenNote(0);
  struct Case {
    int key;
    std::string first, last;
  } cases[] = {
      {0, "!List|DEFAULT", "DEFAULT|yell"},
      {1, "!List|", "DEFAULT|"},
      {2, "|bearhug", "|yell"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> all = Walk(s, c.key);
    ASSERT_EQ(all.size(), 73u) << c.key;
    auto show = [&](const std::string& r) {
      std::string a = c.key == 2 ? "" : std::string(r.c_str());
      std::string b = c.key == 1 ? "" : std::string(r.c_str() + 16);
      return a + "|" + b;
    };
    EXPECT_EQ(show(all.front()), c.first) << c.key;
    EXPECT_EQ(show(all.back()), c.last) << c.key;
  }
  ASSERT_EQ(s.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(s.Position(), 0x5006u);
}

std::vector<uint8_t> Image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The allocation table, not the physical order, says where a page is: GALTELA's logical page
// 12 lives in physical page 9 (a newer copy than the one at its old place), and logical page 6
// is free.
TEST(SampleFiles, PagesComeThroughTheAllocationTable) {
  REQUIRE_SAMPLES();
  std::vector<uint8_t> image = Image(kSamples + "GALTELA.DAT");
  Bytes bytes(image.data(), image.size());
  FileLayout layout;
  std::vector<std::vector<uint32_t>> acs_pages;
  std::string note;
  ASSERT_EQ(ReadControlRecord(bytes, &layout, &acs_pages, &note), 0) << note;
  EXPECT_EQ(layout.pageCount, 28u);
  PageMap pages;
  ASSERT_EQ(pages.Build(bytes, layout, &note), 0) << note;
  EXPECT_EQ(pages.Page(12).data(), image.data() + 9 * 4096);
  EXPECT_EQ(pages.Type(6), kPageFree);
  EXPECT_EQ(pages.Page(6).size(), 0u);
  EXPECT_EQ(pages.Type(1), kPageAcs);
  EXPECT_EQ(pages.Page(1).data(), image.data() + 4 * 4096);
}

// Name and full length of every record of WGSMENU2.DAT, in key order.
const char kMenuLengths[] =
    "AACCOUNT 448,ADLTAGGED 450,ADOORS 448,AEMAIL 448,AEXIT 448,AEXIT2 450,AFINGER 450,"
    "AFORUMS 448,AFTP 450,AFTPMENU 828,AGLOBALS 448,AHELP 448,AHOST 450,AINFO 828,"
    "ALIBRARY 448,ANETWORK 1080,APOLLS 448,AQWK 448,AREGISTRY 448,AREMOTE 448,ARLOGIN 450,"
    "ATELE 450,ATELNET 450,ATOP 2214,AWORLNK 450,AYOURSYS 448,CACCOUNT 450,CBROADCAST 450,"
    "CCSFTP 450,CDOORS 450,CFINGER 450,CHOST 450,CLIBRARY 450,CMESSAGE 450,CNETWORK 1080,"
    "CPOLLS 450,CREGISTRY 450,CREMOTE 450,CRLOGIN 450,CTELE 448,CTELNET 450,CTOP 1962,"
    "CVIDSYSOP 450,CWORLDLINK 702,CWORLNK 450,CWORMSG 450,";

std::string MenuLengths(Session& s) {
  std::string lengths;
  for (const std::string& r : Walk(s, 0)) {
    lengths += std::string(r.c_str()) + " " + std::to_string(r.size()) + ",";
  }
  return lengths;
}

TEST(SampleFiles, NewFormatVariableLengthFile) {
  REQUIRE_SAMPLES();
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(kSamples + "WGSMENU2.DAT"), 0) << m.LastOpenNote(0);
  EXPECT_EQ(MenuLengths(s), kMenuLengths);
  // Backwards from the end gives the same records reversed.
  std::vector<std::string> back;
  for (int16_t st = s.Call(op::kGetLast, 0); st == 0; st = s.Call(op::kGetPrevious, 0)) {
    back.push_back(std::string(s.record.c_str()));
  }
  ASSERT_EQ(back.size(), 46u);
  EXPECT_EQ(back.front(), "CWORMSG");
  EXPECT_EQ(back.back(), "AACCOUNT");
}

// Junk pages after the control records move every later page; the allocation table, found
// where it now lies, still says where each page is.
TEST(SampleFiles, NewFormatFileWithJunkPagesBeforeTheTable) {
  REQUIRE_SAMPLES();
  std::ifstream in(kSamples + "WGSMENU2.DAT", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8192u);
  bytes.insert(8192, std::string(4 * 4096, '\xCC'));
  char path[] = "/tmp/vlt-junk-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  RecordManager m;
  Session s(m);
  EXPECT_EQ(s.Open(path), 0) << m.LastOpenNote(0);
  EXPECT_EQ(MenuLengths(s), kMenuLengths);
  unlink(path);
}

}  // namespace
}  // namespace vorlent::btrieve
