// What the stylers report to the message stream: one begun and one completed event per
// message, in UTF-8 as the player reads it; a cleared event per new page; nothing for a page
// shown again (history, font change) or the same text drawn again onto its page.
#include <string>
#include <vector>

#include "stream/message_stream.h"
#include "text_fixture.h"

namespace {

struct Recorder : MessageListener {
  std::vector<std::string> events;
  void MessageBegun(int styler) override { events.push_back("begun " + std::to_string(styler)); }
  void MessageStarted(int styler, std::string_view utf8) override {
    starts.push_back(std::to_string(styler) + " " + std::string(utf8));
  }
  std::vector<std::string> starts;
  void MessageCompleted(int styler, std::string_view utf8) override {
    events.push_back("done " + std::to_string(styler) + " " + std::string(utf8));
  }
  void PageCleared(int styler) override { events.push_back("cleared " + std::to_string(styler)); }
};

class Stream : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    app_->messageStream.Attach(&recorder_);
  }
  void TearDown() override {
    app_->messageStream.Detach(&recorder_);
    TextTest::TearDown();
  }
  std::vector<std::string>& events() { return recorder_.events; }
  Recorder recorder_;
};

using Events = std::vector<std::string>;

TEST_F(Stream, InstantPrintIsBegunAndCompletedAsThePlayerReadsIt) {
  HTextStyler& s = Ready(320, 96, 3);
  PrintNow(s, kA + "~" + kI + "A");
  EXPECT_EQ(events(), (Events{"begun 3", "done 3 あ\nいA"}));
}

TEST_F(Stream, TimedPrintIsCompletedWhenTheLastCharacterIsOut) {
  HTextStyler& s = Ready();
  s.speed = 30;
  s.Print((kA + kI + kA).c_str(), 0);
  EXPECT_EQ(events(), (Events{"begun 0"}));
  EXPECT_EQ(recorder_.starts, (Events{"0 あいあ"})) << "the whole text, ahead of the screen";
  s.Advance(16);  // the first character
  s.Advance(16);  // the second
  EXPECT_EQ(events().size(), 1u);
  s.Advance(100);
  EXPECT_EQ(events(), (Events{"begun 0", "done 0 あいあ"}));
}

TEST_F(Stream, PagesShownAgainAndRedrawsAreNotReportedAgain) {
  HTextStyler& s = Ready();
  s.historyOn = 1;
  PrintNow(s, kA);
  s.NewPage();
  PrintNow(s, kI);
  events().clear();
  s.ShowPage(1);  // the history
  s.ShowPage(0);
  ApplyFonts(app_->stylers);  // a font change redraws every page
  PrintNow(s, kI);            // the game draws the same text onto its page again
  EXPECT_TRUE(events().empty());
  PrintNow(s, kA);  // another text on the same page is a new message
  EXPECT_EQ(events(), (Events{"begun 0", "done 0 あ"}));
}

TEST_F(Stream, ANewPageIsClearedAndTheSameTextOnItIsANewMessage) {
  HTextStyler& s = Ready();
  PrintNow(s, kA);
  s.NewPage();
  PrintNow(s, kA);
  EXPECT_EQ(events(), (Events{"begun 0", "done 0 あ", "cleared 0", "begun 0", "done 0 あ"}));
}

TEST_F(Stream, EmptyTextsAndDetachedListenersHearNothing) {
  HTextStyler& s = Ready();
  PrintNow(s, "");
  EXPECT_TRUE(events().empty());
  app_->messageStream.Detach(&recorder_);
  PrintNow(s, kA);
  s.NewPage();
  EXPECT_TRUE(events().empty());
  // Unheard messages leave no trace: listening again, the next print is reported.
  app_->messageStream.Attach(&recorder_);
  PrintNow(s, kA);
  EXPECT_EQ(events(), (Events{"begun 0", "done 0 あ"}));
}

TEST_F(Stream, ATextThatDoesNotConvertShowsTheReplacementCharacter) {
  HTextStyler& s = Ready();
  PrintNow(s, "a\x85\x40" "b");  // 0x85 leads no cp932 character: it alone is replaced
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1], "done 0 a\xEF\xBF\xBD@b");
}

}  // namespace
