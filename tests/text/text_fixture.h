// The text tests' fixture: an HApplication (theApp) with the real FreeType rasterizer and the
// IPA faces, a small script image whose bytes hold the strings the tests print, and helpers
// to look at a styler's surface and records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "res/exception.h"
#include "script_fixture.h"

// cp932 bytes of a few characters used throughout.
inline const std::string kA = "\x82\xA0";      // あ
inline const std::string kI = "\x82\xA2";      // い
inline const std::string kComma = "\x81\x41";  // 、
inline const std::string kBlock = "\x81\xA1";  // ■

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rasterizer_ = CreateFreeTypeRasterizer();
    app_ = std::make_unique<HApplication>();
    app_->dialogs = &dialogs_;
    app_->options.step = 16;
    app_->glyphSurface.Prepare(rasterizer_.get());
    ImageBuilder b;
    b.systemVariables = 17;
    b.Enter(0, 0);
    b.Op(kOpReturn);
    for (const std::string& s : strings_) {
      offsets_.push_back(b.Here());
      for (char c : s) b.U8(uint8_t(c));
      b.U8(0);
    }
    std::vector<uint8_t> bytes = b.Build();
    sys().InitWithImage(bytes.data(), uint32_t(bytes.size()));
    // Colours 1 (white body) and 2 (dark blue edge), 3 and 4 for the history.
    sys().scene.colors[1] = 0xFFFFFFFF;
    sys().scene.colors[2] = 0xFF102040;
    sys().scene.colors[3] = 0xFF808080;
    sys().scene.colors[4] = 0xFF000000;
  }
  void TearDown() override {
    app_.reset();
    theApp = nullptr;
  }

  HSystem& sys() { return app_->system; }
  HTextStyler& styler(int k = 0) { return app_->stylers[k]; }
  HGlyphSurface& glyphs() { return app_->glyphSurface; }

  // A styler with a surface, white text with a dark edge.
  HTextStyler& Ready(int width = 320, int height = 96, int k = 0) {
    HTextStyler& s = styler(k);
    s.Create(width, height);
    s.bodyColour = 1;
    s.edgeColour = 2;
    s.UpdateRamp();
    return s;
  }
  void PrintNow(HTextStyler& s, const std::string& text) {
    s.speed = 0;
    s.Print(text.c_str(), 0);
  }
  // String constants the fixture's image holds: set in the test's constructor.
  void AddString(const std::string& s) { strings_.push_back(s); }
  HValue StringValue(int k) const { return HValue::String(offsets_[k]); }

  static int PaintedPixels(const HGraph& g, int x0 = 0, int y0 = 0, int w = 100000, int h = 100000) {
    int n = 0;
    for (int y = y0; y < g.height && y < y0 + h; ++y)
      for (int x = x0; x < g.width && x < x0 + w; ++x) n += g.Row(y)[x] != 0;
    return n;
  }
  static std::vector<uint32_t> Pixels(const HGraph& g) {
    return std::vector<uint32_t>(g.pixels, g.pixels + size_t(g.width) * g.height);
  }

  std::unique_ptr<GlyphRasterizer> rasterizer_;
  RecordingDialogs dialogs_;
  std::unique_ptr<HApplication> app_;
  std::vector<std::string> strings_;
  std::vector<uint32_t> offsets_;
};
