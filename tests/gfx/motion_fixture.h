// A fixture for the motion, transition and parts tests: an application with a small client
// area, the scene, the layers and the back buffer set up as at start-up, a game folder for
// resources, and calls of system functions by pointer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "gfx/shot.h"
#include "gfx_test_util.h"
#include "script/system.h"

inline HValue I(int v) { return HValue::Int(v); }
inline const HValue kFalse = HValue::False();
inline const HValue kTrue = HValue::True();

class MotionFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(16, 8); }
  void Start(int w, int h) {
    app.reset();
    app = std::make_unique<HApplication>();
    app->clientWidth = w, app->clientHeight = h;
    folder = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    app->packs.SetFolder(folder.string().c_str());
    sys().InitScene();
    sys().InitLayers();
    CreateBackBuffer(*app);
  }
  void TearDown() override {
    app.reset();
    theApp = nullptr;
  }
  HSystem& sys() { return app->system; }
  HScene& scene() { return app->system.scene; }
  HPrim& P(int i) { return scene().prims[i]; }
  HThread& thread() { return sys().threads[sys().currentThread]; }
  // Missing arguments are false, as the compiler passes them.
  template <class... V>
  HValue Call(void (HSystem::*f)(HValue*), V... v) {
    HValue given[] = {v..., kFalse};
    HValue args[8];
    for (size_t i = 0; i < sizeof...(V); ++i) args[i] = given[i];
    thread().result = HValue::False();
    (sys().*f)(args);
    return thread().result;
  }
  bool IsTrue(const HValue& v) { return v.type == HValueType::True; }
  // A string argument: a Text slot of the pool holding `s`.
  HValue Str(const char* s) { return sys().NewText(s); }
  std::unique_ptr<HApplication> app;
  std::filesystem::path folder;
};
