// QtSettingsDialog: the settings and character dialogs, built from their resource tables.
#include "qt_settings_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTranslator>

#include "platform/texts.h"
#include "qt_modal.h"
#include "qt_text.h"
#include "qt_window.h"

namespace {

// Selects the widget Build creates. Several kinds share a widget class and differ in one property:
// being the default button, the label's alignment, the tick marks, or whether a swatch can be
// clicked.
enum class Kind : uint8_t {
  DefaultButton,
  Button,
  Group,
  Text,          // a left-aligned static
  CentredText,   // a centred static
  TicksTrackbar, // a trackbar with tick marks
  Trackbar,      // a trackbar without tick marks
  Radio,
  Swatch,
  PickSwatch,    // the colour swatch: a click opens the colour picker
  Value,         // a static showing a trackbar's value
  Combo,
};

// One control of a dialog resource, in the resource's order (which is the tab order). Places
// are dialog units; `group` joins radio buttons; `hidden` controls exist but are never shown.
struct Item {
  int32_t id;
  Kind kind;
  const char* text;  // UTF-8
  int x, y, w, h;
  // Counts from 1, because Build looks up groups_[group - 1]; every radio button therefore needs a
  // group, and 0 is for the other kinds.
  int group = 0;
  bool hidden = false;
};

// Marks a control the logic knows nothing of: it gets no objectName and no entry in bound_, so
// Sync leaves its text as the table gives it.
constexpr int kNoId = -1;

// Display settings.
const Item kDisplay[] = {
    {1, Kind::DefaultButton, "OK(&O)", 198, 270, 50, 14},
    {2, Kind::Button, "キャンセル(&C)", 252, 270, 50, 14},
    {1030, Kind::Button, "初期値(&I)", 6, 270, 50, 14},
    {kNoId, Kind::Group, "メッセージの速度", 6, 6, 294, 32},
    {kNoId, Kind::Text, "遅い", 36, 21, 18, 12},
    {kNoId, Kind::Text, "速い", 264, 21, 18, 12},
    {1022, Kind::TicksTrackbar, "", 60, 18, 198, 18},
    {kNoId, Kind::Group, "オートパイロットの改ページ速度", 6, 42, 294, 32},
    {kNoId, Kind::Text, "遅い", 36, 57, 18, 12},
    {kNoId, Kind::Text, "速い", 264, 57, 18, 12},
    {1025, Kind::TicksTrackbar, "", 60, 54, 198, 18},
    {kNoId, Kind::Group, "画面効果", 6, 78, 294, 30},
    {1032, Kind::Radio, "あり", 36, 90, 30, 12, 1},
    {1033, Kind::Radio, "なし", 168, 90, 30, 12, 1},
    {kNoId, Kind::Group, "イベント演出", 6, 114, 294, 30},
    {1034, Kind::Radio, "全部", 36, 126, 48, 12, 2},
    {1040, Kind::Radio, "Hシーンだけ", 96, 126, 54, 12, 2},
    {1041, Kind::Radio, "通常シーンだけ", 168, 126, 66, 12, 2},
    {1044, Kind::Radio, "なし", 240, 126, 42, 12, 2},
    {kNoId, Kind::Group, "フォント", 6, 150, 294, 30},
    {1023, Kind::Radio, "ゴシック", 36, 162, 36, 12, 3},
    {1024, Kind::Radio, "明朝", 168, 162, 36, 12, 3},
    {kNoId, Kind::Group, "メッセージウィンドウの色", 6, 186, 294, 78},
    {1042, Kind::PickSwatch, "", 30, 202, 40, 42},
    {1043, Kind::Swatch, "", 30, 246, 40, 12},
    {kNoId, Kind::CentredText, "R", 82, 201, 12, 12},
    {kNoId, Kind::CentredText, "G", 82, 217, 12, 12},
    {kNoId, Kind::CentredText, "B", 82, 233, 12, 12},
    {kNoId, Kind::CentredText, "A", 82, 249, 12, 12},
    {1026, Kind::Trackbar, "", 96, 198, 162, 14},
    {1027, Kind::Trackbar, "", 96, 214, 162, 14},
    {1028, Kind::Trackbar, "", 96, 230, 162, 14},
    {1029, Kind::Trackbar, "", 96, 246, 162, 14},
    {1036, Kind::Value, "255", 264, 201, 16, 12},
    {1037, Kind::Value, "255", 264, 217, 18, 12},
    {1038, Kind::Value, "255", 264, 233, 18, 12},
    {1039, Kind::Value, "255", 264, 249, 18, 12},
};

// Sound settings. The adult-scene volume lies outside the dialog and is never shown.
const Item kSound[] = {
    {1, Kind::DefaultButton, "OK(&O)", 174, 174, 50, 14},
    {2, Kind::Button, "キャンセル(&C)", 228, 174, 50, 14},
    {1030, Kind::Button, "初期値(&I)", 6, 174, 50, 14},
    {kNoId, Kind::Group, "ボイスのボリューム", 6, 6, 270, 32},
    {kNoId, Kind::Text, "最小", 24, 21, 18, 12},
    {kNoId, Kind::Text, "最大", 246, 21, 18, 12},
    {1022, Kind::TicksTrackbar, "", 42, 18, 198, 18},
    {kNoId, Kind::Group, "BGMのボリューム", 6, 48, 270, 32},
    {kNoId, Kind::Text, "最小", 24, 63, 18, 12},
    {kNoId, Kind::Text, "最大", 246, 63, 18, 12},
    {1026, Kind::TicksTrackbar, "", 42, 60, 198, 18},
    {kNoId, Kind::Group, "効果音のボリューム", 6, 90, 270, 32},
    {kNoId, Kind::Text, "最小", 24, 105, 18, 14},
    {kNoId, Kind::Text, "最大", 246, 105, 18, 12},
    {1027, Kind::TicksTrackbar, "", 42, 102, 198, 18},
    {kNoId, Kind::Group, "環境効果音のボリューム", 6, 132, 270, 32},
    {kNoId, Kind::Text, "最小", 24, 147, 18, 12},
    {kNoId, Kind::Text, "最大", 246, 147, 18, 12},
    {1028, Kind::TicksTrackbar, "", 42, 144, 198, 18},
    {kNoId, Kind::Group, "エッチシーン効果音のボリューム", 306, 6, 270, 32, 0, true},
    {kNoId, Kind::Text, "最小", 324, 21, 18, 12, 0, true},
    {kNoId, Kind::Text, "最大", 546, 21, 18, 12, 0, true},
    {1029, Kind::TicksTrackbar, "", 342, 18, 198, 18, 0, true},
};

// Other settings.
const Item kOther[] = {
    {1, Kind::DefaultButton, "OK(&O)", 129, 91, 50, 14},
    {2, Kind::Button, "キャンセル(&C)", 186, 91, 50, 14},
    {1030, Kind::Button, "初期値(&I)", 7, 91, 50, 14},
    {kNoId, Kind::Group, "選択肢表示時のマウスカーソルの動作", 7, 4, 229, 36},
    {1023, Kind::Radio, "手動で移動", 24, 20, 76, 12, 1},
    {1024, Kind::Radio, "自動的に移動", 128, 20, 72, 12, 1},
    {kNoId, Kind::Group, "メッセージスキップの動作", 7, 44, 229, 36},
    {1032, Kind::Radio, "既読のみとばす", 24, 60, 72, 12, 2},
    {1033, Kind::Radio, "全てとばす", 128, 60, 72, 12, 2},
};

// Character settings.
const Item kCharacter[] = {
    {1, Kind::DefaultButton, "OK(&O)", 198, 180, 50, 14},
    {2, Kind::Button, "キャンセル(&C)", 252, 180, 50, 14},
    {1030, Kind::Button, "初期値(&I)", 6, 180, 50, 14},
    {kNoId, Kind::Text, "設定するキャラクタ", 6, 6, 72, 12},
    {1044, Kind::Combo, "", 6, 18, 144, 14},
    {kNoId, Kind::Group, "音量の設定", 6, 42, 294, 54},
    {kNoId, Kind::Text, "最小", 36, 54, 18, 12},
    {kNoId, Kind::Text, "最大", 264, 57, 18, 12},
    {1022, Kind::TicksTrackbar, "", 60, 54, 198, 18},
    {1045, Kind::Button, "サンプル", 234, 78, 54, 12},
    {kNoId, Kind::Group, "文字色の設定", 6, 102, 294, 72},
    {1042, Kind::PickSwatch, "", 30, 117, 40, 42},
    {kNoId, Kind::CentredText, "R", 80, 116, 12, 12},
    {kNoId, Kind::CentredText, "G", 80, 134, 12, 12},
    {kNoId, Kind::CentredText, "B", 80, 152, 12, 12},
    {1026, Kind::Trackbar, "", 96, 114, 162, 14},
    {1027, Kind::Trackbar, "", 96, 131, 162, 14},
    {1028, Kind::Trackbar, "", 96, 148, 162, 14},
    {1036, Kind::Value, "255", 264, 116, 16, 12},
    {1037, Kind::Value, "255", 264, 134, 18, 12},
    {1038, Kind::Value, "255", 264, 152, 18, 12},
};

// Width and height are dialog units of the client area. The items are pointed to, not copied, so
// they must be arrays that live as long as the program.
struct Resource {
  int32_t id;
  const char* title;
  int width, height;
  const Item* items;
  int count;
};

template <int N>
constexpr Resource Make(int32_t id, const char* title, int w, int h, const Item (&items)[N]) {
  // N is deduced from the array, so the count follows when a row is added to or removed from a
  // table.
  return Resource{id, title, w, h, items, N};
}

const Resource kResources[] = {
    Make(113, "表示の設定", 307, 289, kDisplay),
    Make(114, "サウンドの設定", 283, 198, kSound),
    Make(115, "その他の設定", 243, 112, kOther),
    Make(117, "キャラクタの設定", 309, 201, kCharacter),
};

// Returns a pointer into the constant table, or null for an unknown id, in which case Build leaves
// the dialog without title and controls.
const Resource* FindResource(int32_t id) {
  for (const Resource& r : kResources) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace

// Qt's own texts (the colour picker's, the message boxes' buttons) in Japanese, as the game's
// are.
void InstallJapaneseTranslation() {
  static bool done = false;
  // Leaving before `done` is set lets a later call succeed once the application exists and the
  // texts are Japanese. After that point there is one attempt only: a failed load is not repeated.
  if (done || !QCoreApplication::instance() || !JapaneseTexts()) return;
  done = true;
  // installTranslator does not take ownership, so the application object as parent keeps the
  // translator alive and deletes it at the end.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

// Qt takes the first family in the list that is installed. The settings dialogs derive their
// dialog units from this font, so another face or size rescales every control in them.
QFont SettingsDialogFont() {
  QFont f;
  f.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  f.setPointSize(10);
  return f;
}

// ---- the swatch ----

QtSwatch::QtSwatch(QtSettingsDialog* dialog, int32_t id, bool pickable)
    : QWidget(dialog), dialog_(dialog), id_(id), pickable_(pickable) {
  setFocusPolicy(Qt::NoFocus);
  if (pickable_) setCursor(Qt::PointingHandCursor);
}

void QtSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The colour is asked for at each paint and never stored, so a repaint is enough to show a
  // change. It is packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Higher bits are ignored and the
  // fill is opaque.
  const uint32_t c = dialog_->Logic().SwatchColor(id_);
  p.fillRect(rect(), QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
  p.setPen(palette().color(QPalette::Mid));
  // A one-pixel outline reaches one pixel past the rectangle's width and height; without the -1
  // its right and bottom edges would fall outside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void QtSwatch::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release inside the swatch, so a press can be taken back by dragging off it, as with a
  // button.
  if (pickable_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) dialog_->PickColour();
}

// ---- the dialog ----

QtSettingsDialog::QtSettingsDialog(SettingsDialogLogic& logic, QWidget* owner) : QDialog(owner), logic_(logic) {
  InstallJapaneseTranslation();
  setFont(SettingsDialogFont());
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  // Dialog units from the font, as the system derives them: a quarter of the average width
  // of the Latin letters, an eighth of the height.
  const QFontMetrics m(font());
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters' width over 26 is twice the average, and adding 1 before halving rounds it to
  // the nearest pixel. A width of 340 gives 13, then 14 / 2 = 7; 312 gives 12, then 13 / 2 = 6.
  baseX_ = (m.horizontalAdvance(letters) / 26 + 1) / 2;
  baseY_ = m.height();
  // A font that reports no size would otherwise shrink every control to nothing.
  if (baseX_ <= 0) baseX_ = 6;
  if (baseY_ <= 0) baseY_ = 13;
  setObjectName(QString::number(logic.DialogId()));
  // Needs the font's base units from above. Ranges and list texts are read from the logic here,
  // while the current values are filled in by Sync after Open.
  Build();
  logic_.Open();
  Sync();
}

QRect QtSettingsDialog::Place(int x, int y, int w, int h) const {
  // Each number is scaled and rounded down by itself. With bases 6 and 13, the display dialog's OK
  // button at 198, 270, sized 50 by 14, lands at 297, 438 and measures 75 by 22 pixels.
  return QRect(x * baseX_ / 4, y * baseY_ / 8, w * baseX_ / 4, h * baseY_ / 8);
}

void QtSettingsDialog::Build() {
  const Resource* res = FindResource(logic_.DialogId());
  if (!res) return;
  setWindowTitle(QString::fromStdString(Tr("dialogs", res->title)));
  setFixedSize(Place(0, 0, res->width, res->height).size());
  QWidget* previous = nullptr;
  // Links each control that takes the keyboard to the one before it, so tab order follows the
  // table. Labels, group boxes and swatches are not passed in.
  auto chain = [&previous](QWidget* w) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  };
  // Creates groups up to number n on first use. They are needed because all radio buttons have the
  // dialog as parent, and Qt would otherwise treat them as a single exclusive set.
  auto groupOf = [this](int n) {
    while (groups_.size() < n) {
      auto* g = new QButtonGroup(this);
      g->setExclusive(true);
      groups_.append(g);
    }
    return groups_[n - 1];
  };
  for (int i = 0; i < res->count; ++i) {
    const Item& it = res->items[i];
    const QString text = QString::fromStdString(Tr("dialogs", it.text));
    const QString name = it.id == kNoId ? QString() : QString::number(it.id);
    QWidget* w = nullptr;
    switch (it.kind) {
      case Kind::DefaultButton:
      case Kind::Button: {
        auto* b = new QPushButton(text, this);
        if (it.kind == Kind::DefaultButton) b->setDefault(true);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // whichever has the focus. Turning it off keeps Enter on OK.
        b->setAutoDefault(it.kind == Kind::DefaultButton);
        const int32_t id = it.id;
        connect(b, &QPushButton::clicked, this, [this, id] {
          // Ids 1 and 2 close the dialog; any other button is passed to the logic with the fixed
          // value 1.
          if (id == 1) accept();
          else if (id == 2) reject();
          else ActOn(id, 1);
        });
        chain(b);
        w = b;
        break;
      }
      // The box is a sibling of the controls it frames, not their parent, so their places stay
      // relative to the dialog. Its row must precede theirs in the table, since later siblings are
      // stacked on top.
      case Kind::Group: w = new QGroupBox(text, this); break;
      case Kind::Text:
      case Kind::CentredText:
      case Kind::Value: {
        auto* l = new QLabel(text, this);
        l->setAlignment((it.kind == Kind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        w = l;
        break;
      }
      case Kind::TicksTrackbar:
      case Kind::Trackbar: {
        auto* s = new QSlider(Qt::Horizontal, this);
        const DialogControl c = logic_.Control(it.id);
        // Setting the range can move the slider's value, so it is done before valueChanged is
        // connected and reaches the logic as no act of the player's.
        s->setRange(c.lo, c.hi);
        s->setSingleStep(1);
        // A page step is a fifth of the range but at least 1: a range of 0 to 255 gives 51, while
        // 0 to 4 gives 0 and so becomes 1.
        s->setPageStep((c.hi - c.lo) / 5 > 0 ? (c.hi - c.lo) / 5 : 1);
        if (it.kind == Kind::TicksTrackbar) {
          s->setTickPosition(QSlider::TicksBelow);
          s->setTickInterval(1);
        }
        const int32_t id = it.id;
        connect(s, &QSlider::valueChanged, this, [this, id](int v) { ActOn(id, v); });
        chain(s);
        w = s;
        break;
      }
      case Kind::Radio: {
        auto* r = new QRadioButton(text, this);
        groupOf(it.group)->addButton(r);
        const int32_t id = it.id;
        // `clicked` is sent for the player's act and not by setChecked, and the button that loses
        // its mark sends none. The logic thus hears once per choice, from the chosen button.
        connect(r, &QRadioButton::clicked, this, [this, id] { ActOn(id, 1); });
        chain(r);
        w = r;
        break;
      }
      case Kind::Swatch:
      case Kind::PickSwatch: w = new QtSwatch(this, it.id, it.kind == Kind::PickSwatch); break;
      case Kind::Combo: {
        auto* box = new QComboBox(this);
        const QSignalBlocker hold(box);  // filling it is no choice of the player's
        // Entries keep the logic's order, so the combo box index is itself the value given to Act
        // and read back by Sync.
        for (int k = 0; k < logic_.ListCount(); ++k) box->addItem(FromCp932(logic_.ListText(k)));
        box->setMaxVisibleItems(10);
        const int32_t id = it.id;
        connect(box, &QComboBox::currentIndexChanged, this, [this, id](int v) {
          if (v >= 0) ActOn(id, v);
        });
        chain(box);
        w = box;
        break;
      }
    }
    // Each Kind must have a case above that sets w, because it is used unchecked from here on.
    if (!name.isEmpty()) w->setObjectName(name);
    w->setGeometry(Place(it.x, it.y, it.w, it.h));
    // Hidden explicitly, so that showing the dialog does not show it too. A hidden control with an
    // id is still bound and keeps following the logic's value.
    if (it.hidden) w->setVisible(false);
    if (it.id != kNoId) bound_.append(Bound{it.id, w});
  }
}

void QtSettingsDialog::Sync() {
  for (QButtonGroup* g : groups_) g->setExclusive(false);  // a slot may select no button
  for (const Bound& b : bound_) {
    // Without the block, setting a slider would send valueChanged, which calls ActOn, which calls
    // Sync again.
    const QSignalBlocker hold(b.widget);
    // The widget's class decides how the value is shown. Push buttons match none of the branches
    // and stay as they are.
    if (auto* s = qobject_cast<QSlider*>(b.widget)) {
      s->setValue(logic_.Value(b.id));
    } else if (auto* r = qobject_cast<QRadioButton*>(b.widget)) {
      r->setChecked(logic_.Value(b.id) == 1);
    } else if (auto* c = qobject_cast<QComboBox*>(b.widget)) {
      c->setCurrentIndex(logic_.Value(b.id));
    } else if (auto* l = qobject_cast<QLabel*>(b.widget)) {
      // ValueText must fit its text and the ending zero in these 8 bytes; "255" takes 4.
      char text[8];
      logic_.ValueText(b.id, text);
      l->setText(QString::fromLatin1(text));
    } else if (auto* w = qobject_cast<QtSwatch*>(b.widget)) {
      // The constructor's Sync runs before anything is visible, and the first showing paints the
      // swatch anyway.
      if (w->isVisible()) w->repaint();  // at once, while the player drags
    }
  }
  // Turned on again so that the player's next choice clears the previous one. A group left with no
  // button checked stays that way.
  for (QButtonGroup* g : groups_) g->setExclusive(true);
}

// Every control is refreshed, not just the one acted on, because one act can change others: moving
// a colour trackbar also affects the number beside it and the swatch. Once closing has begun, late
// signals are dropped.
void QtSettingsDialog::ActOn(int32_t id, int32_t value) {
  if (closing_) return;
  logic_.Act(id, value);
  Sync();
}

void QtSettingsDialog::PickColour() {
  const QColor start(logic_.Value(1026), logic_.Value(1027), logic_.Value(1028));
  const QColor chosen =
      QColorDialog::getColor(start, this, QString(), QColorDialog::DontUseNativeDialog);
  // A cancelled picker returns an invalid colour, and the logic then hears nothing.
  if (!chosen.isValid()) return;
  // The parts go in one at a time, each followed by a Sync. Going from 0, 0, 0 to 200, 100, 50,
  // the logic passes through 200, 0, 0 and 200, 100, 0 first. If the dialog closed while the
  // picker was open, ActOn ignores all three.
  ActOn(1026, chosen.red());
  ActOn(1027, chosen.green());
  ActOn(1028, chosen.blue());
}

void QtSettingsDialog::accept() {
  if (closing_) return;
  // Set before the logic is called, so whatever that call sets off cannot act on the dialog or
  // close it a second time. The first of accept and reject wins.
  closing_ = true;
  logic_.Ok();
  done(1);
}

// Cancel, Escape and the close box.
void QtSettingsDialog::reject() {
  // After OK, a late Escape or close must not cancel what Ok has already taken over.
  if (closing_) return;
  closing_ = true;
  logic_.Cancel();
  done(0);
}

void QtSettingsDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown more than once; centring only the first time leaves it where the player
  // has moved it.
  if (centred_) return;
  centred_ = true;
  auto* w = qobject_cast<QtWindow*>(parentWidget());
  // Without a game window as parent there is nothing to centre on, and the placing is left to Qt
  // and the window manager.
  if (!w) return;
  w->CentreDialog(this);
  // A window manager adds the frame after the dialog is mapped: centre again with it.
  QTimer::singleShot(0, this, [this, w] { w->CentreDialog(this); });
}

int RunQtSettingsDialog(SettingsDialogLogic& logic, QWidget* owner) {
  QtSettingsDialog dialog(logic, owner);
  // Any result other than 1 counts as not accepted, including a loop ended by a stop request.
  const int result = ExecUntilStopped(dialog) == 1 ? 1 : 0;
  // Closed from outside (the game window went away under it): what it previewed goes back.
  if (!dialog.Closed()) logic.Cancel();
  return result;
}
