// Modal dialogs that a stop request closes: every message box and dialog of the Qt backend
// runs through ExecUntilStopped, so SIGTERM, SIGINT or a kill request from another copy ends
// the game through the normal shut-down even while the player is being asked something. The
// open box or dialog closes as its Cancel (or Escape) would: a settings dialog puts back what
// it previewed, a question answers No, the save/load dialog writes and reads nothing.
#pragma once

class QDialog;

// Runs `dialog` modally and returns its result. While it is open a timer on the engine's
// thread watches the stop request (a signal handler or the kill listener sets it and cannot
// touch widgets itself); once it is set, every open dialog is rejected. A dialog asked for
// after the stop request is rejected at once without being shown.
int ExecUntilStopped(QDialog& dialog);

// Rejects every visible dialog and message box of the application.
void RejectOpenDialogs();
