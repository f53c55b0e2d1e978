// QtSettingsDialog: dialogs 113 (display), 114 (sound), 115 (other settings) and 117
// (characters) as QDialogs built in code, with the controls, texts, places (in dialog units
// of the dialog font), tab order and mnemonics of their resources. Each control's objectName
// is its id ("1022"), so tests can find and drive it. The dialog only shows the core's logic:
// every act of the player goes to SettingsDialogLogic::Act, and after it every control is
// shown again from the logic's values. The swatches repaint at once; a click on the colour
// swatch opens a colour picker whose colour moves the red, green and blue trackbars.
#pragma once

#include <QDialog>
#include <QList>
#include <QWidget>

#include "platform/dialogs.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

class QtSettingsDialog;

// A colour shown by the dialog (the owner-drawn swatch buttons).
class QtSwatch : public QWidget {
  Q_OBJECT
 public:
  QtSwatch(QtSettingsDialog* dialog, int32_t id, bool pickable);
  // Picking a colour needs a click; the swatch is no tab stop, as a disabled button is not.
 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QtSettingsDialog* dialog_;
  int32_t id_;
  bool pickable_;
};

class QtSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  QtSettingsDialog(SettingsDialogLogic& logic, QWidget* owner);
  SettingsDialogLogic& Logic() const { return logic_; }
  // Shows every control from the logic's values (signals held back meanwhile).
  void Sync();
  // The player acted on control `id`: the logic handles it, then the controls follow.
  void ActOn(int32_t id, int32_t value);
  // The colour picker of swatch 1042: the chosen colour moves trackbars 1026-1028.
  void PickColour();

  // OK or Cancel has run (the dialog may also end without either when its owner goes away).
  bool Closed() const { return closing_; }

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct Bound {
    int32_t id;
    QWidget* widget;
  };
  void Build();
  QRect Place(int x, int y, int w, int h) const;

  SettingsDialogLogic& logic_;
  QList<Bound> bound_;
  QList<QButtonGroup*> groups_;
  int baseX_ = 6;
  int baseY_ = 13;
  bool closing_ = false;
  bool centred_ = false;
};

// Runs the dialog modally over `owner` (the game window, centred on its client area);
// 1 after OK, 0 after Cancel.
int RunQtSettingsDialog(SettingsDialogLogic& logic, QWidget* owner);
// Installs Qt's Japanese translation once (needs the application object).
void InstallJapaneseTranslation();
// The dialogs' font: "MS UI Gothic" 10 point, or the Japanese face that stands in for it.
QFont SettingsDialogFont();
