// QtSaveDialog: dialog 111 on Qt — a tab control (1050) of eight pages "PAGE1".."PAGE8"
// (dialog 118 each: one list view 1049 in report mode, single selection, full rows, three
// columns, no header), "OK(&O)" (1, the default button) and "キャンセル(&C)" (2). It shows
// what the SaveDialogLogic gives and reports the player's acts to it; each control's
// objectName is its id, so tests drive it.
#pragma once

#include <QDialog>

#include "platform/dialogs.h"

class QPushButton;
class QTabWidget;
class QTreeWidget;

class QtSaveDialog : public QDialog {
  Q_OBJECT

 public:
  QtSaveDialog(SaveDialogLogic& logic, QWidget* owner);

  QTabWidget* Tabs() const { return tabs_; }
  QTreeWidget* List(int page) const { return lists_[page]; }
  QPushButton* OkButton() const { return ok_; }

 public slots:
  void reject() override;  // Cancel, Escape and the close box

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPage(int page);
  static void SizeColumns(QTreeWidget* list, int width);
  void UpdateOk();
  void PressOk();
  int SelectedEntry(int page) const;

  SaveDialogLogic& logic_;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* lists_[SaveDialogLogic::kPages] = {};
  QPushButton* ok_ = nullptr;
};
