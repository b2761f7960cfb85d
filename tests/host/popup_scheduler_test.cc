// The pop-up scheduler's decisions, as tables of event sequences on a virtual clock: each step
// is an event at a moment and what the scheduler must answer to it.
#include "platform/host/popup_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlent {
namespace {

using Time = PopupScheduler::Time;
using std::chrono::milliseconds;

enum class Ev {
  kSize,     // a = rows, b = columns
  kOutput,   // the program wrote
  kDrawing,  // a = in a sequence, b = in a synchronized update
  kHotKey,
  kTick,        // a = a paste waits, b = a copy inside is resident
  kQuiet,       // the host wakes at the quiet moment it was given (a = 1: it expects one then)
  kNoticeGone,  // the host took the size notice down
  kEnd,         // the pop-up ended
  kRelease,
  kRestart,
};

// One event and its answer. The meaning of a and b depends on the event, and a step that leaves
// expect out demands that nothing happens.
struct Step {
  int at;  // milliseconds on the virtual clock
  Ev event;
  int a = 0;
  int b = 0;
  // What must come of it: "" nothing, or any of "popup", "notice", "end-notice", "tone<n>",
  // "paste", "remove"; for kEnd and kNoticeGone "replay" or "repaint"; for kRelease/kRestart
  // "yes" or "no".
  std::string expect = "";
};

// The steps run in order on one scheduler, so each builds on the state the earlier ones left. A
// case that names no final copy state must end with the copy still resident.
struct Case {
  const char* name;
  std::vector<Step> steps;
  PopupScheduler::Copy copy_at_end = PopupScheduler::Copy::kResident;
};

// Stands in for the tracked program output. A case sets the state directly, and the count of looks
// shows whether the scheduler asked at all.
class FakeProgram : public ProgramView {
 public:
  ProgramState Look() override {
    ++looks;
    return state;
  }
  ProgramState state;
  int looks = 0;
};

// Turns a decision into words in a fixed order, joined by single spaces, so that one string
// comparison also catches an action nobody expected. A notice that comes with the first tone reads
// "notice tone0".
std::string Describe(const PopupScheduler::Decision& d) {
  std::string s;
  auto add = [&](const std::string& w) { s += (s.empty() ? "" : " ") + w; };
  if (d.pop_up) add("popup");
  if (d.show_notice) add("notice");
  if (d.end_notice) add("end-notice");
  if (d.tone) add("tone" + std::to_string(d.tone_index));
  if (d.feed_paste) add("paste");
  if (d.remove) add("remove");
  return s;
}

// Plays one case against a fresh scheduler. Events that return no decision leave the result empty,
// which matches the default expectation.
void RunCase(const Case& c) {
  PopupScheduler s;
  FakeProgram program;
  Time zero{};
  // Large enough for a pop-up, so only the cases about size need a kSize step of their own.
  s.TerminalSize(30, 100);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    Time now = zero + milliseconds(step.at);
    std::string got;
    switch (step.event) {
      case Ev::kSize:
        s.TerminalSize(step.a, step.b);
        break;
      case Ev::kOutput:
        s.OutputSeen(now);
        break;
      case Ev::kDrawing:
        // The scheduler is not told of this; it finds out the next time it looks at the program.
        program.state = {step.a != 0, step.b != 0};
        break;
      case Ev::kHotKey:
        got = Describe(s.HotKey(now, program));
        break;
      case Ev::kTick:
        got = Describe(s.Tick(now, program, step.a != 0, step.b != 0));
        break;
      case Ev::kQuiet:
        // Quiet is called even when QuietDue says no, so a step with a = 0 also checks that a
        // wake-up at the wrong moment does nothing.
        EXPECT_EQ(s.QuietDue(now), step.a != 0) << c.name << ", step " << i;
        got = Describe(s.Quiet(now, program));
        break;
      case Ev::kEnd:
        got = s.PopupEnded(now) == PopupScheduler::After::kReplay ? "replay" : "repaint";
        break;
      case Ev::kNoticeGone:
        got = s.NoticeEnded(now) == PopupScheduler::After::kReplay ? "replay" : "repaint";
        break;
      case Ev::kRelease:
        got = s.ReleaseAsked() ? "yes" : "no";
        break;
      case Ev::kRestart:
        got = s.RestartAsked() ? "yes" : "no";
        break;
    }
    EXPECT_EQ(got, step.expect) << c.name << ", step " << i << " at " << step.at << " ms";
  }
  EXPECT_EQ(s.copy(), c.copy_at_end) << c.name;
}

