// The save/load dialog on Qt (offscreen): eight tabs PAGE1..PAGE8 of 25 entries with the
// logic's texts, OK enabled only on used slots when loading, the page and entry it opens on,
// OK and Cancel reported to the logic.
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_save_dialog.h"
#include "platform/qt/qt_text.h"

namespace {

// Stands in for the game's side of the dialog: it answers from its fields and records each call
// for the tests to check. While loading, only entries 3 and 5 enable OK, and only entry 5 lets the
// dialog close.
struct FakeLogic : SaveDialogLogic {
  bool loading = true;
  // -99 can't be an entry index, so finding it still in okAt proves that Ok was not called.
  int page = 2, okAt = -99, opened = 0, cancelled = 0;
  std::vector<int> pagesShown;
  std::string texts[kPages][kEntries];
  FakeLogic() {
    for (int p = 0; p < kPages; ++p)
      for (int i = 0; i < kEntries; ++i) texts[p][i] = "e" + std::to_string(p * kEntries + i);
    // Without this, page 2 entry 3 would read "e53" (2 * 25 + 3). The two CP932 bytes make the
    // test cover the conversion to Unicode as well.
    texts[2][3] = "\x82\xA0";  // あ
  }
  void Open() override { ++opened; }
  const char* Caption() const override { return "\x83\x8D\x81[\x83h"; }  // ロード
  // The pointer for column 0 points into texts, so it holds only while this object lives and that
  // string is unchanged.
  const char* EntryText(int p, int i, int c) const override { return c == 0 ? texts[p][i].c_str() : (c == 1 ? "B" : "D"); }
  int CurrentPage() const override { return page; }
  int Selection(int p) const override { return p == 2 ? 3 : 0; }
  void SelectPage(int p) override {
    page = p;
    pagesShown.push_back(p);
  }
  bool OkEnabled(int entry) const override { return !loading || entry == 3 || entry == 5; }
  bool Ok(int entry) override {
    okAt = entry;
    return entry == 5;
  }
  void Cancel() override { ++cancelled; }
};

TEST(QtSaveDialog, TabsEntriesAndTheOpeningPage) {
  FakeLogic logic;
  QtSaveDialog dialog(logic, nullptr);
  EXPECT_EQ(logic.opened, 1);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("ロード"));
  // The widgets are looked up by object name: "1050" for the tabs, "1049" for a list, "1" for OK
  // and "2" for Cancel.
  QTabWidget* tabs = dialog.findChild<QTabWidget*>("1050");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 8);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(tabs->tabText(p), QString("PAGE%1").arg(p + 1));
  EXPECT_EQ(tabs->currentIndex(), 2);
  QTreeWidget* list = dialog.List(2);
  EXPECT_EQ(list->objectName(), "1049");
  ASSERT_EQ(list->topLevelItemCount(), 25);
  EXPECT_EQ(list->columnCount(), 3);
  EXPECT_TRUE(list->isHeaderHidden());
  EXPECT_EQ(list->topLevelItem(3)->text(0), QString::fromUtf8("あ"));
  EXPECT_EQ(list->topLevelItem(3)->text(1), "B");
  EXPECT_EQ(list->topLevelItem(3)->text(2), "D");
  EXPECT_EQ(list->currentItem(), list->topLevelItem(3));
  QPushButton* ok = dialog.findChild<QPushButton*>("1");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QString::fromUtf8("OK(&O)"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), QString::fromUtf8("キャンセル(&C)"));
  EXPECT_TRUE(ok->isEnabled());  // entry 3 holds a save
  list->setCurrentItem(list->topLevelItem(4));
  EXPECT_FALSE(ok->isEnabled());
  ok->click();  // disabled: nothing
  EXPECT_EQ(logic.okAt, -99);
  tabs->setCurrentIndex(6);
  // A single element also shows that opening on page 2 did not go through SelectPage; only the
  // later tab change did.
  EXPECT_EQ(logic.pagesShown, std::vector<int>{6});
}

// The dialog's size follows its 259 × 186 dialog units; TPX_SAVE_DIALOG_SHOT=FILE.png keeps
// a picture of it.
TEST(QtSaveDialog, SizeAndPicture) {
  FakeLogic logic;
  QtSaveDialog dialog(logic, nullptr);
  dialog.show();
  QApplication::processEvents();
  EXPECT_GT(dialog.width(), 259);
  EXPECT_GT(dialog.height(), 186);
  EXPECT_LT(dialog.width(), 259 * 4);
  if (const char* shot = std::getenv("TPX_SAVE_DIALOG_SHOT")) dialog.grab().save(QString::fromLocal8Bit(shot));
}

TEST(QtSaveDialog, OkClosesOnlyWhenTheLogicSaysSo) {
  FakeLogic logic;
  QtSaveDialog dialog(logic, nullptr);
  dialog.show();
  QTreeWidget* list = dialog.List(2);
  list->setCurrentItem(list->topLevelItem(3));
  dialog.OkButton()->click();
  EXPECT_EQ(logic.okAt, 3);
  EXPECT_TRUE(dialog.isVisible());  // the logic kept it open
  list->setCurrentItem(list->topLevelItem(5));
  dialog.OkButton()->click();
  EXPECT_EQ(logic.okAt, 5);
  EXPECT_FALSE(dialog.isVisible());
  // 1 is QDialog::Accepted, so the close came from OK and not from a reject.
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(logic.cancelled, 0);
}

TEST(QtSaveDialog, CancelAndEscapeReportCancel) {
  FakeLogic logic;
  QtDialogs dialogs;
  // Queued before RunSaveDialog because that call returns only after the dialog is done; the timer
  // fires once an event loop runs. The dialog is created inside the call, so the lambda has to
  // search the top-level widgets for it.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QtSaveDialog*>(w)) d->findChild<QPushButton*>("2")->click();
  });
  dialogs.RunSaveDialog(logic);
  EXPECT_EQ(logic.cancelled, 1);
  QtSaveDialog dialog(logic, nullptr);
  dialog.show();
  dialog.reject();  // Escape and the close box end here
  // The same logic serves both dialogs, so the count goes from 1 to 2.
  EXPECT_EQ(logic.cancelled, 2);
}

}  // namespace

// LeakSanitizer calls this hook by name at run time and ignores leaks whose stack passes through
// these libraries.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets need a live QApplication, so it is built before the tests run and outlives them.
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
