// Writes the seed corpus of the stylers' fuzz target: the eight stylers' saved form in a few
// states (none created; one printing with history; several with pages and spacing), each also
// cut short.
#include <cstdio>
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "res/heap.h"

namespace {

void Write(const std::string& dir, const std::string& name, const HByteBuffer& b, int32_t length) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(b.data, 1, size_t(length), f);
  std::fclose(f);
}

void Seed(const std::string& dir, const std::string& name, HApplication& app) {
  HByteBuffer out;
  SaveTextStylers(app.stylers, out);
  Write(dir, name, out, out.position);
  Write(dir, name + "-cut-half", out, out.position / 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  auto rasterizer = CreateFreeTypeRasterizer();
  auto app = std::make_unique<HApplication>();
  app->glyphSurface.Prepare(rasterizer.get());
  Seed(dir, "none", *app);

  HTextStyler& s = app->stylers[0];
  s.Create(200, 60);
  s.bodyColour = 1;
  s.edgeColour = 2;
  s.historyOn = 1;
  s.Print("\x82\xA0\x82\xA2~ab", 0);
  s.NewPage();
  s.speed = 30;
  s.Print("\x8A\xBF\x8E\x9A\x82\xC6\x82\xD0\x82\xE7\x82\xAA\x82\xC8", 0);
  s.Advance(16);
  Seed(dir, "printing-history", *app);

  HTextStyler& t = app->stylers[5];
  t.Create(120, 40);
  t.fontSize = 30;
  t.fontKind = 1;
  t.pitchMode = 2;
  t.charSpacing = -3;
  t.lineSpacing = 7;
  t.edgeWidth = 5;
  t.Print("Proportional \x83\x65\x83\x4C\x83\x58\x83\x67", 0);
  t.pageData[0][0] = 7;
  Seed(dir, "two-stylers", *app);
  app.reset();
  return 0;
}