// The quiet time is 10 ms after the last output: with output at 8 ms the pop-up may come at 18. If
// that moment falls inside a sequence it is used up, and only new output sets another; otherwise
// the request waits for a tick.
TEST(PopupScheduler, WhenTheHotKeyPopsUp) {
  const Case cases[] = {
      {"an idle program: at once", {{0, Ev::kHotKey, 0, 0, "popup"}}},
      {"output within the quiet time: at the first quiet tick",
       {{0, Ev::kOutput},
        {5, Ev::kHotKey},
        {50, Ev::kOutput},
        {55, Ev::kTick},
        {110, Ev::kTick, 0, 0, "popup"}}},
      {"output that pauses: at its first quiet moment, between two ticks",
       {{0, Ev::kOutput},
        {3, Ev::kHotKey},
        {9, Ev::kQuiet, 0, 0, ""},
        {10, Ev::kQuiet, 1, 0, "popup"}}},
      {"a printer every 20 ms: in its first pause",
       {{0, Ev::kOutput},
        {1, Ev::kHotKey},
        {8, Ev::kOutput},  // one update written in two parts
        {18, Ev::kQuiet, 1, 0, "popup"}}},
      {"a quiet moment inside an escape sequence: not then, and once only",
       {{0, Ev::kDrawing, 1, 0},
        {0, Ev::kOutput},
        {1, Ev::kHotKey},
        {10, Ev::kQuiet, 1, 0, ""},
        {11, Ev::kQuiet, 0, 0, ""},
        {20, Ev::kDrawing, 0, 0},
        {20, Ev::kOutput},
        {30, Ev::kQuiet, 1, 0, "popup"}}},
      {"output 10 ms before the hot key is quiet enough",
       {{0, Ev::kOutput}, {10, Ev::kHotKey, 0, 0, "popup"}}},
      {"inside an escape sequence: once it is closed",
       {{0, Ev::kDrawing, 1, 0},
        {100, Ev::kHotKey},
        {155, Ev::kTick},
        {160, Ev::kDrawing, 0, 0},
        {210, Ev::kTick, 0, 0, "popup"}}},
      {"inside a synchronized update: once it ends",
       {{0, Ev::kDrawing, 0, 1},
        {100, Ev::kHotKey},
        {155, Ev::kDrawing, 0, 0},
        {155, Ev::kTick, 0, 0, "popup"}}},
      {"a second hot key while one waits or runs changes nothing",
       {{0, Ev::kHotKey, 0, 0, "popup"}, {10, Ev::kHotKey}, {20, Ev::kTick}}},
      {"after the pop-up, the output before it does not count",
       {{0, Ev::kHotKey, 0, 0, "popup"},
        {5, Ev::kOutput},
        {10, Ev::kEnd, 0, 0, "replay"},
        {11, Ev::kHotKey, 0, 0, "popup"}}},
  };
  for (const Case& c : cases) RunCase(c);
}

