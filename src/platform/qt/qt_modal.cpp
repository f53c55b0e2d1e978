// ExecUntilStopped: a modal run that a stop request ends.
#include "qt_modal.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/log.h"
#include "script/stop_request.h"

namespace {

// How often an open dialog looks at the stop request: quick enough for a player's Ctrl+C,
// rare enough to cost nothing while a box waits.
constexpr int kStopPollMs = 50;

}  // namespace

void RejectOpenDialogs() {
  // Collected first: rejecting one may hide or delete others.
  QList<QPointer<QDialog>> open;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) open.append(dialog);
  }
  for (const QPointer<QDialog>& dialog : open) {
    if (dialog && dialog->isVisible()) dialog->reject();
  }
}

int ExecUntilStopped(QDialog& dialog) {
  if (StopRequested()) {
    dialog.reject();
    return dialog.result();
  }
  QTimer watch;
  watch.setInterval(kStopPollMs);
  QObject::connect(&watch, &QTimer::timeout, [&watch] {
    if (!StopRequested()) return;
    watch.stop();
    RejectOpenDialogs();
  });
  watch.start();
  // Said at the info level, so a log shows what the game was waiting on when it stopped.
  if (qobject_cast<QMessageBox*>(&dialog)) Log(LogLevel::Info, "a message box waits for the player");
  else Log(LogLevel::Info, "dialog %s waits for the player", qPrintable(dialog.objectName()));
  return dialog.exec();
}
