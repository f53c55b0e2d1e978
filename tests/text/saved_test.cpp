// The stylers' saved form: byte layout, a round trip that gives the same surface and the same
// next prints, and damaged forms refused before anything changes.
#include "res/heap.h"
#include "res/messages.h"
#include "text_fixture.h"

namespace {

using Saved = TextTest;

// A styler mid-way through a timed print, with history, spacing, colours and page values.
void Prepare(HTextStyler& s, HSystem& sys) {
  s.Create(300, 80);
  s.bodyColour = 1;
  s.edgeColour = 2;
  s.UpdateRamp();
  s.historyOn = 1;
  s.historyBodyColour = 3;
  s.historyEdgeColour = 4;
  s.charSpacing = 1;
  s.lineSpacing = -2;
  s.skipKeys = 1;
  s.pitchMode = 1;
  s.speed = 0;
  // At speed 0 this text is drawn at once, so the first page is complete before the timed print
  // starts on the next one.
  s.Print((kA + "Ab" + kI).c_str(), 0);
  // The page values differ in page, slot and sign (11 in slot 0 here, -7 in slot 1 after NewPage),
  // so a form that mixes up pages or slots fails the round trip.
  s.pageData[s.currentPage][0] = 11;
  s.NewPage();
  s.pageData[s.currentPage][1] = -7;
  s.fontSize = 20;
  s.edgeWidth = 3;
  s.speed = 30;
  sys.threads[0].state = HThread::Running;
  s.Print((kBlock + kA + kI + kComma + "xyz" + kA).c_str(), 0);
  // Three steps make 48 ms, and at 30 ms a character most of the eight characters are still to
  // come, so the styler is saved in mid-print.
  for (int k = 0; k < 3; ++k) s.Advance(16);
}

TEST_F(Saved, RoundTripGivesTheSameSurfaceAndTheSameNextPrints) {
  HTextStyler& s = styler(0);
  Prepare(s, sys());
  ASSERT_EQ(s.printing, 1);
  HByteBuffer out;
  SaveTextStylers(app_->stylers, out);
  const std::vector<uint32_t> before = Pixels(s.surface);

  // A second application reads it back: same pixels, drawn afresh from the records.
  auto rasterizer = CreateFreeTypeRasterizer();
  auto other = std::make_unique<HApplication>();
  other->glyphSurface.Prepare(rasterizer.get());
  // A styler holds colour numbers, not colours, so the second scene needs the same values in 1 to
  // 4 or the redrawn pixels would differ.
  other->system.scene.colors[1] = sys().scene.colors[1];
  other->system.scene.colors[2] = sys().scene.colors[2];
  other->system.scene.colors[3] = sys().scene.colors[3];
  other->system.scene.colors[4] = sys().scene.colors[4];
  // The owner's wait is set by hand here, so that the end of the restored print has a wait to
  // clear.
  other->system.threads[0].state = HThread::Running | HThread::WaitText;
  HByteBuffer in;
  in.Write(out.data, out.position);
  in.position = 0;
  auto scratch = std::make_unique<HTextStylersSaved>();
  ReadTextStylers(in, *scratch);
  EXPECT_EQ(in.position, out.position) << "the whole section is read";
  // Reading filled only the scratch object; this is the step that changes the stylers.
  ApplyTextStylers(other->stylers, *scratch);
  HTextStyler& r = other->stylers[0];
  EXPECT_EQ(Pixels(r.surface), before);
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(other->stylers[1].created, 0);
  EXPECT_EQ(r.glyphCount[0], s.glyphCount[0]);
  EXPECT_EQ(r.pageData[0][0], 11);
  EXPECT_EQ(r.pageData[1][1], -7);
  EXPECT_EQ(r.readIndex, s.readIndex);

  // The rest of the print goes on the same way in both, and so does the next one.
  for (int k = 0; k < 20; ++k) {
    // Twenty more steps bring the total to 48 + 320 = 368 ms, past the eighth character's due time
    // of 7 * 30 = 210 ms, so both prints finish.
    s.Advance(16);
    r.Advance(16);
  }
  EXPECT_EQ(r.printing, 0);
  EXPECT_EQ(other->system.threads[0].state, HThread::Running) << "the restored owner is released at the end";
  EXPECT_EQ(Pixels(r.surface), Pixels(s.surface));
  s.speed = r.speed = 0;
  s.Print((kI + kI).c_str(), 0);
  r.Print((kI + kI).c_str(), 0);
  EXPECT_EQ(Pixels(r.surface), Pixels(s.surface));
  s.ShowPage(1);
  r.ShowPage(1);
  EXPECT_EQ(Pixels(r.surface), Pixels(s.surface));
  // theApp must name the fixture's application again, both while the second one is destroyed and
  // afterwards for TearDown.
  theApp = app_.get();
  other.reset();
  theApp = app_.get();
}

TEST_F(Saved, ByteLayout) {
  HTextStyler& s = styler(2);
  s.Create(7, 5);
  s.bodyColour = 9;
  s.edgeColour = 8;
  s.speed = -1;
  // The values all differ, and some are negative or need two bytes, so a swapped, narrowed or
  // wrongly signed field shows up below.
  s.glyphs[0][0] = HGlyphRecord{1, 2, -1, 24, -3, 400, 0x82A0};
  s.glyphCount[0] = 1;
  s.pageData[0][0] = 0x01020304;
  HByteBuffer out;
  s.Save(out);
  const uint8_t* b = out.data;
  EXPECT_EQ(b[0], 1);                      // created
  EXPECT_EQ(b[1], 1);                      // the surface: allocated,
  EXPECT_EQ(b[2], 0);                      // not from a file,
  EXPECT_EQ(b[3] | b[4] << 8, 7);          // width
  EXPECT_EQ(b[5] | b[6] << 8, 5);          // height
  // Three flag bytes and two 16-bit sizes make 7, and the 512-byte text buffer follows. Later
  // offsets count from its end.
  const int header = 7 + 512;
  EXPECT_EQ(b[header + 10], 9);            // bodyColour after readIndex, owner, printing, pitch, spacings, skipKeys
  EXPECT_EQ(b[header + 11], 8);
  EXPECT_EQ(b[header + 12], 2);            // edgeWidth
  EXPECT_EQ(int8_t(b[header + 15]), 16);   // fontSize
  EXPECT_EQ(int32_t(b[header + 23] | b[header + 24] << 8 | b[header + 25] << 16 | b[header + 26] << 24), -1);  // speed
  const int pages = header + 36;
  // The page takes 2 bytes of glyph count and two 4-byte page values, 10 in all; its single glyph
  // record takes another 10.
  EXPECT_EQ(out.position, pages + 10 + 10) << "history off: only the current page";
  EXPECT_EQ(b[pages] | b[pages + 1] << 8, 1);
  // The low byte of 0x01020304 comes first, so the value is stored little-endian.
  EXPECT_EQ(b[pages + 2], 4);
  const uint8_t* rec = b + pages + 10;
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 2);
  EXPECT_EQ(int8_t(rec[2]), 24) << "size before kind";
  EXPECT_EQ(int8_t(rec[3]), -1);
  EXPECT_EQ(int16_t(rec[4] | rec[5] << 8), -3);
  EXPECT_EQ(rec[6] | rec[7] << 8, 400);
  EXPECT_EQ(rec[8] | rec[9] << 8, 0x82A0);
  // Not created: one byte.
  HByteBuffer none;
  styler(3).Save(none);
  EXPECT_EQ(none.position, 1);
}