// There are two ways to fail. A busy program gets eight ticks to pause before the tones start,
// while a terminal that is too small is refused at once with a notice. Either way the seven tones
// follow, one at each tick.
TEST(PopupScheduler, WhenItGivesUpWithTheFallingTones) {
  std::vector<Step> busy{{0, Ev::kDrawing, 1, 0}, {0, Ev::kHotKey}};
  // Seven vain ticks, from 55 to 385 ms. The hot key's own failed attempt is not counted, so the
  // tick at 440 is the eighth try.
  for (int t = 1; t < 8; ++t) busy.push_back({55 * t, Ev::kTick});
  busy.push_back({440, Ev::kTick, 0, 0, ""});  // the eighth try, inside the sequence: no tone
  busy.push_back({441, Ev::kDrawing, 0, 0});
  // The sequence closed at 441 ms, yet no pop-up comes: the request was given up at the eighth
  // try, and a quiet program does not bring it back.
  for (int t = 0; t < 7; ++t)
    busy.push_back({495 + 55 * t, Ev::kTick, 0, 0, "tone" + std::to_string(t)});
  busy.push_back({900, Ev::kTick});

  // With 23 rows, one too few, the notice goes up at 0 ms and is due down at 2000. The tones sound
  // meanwhile and end at 385 ms. A hot key at 1000 ms neither restarts them nor extends the
  // notice; once it is gone, the next one is refused afresh.
  std::vector<Step> small{{0, Ev::kSize, 23, 80}, {0, Ev::kHotKey, 0, 0, "notice"}};
  for (int t = 0; t < 7; ++t)
    small.push_back({55 * (t + 1), Ev::kTick, 0, 0, "tone" + std::to_string(t)});
  small.push_back({500, Ev::kTick});
  small.push_back({1000, Ev::kHotKey});  // while the notice is up
  small.push_back({1999, Ev::kTick});
  small.push_back({2000, Ev::kTick, 0, 0, "end-notice"});
  small.push_back({2001, Ev::kNoticeGone, 0, 0, "replay"});
  small.push_back({2055, Ev::kTick});
  small.push_back({2100, Ev::kHotKey, 0, 0, "notice"});

  const Case cases[] = {
      {"eight vain tries over a program that never pauses", busy},
      {"a terminal smaller than 80 by 24 at once, with the notice for two seconds", small},
      {"narrower than 80 columns",
       {{0, Ev::kSize, 50, 79}, {0, Ev::kHotKey, 0, 0, "notice"}, {55, Ev::kTick, 0, 0, "tone0"}}},
      {"shrunk below the text screen while the request waits",
       {{0, Ev::kOutput},
        {1, Ev::kHotKey},
        {5, Ev::kSize, 20, 100},
        {10, Ev::kQuiet, 1, 0, ""},
        {56, Ev::kTick, 0, 0, "notice tone0"}}},
      {"the notice taken down at a key, resized while it was up",
       {{0, Ev::kSize, 20, 100},
        {0, Ev::kHotKey, 0, 0, "notice"},
        {30, Ev::kSize, 30, 100},
        {40, Ev::kNoticeGone, 0, 0, "repaint"},
        {41, Ev::kHotKey, 0, 0, "popup"}}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Any size change while the pop-up is up calls for a repaint, even one that is undone before the
// end, so the change is remembered rather than the sizes compared. The end of the pop-up clears
// that memory: the second pop-up of the second case is only replayed.
TEST(PopupScheduler, WhatFollowsAPopUp) {
  const Case cases[] = {
      {"no size change: the held output is replayed",
       {{0, Ev::kHotKey, 0, 0, "popup"}, {100, Ev::kEnd, 0, 0, "replay"}}},
      {"a size change during it: replayed, then repainted",
       {{0, Ev::kHotKey, 0, 0, "popup"},
        {50, Ev::kSize, 40, 120},
        {100, Ev::kEnd, 0, 0, "repaint"},
        {200, Ev::kHotKey, 0, 0, "popup"},
        {300, Ev::kEnd, 0, 0, "replay"}}},
      {"a size change before it does not count",
       {{0, Ev::kSize, 40, 120}, {10, Ev::kHotKey, 0, 0, "popup"}, {20, Ev::kEnd, 0, 0, "replay"}}},
      {"a size change and back still repaints",
       {{0, Ev::kHotKey, 0, 0, "popup"},
        {10, Ev::kSize, 40, 120},
        {20, Ev::kSize, 30, 100},
        {30, Ev::kEnd, 0, 0, "repaint"}}},
      {"the paste is fed at ticks once the pop-up is over",
       {{0, Ev::kHotKey, 0, 0, "popup"},
        {10, Ev::kEnd, 0, 0, "replay"},
        {65, Ev::kTick, 1, 0, "paste"}}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Asking for release only marks the copy as releasing; the removal comes at a tick. A tick that
// finds a resident copy inside moves it to waiting, and later ticks try again. A restart makes it
// resident from either state, but not once it is removed, when both requests answer no.
TEST(PopupScheduler, ReleaseAndRestart) {
  using Copy = PopupScheduler::Copy;
  const Case cases[] = {
      {"released at the next tick",
       {{0, Ev::kRelease, 0, 0, "yes"}, {55, Ev::kTick, 0, 0, "remove"}},
       Copy::kRemoved},
      {"a copy inside holds it until it is gone",
       {{0, Ev::kRelease, 0, 0, "yes"},
        {55, Ev::kTick, 0, 1},
        {110, Ev::kTick, 0, 1},
        {165, Ev::kTick, 0, 0, "remove"}},
       Copy::kRemoved},
      {"waiting for the copy inside",
       {{0, Ev::kRelease, 0, 0, "yes"}, {55, Ev::kTick, 0, 1}},
       Copy::kWaitingToBeReleased},
      {"asked, not yet at a tick", {{0, Ev::kRelease, 0, 0, "yes"}}, Copy::kReleasing},
      {"a restart cancels the release",
       {{0, Ev::kRelease, 0, 0, "yes"}, {10, Ev::kRestart, 0, 0, "yes"}, {55, Ev::kTick}}},
      {"a restart cancels the wait for the copy inside",
       {{0, Ev::kRelease, 0, 0, "yes"},
        {55, Ev::kTick, 0, 1},
        {60, Ev::kRestart, 0, 0, "yes"},
        {110, Ev::kTick}}},
      {"once removed, neither is this copy's",
       {{0, Ev::kRelease, 0, 0, "yes"},
        {55, Ev::kTick, 0, 0, "remove"},
        {60, Ev::kRelease, 0, 0, "no"},
        {61, Ev::kRestart, 0, 0, "no"},
        {62, Ev::kHotKey}},
       Copy::kRemoved},
      {"the hot key is off while releasing",
       {{0, Ev::kRelease, 0, 0, "yes"}, {1, Ev::kHotKey}},
       Copy::kReleasing},
      {"a release drops a request that waits",
       {{0, Ev::kOutput},
        {1, Ev::kHotKey},
        {10, Ev::kRelease, 0, 0, "yes"},
        {55, Ev::kTick, 0, 0, "remove"}},
       Copy::kRemoved},
      {"not while a pop-up runs: after it",
       {{0, Ev::kHotKey, 0, 0, "popup"},
        {10, Ev::kRelease, 0, 0, "yes"},
        {55, Ev::kTick},
        {60, Ev::kEnd, 0, 0, "replay"},
        {115, Ev::kTick, 0, 0, "remove"}},
       Copy::kRemoved},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(PopupScheduler, TheProgramIsLookedAtOnlyWhenItsOutputIsQuiet) {
  // Looking waits for the output to be tracked: a program that is plainly busy is not looked at.
  PopupScheduler s;
  FakeProgram program;
  s.TerminalSize(30, 100);
  Time zero{};
  s.OutputSeen(zero);
  // One millisecond after output is too soon, so the request waits without a look.
  EXPECT_FALSE(s.HotKey(zero + milliseconds(1), program).pop_up);
  EXPECT_EQ(program.looks, 0);
  // By now 56 ms have passed since the output, so this tick looks, once, and pops up.
  EXPECT_TRUE(s.Tick(zero + milliseconds(56), program, false, false).pop_up);
  EXPECT_EQ(program.looks, 1);
}

// The second argument says whether a paste waits. NextTick gives the moment to wake at, or nothing
// when no tick is needed, and TickDue tells whether that moment has come.
TEST(PopupScheduler, TicksComeOnlyWhileSomethingWaitsForThem) {
  PopupScheduler s;
  FakeProgram program;
  s.TerminalSize(30, 100);
  Time zero{};
  EXPECT_FALSE(s.NextTick(zero, false));
  EXPECT_FALSE(s.TickDue(zero + milliseconds(100), false));
  // A paste waits: the first tick is one tick after it is first needed, then on the beat.
  ASSERT_TRUE(s.NextTick(zero + milliseconds(10), true));
  // Still 65, which is 10 + 55: asking again at 20 ms must not push the tick back, or a host that
  // asks often would never reach it.
  EXPECT_EQ(*s.NextTick(zero + milliseconds(20), true), zero + milliseconds(65));
  EXPECT_FALSE(s.TickDue(zero + milliseconds(64), true));
  EXPECT_TRUE(s.TickDue(zero + milliseconds(66), true));
  // The beat is kept from the planned moment, 65 + 55 = 120, not from the 66 ms at which the tick
  // was noticed, so small delays do not add up.
  EXPECT_EQ(*s.NextTick(zero + milliseconds(70), true), zero + milliseconds(120));
  // Far behind: the next is a tick from now, not a burst of missed ones.
  EXPECT_TRUE(s.TickDue(zero + milliseconds(400), true));
  EXPECT_EQ(*s.NextTick(zero + milliseconds(400), true), zero + milliseconds(455));
  // Nothing waits any more, and none is needed while a pop-up runs.
  EXPECT_FALSE(s.NextTick(zero + milliseconds(410), false));
  // Output 1 ms before the hot key makes the request wait, and that alone calls for ticks, with no
  // paste waiting.
  s.OutputSeen(zero + milliseconds(420));
  s.HotKey(zero + milliseconds(421), program);
  EXPECT_TRUE(s.NextTick(zero + milliseconds(421), false));
  EXPECT_TRUE(s.Tick(zero + milliseconds(480), program, false, false).pop_up);
  // The pop-up now runs, so even a waiting paste gets no tick until it ends.
  EXPECT_FALSE(s.NextTick(zero + milliseconds(481), true));
}

}  // namespace
}  // namespace vorlent
