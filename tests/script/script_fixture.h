// The test fixture of the script machine: an HApplication (theApp) whose message boxes are
// recorded, images built with ImageBuilder, ticks with a chosen time step.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/dialogs.h"
#include "res/exception.h"

struct RecordingDialogs : Dialogs {
  std::vector<std::string> lines;
  void ShowInformation(const char* text, const char*, bool) override { lines.push_back(std::string("[info] ") + text); }
  MessageBoxAnswer AskQuestion(const char* text, const char*, bool) override {
    lines.push_back(std::string("[question] ") + text);
    return MessageBoxAnswer::No;
  }
  void ShowError(const char* text, const char*) override { lines.push_back(std::string("[error] ") + text); }
};

// The message of the HException that `fn` raises, or "(none)".
inline std::string RaisedMessage(const std::function<void()>& fn) {
  try {
    fn();
  } catch (HException* e) {
    std::string m = e->message;
    delete e;
    return m;
  }
  return "(none)";
}

inline std::string Format(const char* fmt, int n) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, n);
  return buf;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<HApplication>();
    app_->dialogs = &dialogs;
    app_->options.step = 16;
  }
  void TearDown() override {
    app_.reset();
    theApp = nullptr;
  }

  HSystem& sys() { return app_->system; }
  HApplication& app() { return *app_; }
  HThread& thread(int n) { return sys().threads[n]; }

  void Load(const ImageBuilder& b) {
    std::vector<uint8_t> bytes = b.Build();
    sys().InitWithImage(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  std::string LoadMessage(const ImageBuilder& b) {
    return RaisedMessage([&] { Load(b); });
  }
  // Runs `n` ticks with the given time step (the first tick after start-up has step 0).
  void Ticks(int n, int step = 16) {
    app_->options.step = step;
    for (int i = 0; i < n; ++i) sys().Tick();
  }
  // The Debmess lines, as "label\nvalue".
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const std::string& l : dialogs.lines) out.push_back(l.substr(7));
    return out;
  }

  RecordingDialogs dialogs;
  std::unique_ptr<HApplication> app_;
};
