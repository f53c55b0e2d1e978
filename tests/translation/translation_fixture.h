// A fixture for translated text: an HApplication (theApp) with the real FreeType rasterizer, a
// script image whose string constants are PushString operands (as the compiler writes them,
// so a catalog can match them), and a catalog applied to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "script/opcodes.h"
#include "script_fixture.h"
#include "text/extended_chars.h"
#include "translation/translation.h"

class TranslationTest : public ::testing::Test {
 protected:
  // The image's constants (cp932), set before SetUp runs.
  explicit TranslationTest(std::vector<std::string> strings) : strings_(std::move(strings)) {}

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
      b.Op(kOpPushString);
      b.U8(uint8_t(s.size() + 1));
      offsets_.push_back(b.Here());
      for (char c : s) b.U8(uint8_t(c));
      b.U8(0);
    }
    std::vector<uint8_t> bytes = b.Build();
    sys().InitWithImage(bytes.data(), uint32_t(bytes.size()));
    sys().scene.colors[1] = 0xFFFFFFFF;
    sys().scene.colors[2] = 0xFF102040;
    ExtendedCharacters().Clear();
  }
  void TearDown() override {
    sys().stringOverrides.Clear();
    ExtendedCharacters().Clear();
    app_.reset();
    theApp = nullptr;
  }

  HSystem& sys() { return app_->system; }
  HValue Constant(int k) const { return HValue::String(offsets_[k]); }
  std::string Context(int k) const {
    char c[16];
    std::snprintf(c, sizeof c, "0x%08X", offsets_[k]);
    return c;
  }
  // A catalog entry for constant k (its UTF-8 original given), translated as `utf8`.
  HCatalogEntry Entry(int k, const std::string& original, const std::string& utf8, bool fuzzy = false) const {
    HCatalogEntry e;
    e.hasContext = true;
    e.context = Context(k);
    e.id = original;
    e.strs.push_back(utf8);
    e.fuzzy = fuzzy;
    return e;
  }
  HTranslationCounts Apply(const std::vector<HCatalogEntry>& entries) {
    HCatalog c;
    c.entries = entries;
    return ApplyCatalog(c, sys().image.Bytes(), sys().image.size, sys().stringOverrides, ExtendedCharacters());
  }
  HTextStyler& Ready(int width, int height, int k = 0) {
    HTextStyler& s = app_->stylers[k];
    s.Create(width, height);
    s.bodyColour = 1;
    s.edgeColour = 2;
    s.UpdateRamp();
    s.speed = 0;
    return s;
  }

  std::unique_ptr<GlyphRasterizer> rasterizer_;
  RecordingDialogs dialogs_;
  std::unique_ptr<HApplication> app_;
  std::vector<std::string> strings_;
  std::vector<uint32_t> offsets_;
};
