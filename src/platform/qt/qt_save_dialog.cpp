// QtSaveDialog and QtDialogs::RunSaveDialog.
#include "qt_save_dialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt_dialogs.h"
#include "platform/texts.h"
#include "qt_modal.h"
#include "qt_text.h"
#include "qt_window.h"
#include "script/stop_request.h"

namespace {

// Dialog units of the dialog's font: a quarter of the average character width across, an
// eighth of the character height down.
QSize FromDialogUnits(const QFont& font, int w, int h) {
  QFontMetrics m(font);
  const int baseX = std::max(1, m.averageCharWidth());
  const int baseY = std::max(1, m.height());
  // Multiplying before dividing keeps the fraction until the end. With an average width of 6 and a
  // height of 13, 259 by 186 units becomes 259 * 6 / 4 = 388 by 186 * 13 / 8 = 302 pixels.
  return QSize(w * baseX / 4, h * baseY / 8);
}

}  // namespace

// The logic is held by reference, so it must outlive the dialog. Signals are connected only after
// the first page and entries are set, so building reports no page change and never runs UpdateOk
// before ok_ exists.
QtSaveDialog::QtSaveDialog(SaveDialogLogic& logic, QWidget* owner) : QDialog(owner), logic_(logic) {
  setObjectName("111");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont font(QStringLiteral("MS UI Gothic"));
  font.setPointSize(10);
  setFont(font);
  logic_.Open();
  setWindowTitle(FromCp932(TrCp932(logic_.Caption()).c_str()));

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("1050");
  // All eight tabs in view at once, as the original tab control shows them: the dialog grows
  // to fit them where the platform's tabs are wider.
  tabs_->setUsesScrollButtons(false);
  for (int p = 0; p < SaveDialogLogic::kPages; ++p) BuildPage(p);
  ok_ = new QPushButton(QString::fromStdString(Tr("dialogs", "OK(&O)")), this);
  ok_->setObjectName("1");
  ok_->setDefault(true);
  QPushButton* cancel = new QPushButton(QString::fromStdString(Tr("dialogs", "キャンセル(&C)")), this);
  cancel->setObjectName("2");

  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  resize(FromDialogUnits(font, 259, 186));

  // Clamped because it indexes lists_: with eight pages, 9 becomes 7 and -1 becomes 0.
  const int page = std::clamp(logic_.CurrentPage(), 0, SaveDialogLogic::kPages - 1);
  tabs_->setCurrentIndex(page);
  lists_[page]->setFocus();
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int p) {
    // Qt sends -1 when no tab is current. Otherwise each page keeps its own selection, so OK has
    // to be judged again after a switch.
    if (p < 0) return;
    logic_.SelectPage(p);
    lists_[p]->setFocus();
    UpdateOk();
  });
  connect(ok_, &QPushButton::clicked, this, &QtSaveDialog::PressOk);
  connect(cancel, &QPushButton::clicked, this, &QtSaveDialog::reject);
  UpdateOk();
}

// The page starts without a parent; insertTab hands it to the tab widget, which then owns it and
// the list inside.
void QtSaveDialog::BuildPage(int p) {
  QWidget* page = new QWidget;
  page->setObjectName("118");
  QTreeWidget* list = new QTreeWidget(page);
  list->setObjectName("1049");
  list->setColumnCount(SaveDialogLogic::kColumns);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  for (int i = 0; i < SaveDialogLogic::kEntries; ++i) {
    QTreeWidgetItem* item = new QTreeWidgetItem(list);
    for (int c = 0; c < SaveDialogLogic::kColumns; ++c) item->setText(c, FromCp932(TrCp932(logic_.EntryText(p, i, c)).c_str()));
  }
  QVBoxLayout* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list);
  tabs_->insertTab(p, page, QStringLiteral("PAGE%1").arg(p + 1));
  lists_[p] = list;
  // A first guess, since the viewport has no final size before the dialog is shown; showEvent sets
  // the widths again from the real one.
  SizeColumns(list, std::max(60, FromDialogUnits(font(), 241, 108).width() - 8));
  const int selected = std::clamp(logic_.Selection(p), 0, SaveDialogLogic::kEntries - 1);
  list->setCurrentItem(list->topLevelItem(selected));
  connect(list, &QTreeWidget::itemSelectionChanged, this, &QtSaveDialog::UpdateOk);
}

// Column widths from the list's client width w: 42 % and 28 % of it, the rest less 4.
void QtSaveDialog::SizeColumns(QTreeWidget* list, int w) {
  list->setColumnWidth(0, w * 42 / 100);
  list->setColumnWidth(1, w * 28 / 100);
  // Subtracting the same rounded-down products makes the three widths add up to w - 4. For w = 300
  // they are 126, 84 and 86.
  list->setColumnWidth(2, w - w * 42 / 100 - w * 28 / 100 - 4);
}

int QtSaveDialog::SelectedEntry(int page) const {
  const QList<QTreeWidgetItem*> items = lists_[page]->selectedItems();
  // -1 stands for no selection, which UpdateOk passes on to the logic and PressOk refuses.
  return items.isEmpty() ? -1 : lists_[page]->indexOfTopLevelItem(items.first());
}

void QtSaveDialog::UpdateOk() {
  const int page = tabs_->currentIndex();
  if (page >= 0) ok_->setEnabled(logic_.OkEnabled(SelectedEntry(page)));
}

void QtSaveDialog::PressOk() {
  const int page = tabs_->currentIndex();
  if (page < 0) return;
  const int entry = SelectedEntry(page);
  if (entry < 0 || !logic_.OkEnabled(entry)) return;
  // When the logic returns false the dialog stays open and the player can choose again.
  if (logic_.Ok(entry)) done(1);
}

// The remembered entry of each page is scrolled into view once the lists have their size.
void QtSaveDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The visible page's width serves all lists, because a page not shown yet may not have been laid
  // out.
  const int w = lists_[tabs_->currentIndex()]->viewport()->width();
  for (QTreeWidget* list : lists_) {
    SizeColumns(list, w);
    if (list->currentItem()) list->scrollToItem(list->currentItem(), QAbstractItemView::EnsureVisible);
  }
}

void QtSaveDialog::reject() {
  logic_.Cancel();
  QDialog::reject();
}

void QtDialogs::RunSaveDialog(SaveDialogLogic& logic) {
  QWidget* owner = Owner(true);
  // Building the dialog opens the logic, so the stop path below goes through reject to have Cancel
  // called.
  QtSaveDialog dialog(logic, owner);
  if (StopRequested()) {
    dialog.reject();  // the game is ending: nothing is saved or loaded
    return;
  }
  dialog.show();
  if (const QtWindow* window = dynamic_cast<const QtWindow*>(owner)) window->CentreDialog(&dialog);
  dialog.raise();
  dialog.activateWindow();
  // The return value is dropped, since Ok and Cancel reach the logic from inside the dialog.
  ExecUntilStopped(dialog);
}
