/*
 * Builds a modal form with one combo box per row, every box offering the same choices, and runs it
 * until the player closes it. The picks stay in the boxes while it is open and reach the rows only
 * after OK.
 */
#include "qt_choice_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

bool RunChoiceDialog(const std::string& title, const std::vector<std::string>& choices, std::vector<ChoiceRow>& rows) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("choices"));
  dialog.setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  std::vector<QComboBox*> boxes;
  for (const ChoiceRow& row : rows) {
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QString::fromStdString(row.name));
    for (const std::string& c : choices) box->addItem(QString::fromStdString(c));
    box->setCurrentIndex(row.choice);
    form->addRow(QString::fromStdString(row.label), box);
    boxes.push_back(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // boxes was filled in the order of rows, so index k pairs each row with its own combo box.
  for (size_t k = 0; k < rows.size(); ++k) rows[k].choice = boxes[k]->currentIndex();
  return true;
}