TEST_F(Saved, DamagedFormsAreRefusedBeforeAnythingChanges) {
  HTextStyler& s = styler(0);
  Prepare(s, sys());
  HByteBuffer out;
  s.Save(out);
  const std::vector<uint8_t> good(out.data, out.data + out.position);
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const size_t header = 7 + 512;
  const Damage cases[] = {
      {"a surface from a file", 2, 1},     {"a text without its NUL", 7 + 511, 'x'},
      {"edge width 9", header + 12, 9},    {"font size 65", header + 15, 65},
      {"font kind 2", header + 16, 2},     {"page count 0", header + 35, 0},
      {"current page 100", header + 33, 100}, {"a page of 129 glyphs", header + 36, 129},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Each case starts from a fresh copy, so the refusal can only come from its own damage.
    std::vector<uint8_t> bytes = good;
    // The printed text is much shorter than the buffer, so changing the last byte alone would
    // leave an earlier NUL; all 512 bytes are filled instead.
    if (std::string(d.what) == "a text without its NUL") std::fill(bytes.begin() + 7, bytes.begin() + 7 + 512, 'x');
    else bytes[d.at] = d.value;
    HByteBuffer in;
    in.Write(bytes.data(), int32_t(bytes.size()));
    in.position = 0;
    HTextStylerSaved scratch;
    EXPECT_EQ(RaisedMessage([&] { HTextStyler::ReadSavedForm(in, scratch); }), kMsgDataTruncated);
  }
  // The cuts fall right after the created flag, inside the text buffer (bytes 7 to 518) and one
  // byte before the end of the last record.
  for (size_t cut : {size_t(1), size_t(300), good.size() - 1}) {
    HByteBuffer in;
    in.Write(good.data(), int32_t(cut));
    in.position = 0;
    in.size = int32_t(cut);
    auto scratch = std::make_unique<HTextStylerSaved>();
    EXPECT_EQ(RaisedMessage([&] { HTextStyler::ReadSavedForm(in, *scratch); }), kMsgDataTruncated) << cut;
  }
  // A refused restore leaves the styler as it was.
  const std::vector<uint32_t> pixels = Pixels(s.surface);
  std::vector<uint8_t> bytes = good;
  // The font size lies behind the surface sizes and the text, so a Restore that applied fields
  // while reading would already have changed something when it is refused.
  bytes[header + 15] = 99;
  HByteBuffer in;
  in.Write(bytes.data(), int32_t(bytes.size()));
  in.position = 0;
  EXPECT_NE(RaisedMessage([&] { s.Restore(in); }), "(none)");
  EXPECT_EQ(Pixels(s.surface), pixels);
  EXPECT_EQ(s.fontSize, 20);
}

TEST_F(Saved, NotCreatedReleasesTheSurface) {
  HTextStyler& s = Ready();
  PrintNow(s, kA);
  HByteBuffer in;
  // One zero byte is the whole form of a styler that was not created; restoring it over a live one
  // has to drop the surface.
  in.WriteValue<uint8_t>(0);
  in.position = 0;
  s.Restore(in);
  EXPECT_EQ(s.created, 0);
  EXPECT_EQ(s.surface.pixels, nullptr);
}

}  // namespace
