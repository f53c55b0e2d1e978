// The script image: header fields, linking and its messages, and the refusal of damaged
// images before anything runs.
#include "res/messages.h"
#include "script/script_messages.h"
#include "script_fixture.h"

namespace {

// Tests loading alone: images are built by hand and mostly not run. Damage is applied to the
// finished bytes, since the builder itself writes consistent lengths and offsets.
class ImageTest : public ScriptTest {
 protected:
  // Enter lands at offset 4, which is also the builder's default entry point, so this image passes
  // the entry check.
  static ImageBuilder Minimal() {
    ImageBuilder b;
    b.Enter(0, 0).Op(kOpReturn);
    return b;
  }
  // Returns the raised message, or "(none)" when the load succeeds.
  std::string LoadBytes(const std::vector<uint8_t>& bytes) {
    return RaisedMessage([&] { sys().InitWithImage(bytes.data(), static_cast<uint32_t>(bytes.size())); });
  }
};

std::string WithName(const char* fmt, const char* name) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, name);
  return buf;
}

TEST_F(ImageTest, HeaderFieldsSetTheScreenTitleAndVariables) {
  struct Case {
    uint8_t screen;
    int width, height;
  };
  // Only screen 0 selects 640x480; the other values tried, 2 and 255 included, give 800x600.
  for (Case c : {Case{0, 640, 480}, Case{1, 800, 600}, Case{2, 800, 600}, Case{255, 800, 600}}) {
    ImageBuilder b = Minimal();
    b.screen = c.screen;
    b.gameVariables = 3;
    b.systemVariables = 17;
    // The literal is split because a hex escape takes every hex digit after it, and "e" is one.
    b.title = "\x83" "e\x83X\x83g";  // テスト
    EXPECT_EQ(LoadMessage(b), "(none)");
    EXPECT_EQ(app().clientWidth, c.width);
    EXPECT_EQ(app().clientHeight, c.height);
    EXPECT_STREQ(app().gameTitle.Text(), "\x83" "e\x83X\x83g");
    EXPECT_EQ(sys().gameVariableCount, 3);
    EXPECT_EQ(sys().systemVariableCount, 17);
    // The 3 game and 17 system variables make the 20 slots checked here.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sys().variables[i].type, HValueType::False);
  }
  ImageBuilder b = Minimal();
  b.titleField = false;
  EXPECT_EQ(LoadMessage(b), "(none)");
  EXPECT_STREQ(app().gameTitle.Text(), "");
}

TEST_F(ImageTest, NoImportsAndNoExportsLoads) {
  ImageBuilder b = Minimal();
  EXPECT_EQ(LoadMessage(b), "(none)");
  EXPECT_EQ(sys().imports.count, 0);
  // Loading already starts thread 0 at the entry point, before any tick.
  EXPECT_EQ(sys().threads[0].state, HThread::Running);
  EXPECT_EQ(sys().threads[0].pc, 4);
}

TEST_F(ImageTest, LinkErrorsNameTheImport) {
  struct Case {
    const char* name;
    int8_t argc;
    const char* fmt;
  };
  const Case cases[] = {
      {"NoSuchFunction", 0, kMsgImportLinkFailed},
      {"Debmess", 3, kMsgImportArgCount},
      {"Debmess", 1, kMsgImportArgCount},
      {"debmess", 2, kMsgImportLinkFailed},  // names are matched case-sensitively
      {"RAND", 0, kMsgImportLinkFailed},
  };
  for (const Case& c : cases) {
    ImageBuilder b = Minimal();
    // A valid import comes first, so the message must name the failing one rather than simply the
    // first.
    b.imports.push_back({"Rand", 0});
    b.imports.push_back({c.name, c.argc});
    EXPECT_EQ(LoadMessage(b), WithName(c.fmt, c.name));
  }
}

TEST_F(ImageTest, AllSystemFunctionsLinkWithTheirArgumentCounts) {
  ImageBuilder b = Minimal();
// The list expands to one import per system function, with the name turned into a string. Adding a
// function there also changes the two counts below.
#define TPX_SYSFUNC(Name, argc) b.imports.push_back({#Name, argc});
#include "script/system_functions.def"
#undef TPX_SYSFUNC
  EXPECT_EQ(LoadMessage(b), "(none)");
  EXPECT_EQ(sys().imports.count, 130);
  // Here exports is the table of registered system functions; the image's own exports go to
  // exportLabels.
  EXPECT_EQ(sys().exports.Count(), 130);
}

