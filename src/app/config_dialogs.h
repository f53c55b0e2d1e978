// The settings dialogs' logic: display (113), sound (114) and other settings (115), and the
// base the character dialog (117) shares with them. Each dialog holds the values of its
// controls; the platform's dialog shows them and reports the player's acts (Act), and OK or
// Cancel. What each control writes into the configuration slots, and when, lives here.
//
// The live previews reach other subsystems through HSettingsHooks (held by HApplication):
// the volumes while a volume trackbar moves, the text stylers' fonts, the character sample.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dialogs.h"
#include "script/value.h"

// Calls into subsystems that the dialogs preview through. Each does nothing while unset.
struct HSettingsHooks {
  // The sound device applies the volume slots 9-13 to every channel and stream.
  std::function<void()> refreshVolumes;
  // Each of the 8 text stylers redraws its current page, making its fonts again for slot 4.
  std::function<void()> applyFonts;
  // Plays a character's sample voice (a resource name, cp932) once on the fifth audio stream,
  // the one scripts do not address, with sound class 0 and the given volume 0-100.
  std::function<void(const char* sample, int32_t volume)> playSample;

  void RefreshVolumes() const { if (refreshVolumes) refreshVolumes(); }
  void ApplyFonts() const { if (applyFonts) applyFonts(); }
  void PlaySample(const char* sample, int32_t volume) const { if (playSample) playSample(sample, volume); }
};

// Control ids shared by the dialogs.
enum SettingsControlId : int32_t {
  kIdOk = 1,
  kIdCancel = 2,
  kIdDefaults = 1030,
};

// The controls of one dialog: a small fixed table of ids, kinds, ranges and values. Radio
// buttons with the same group number are exclusive.
class HSettingsDialog : public SettingsDialogLogic {
 public:
  static constexpr int kMaxControls = 32;

  DialogControl Control(int32_t id) const override;
  int32_t Value(int32_t id) const override;
  void ValueText(int32_t id, char (&out)[8]) const override;
  uint32_t SwatchColor(int32_t id) const override;
  // Applies the act to the control (a trackbar's position, a radio button's group), then
  // hands it to the dialog's own handling.
  void Act(int32_t id, int32_t value) final;

 protected:
  struct Entry {
    int32_t id = 0;
    DialogControlKind kind = DialogControlKind::None;
    int32_t lo = 0, hi = 0;
    int32_t value = 0;
    int32_t group = 0;   // radio buttons: the group; value statics: the trackbar shown
    int32_t swatch[3] = {};  // swatches: the trackbars of red, green, blue (all three the same: grey)
  };

  void Add(int32_t id, DialogControlKind kind, int32_t lo = 0, int32_t hi = 0, int32_t group = 0);
  void AddSwatch(int32_t id, int32_t red, int32_t green, int32_t blue);
  Entry* Find(int32_t id);
  const Entry* Find(int32_t id) const;
  // A trackbar's position, kept inside its range as a trackbar keeps it.
  void SetPosition(int32_t id, int32_t position);
  // Selects the radio button of `group` whose id is `id`; 0 (or an id of no button) clears
  // the whole group.
  void SelectRadio(int32_t group, int32_t id);
  bool Selected(int32_t id) const { return Value(id) == 1; }
  // The dialog's own handling of an act, after the control took its value.
  virtual void OnAct(int32_t id) = 0;

  Entry entries_[kMaxControls];
  int count_ = 0;
};

// Display settings: message speed, page-turn speed, screen effects, event presentation, font,
// message window colour (slots 0-8). The colour and the font are previewed at once.
class HDisplaySettingsDialog : public HSettingsDialog {
 public:
  HDisplaySettingsDialog();
  int32_t DialogId() const override { return 113; }
  void Open() override;
  void Ok() override;
  void Cancel() override;

 private:
  void OnAct(int32_t id) override;
  void SelectFromSlots(int32_t effects, int32_t events, int32_t font);
  HValue remembered_[9];
};

// Sound settings: the five volumes (slots 9-13) in steps of 10, previewed while dragging.
// Trackbar 1029 (adult-scene effects) is hidden but kept and applied like the others.
class HSoundSettingsDialog : public HSettingsDialog {
 public:
  HSoundSettingsDialog();
  int32_t DialogId() const override { return 114; }
  void Open() override;
  void Ok() override {}
  void Cancel() override;

 private:
  void OnAct(int32_t id) override;
  HValue remembered_[5];
};

// Other settings: pointer movement at choices (slot 14) and message skip (slot 15).
class HOtherSettingsDialog : public HSettingsDialog {
 public:
  HOtherSettingsDialog();
  int32_t DialogId() const override { return 115; }
  void Open() override;
  void Ok() override;
  void Cancel() override {}

 private:
  void OnAct(int32_t id) override;
};

// Menu commands 40010, 40011, 40012 and 40014: runs the dialog modally through the platform,
// then clears the input state (the click that closed it must not reach the game).
void OpenSettingsDialog(int32_t command);
// Draws the scene with steps of 0 and shows it, so the game behind a dialog shows a change.
void RenderNow();