TEST_F(ImageTest, ASecondExportLabelOfOneNameIsDropped) {
  ImageBuilder b = Minimal();
  b.exports.push_back({"main", 0, 4});
  b.exports.push_back({"other", 1, 6});
  // The later "main" differs in address and argument count, which shows that the first entry is
  // kept and not overwritten.
  b.exports.push_back({"main", 2, 99});
  EXPECT_EQ(LoadMessage(b), "(none)");
  ASSERT_EQ(sys().exportLabels.count, 2);
  auto* first = sys().exportLabels.At<HExportLabel>(0);
  EXPECT_STREQ(first->name, "main");
  EXPECT_EQ(first->address, 4u);
  EXPECT_EQ(first->argumentCount, 0);
}

TEST_F(ImageTest, ADuplicateRegistrationRaises) {
  ImageBuilder b = Minimal();
  Load(b);
  // Loading has already registered Rand, so registering the same name again raises even with an
  // identical count and function.
  EXPECT_EQ(RaisedMessage([&] { sys().exports.Register("Rand", 0, &HSystem::Rand); }), kMsgExportDuplicate);
}

// Every truncation of a valid image is refused with the damaged-image message.
TEST_F(ImageTest, EveryTruncationIsRefused) {
  // One import and one export give both record lists content, so cuts also fall inside their
  // fields.
  ImageBuilder b = Minimal();
  b.imports.push_back({"Debmess", 2});
  b.exports.push_back({"main", 0, 4});
  std::vector<uint8_t> full = b.Build();
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_EQ(LoadBytes(cut), kMsgScriptDamaged) << n;
  }
  // The whole image still loads after all those refusals on the same system.
  EXPECT_EQ(LoadBytes(full), "(none)");
}

TEST_F(ImageTest, DamagedHeadersAndRecordsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(ImageBuilder&, std::vector<uint8_t>&)> damage;
  };
  // Reads the little-endian header offset H from the first four bytes; the damage below is placed
  // relative to it.
  auto header = [](const std::vector<uint8_t>& v) { return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24); };
  // From H: entry point at 0, game variables at 4, title length at 10, title at 11 to 15, import
  // count at 16. So H + 17 is the import count's high byte and H + 15 the title's NUL. Entry 7 is
  // the Return. With no exports the file ends in a two-byte zero count, which puts the import
  // name's NUL at size - 3.
  const Case cases[] = {
      {"header offset beyond the file", [](ImageBuilder&, std::vector<uint8_t>& v) { v[3] = 0x7F; }},
      {"header offset far beyond", [](ImageBuilder&, std::vector<uint8_t>& v) { v[0] = v[1] = v[2] = v[3] = 0xFF; }},
      {"negative game variables", [&](ImageBuilder&, std::vector<uint8_t>& v) { v[header(v) + 5] = 0x80; }},
      {"negative import count",
       [&](ImageBuilder&, std::vector<uint8_t>& v) { v[header(v) + 11 + 5 + 1] = 0xFF; }},
      {"entry point outside", [&](ImageBuilder&, std::vector<uint8_t>& v) { v[header(v) + 3] = 0x10; }},
      {"entry point not an Enter", [&](ImageBuilder&, std::vector<uint8_t>& v) { v[header(v)] = 7; }},
      {"title without its NUL", [&](ImageBuilder&, std::vector<uint8_t>& v) { v[header(v) + 11 + 4] = 'x'; }},
      {"import name without its NUL", [](ImageBuilder&, std::vector<uint8_t>& v) { v[v.size() - 3] = 'x'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b = Minimal();
    b.title = "test";  // field of 5 bytes at H + 11
    b.imports.push_back({"Rand", 0});
    // Built anew for each case, so every image carries just one kind of damage.
    std::vector<uint8_t> bytes = b.Build();
    c.damage(b, bytes);
    EXPECT_EQ(LoadBytes(bytes), kMsgScriptDamaged);
  }
}

}  // namespace
