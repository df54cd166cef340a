#pragma once

// The dialog that records a key combination for one action: it takes every key event of the
// window while it is open (so no shortcut of the program reacts), records key-down and repeat
// events and ignores key-up, and holds the system-wide hot keys for as long as it is open, so a
// combination being recorded never runs its action. Confirm stores it unless it is incomplete
// or another binding has it; Remove stores an empty binding.

#include "models/config.h"
#include "views/tools/key_capture.h"
#include "widgets/card.h"
#include "widgets/dialog.h"
#include "widgets/scaffold.h"

class QHBoxLayout;

namespace velmora::views {

// One key as a filled card with its label at font size 16; pressing it does nothing.
class KeyboardKeyBox : public ui::CommonCard {
  Q_OBJECT
 public:
  explicit KeyboardKeyBox(const QString& label, QWidget* parent = nullptr);
  QString label() const { return m_label; }

 private:
  QString m_label;
};

class HotKeyRecorder : public ui::CommonDialog {
  Q_OBJECT
 public:
  explicit HotKeyRecorder(HotKeyAction binding, QWidget* parent = nullptr);
  ~HotKeyRecorder() override;

  const HotKeyAction& value() const { return m_value; }
  // The labels of the key boxes shown, in order ("CTRL", "SHIFT", "A"); empty while no key.
  QStringList shownKeys() const;
  QWidget* removeButton() const { return actions().value(0); }
  QWidget* confirmButton() const { return actions().value(1); }

  // Checks the recorded combination and stores it (or tells why not); closes the dialog.
  void handleConfirm();
  void handleRemove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  HotKeyRecorder(HotKeyAction binding, QWidget* content, QWidget* parent);
  void setValue(HotKeyAction value);
  void refreshKeys();
  void close();

  HotKeyAction m_value;
  HeldKeys m_held;
  QWidget* m_content;
  QHBoxLayout* m_keys;
  bool m_recording = false;
  bool m_suspended = false;
};

// The recorder as it opens: a page frame titled "Hotkey Management" that fills the modal, with
// the dialog in the middle of its body. The frame covers the dimmed window, so a press on it
// beside the dialog closes the modal and stores nothing, as a tap beside a dialog does.
class HotKeyRecorderPage : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit HotKeyRecorderPage(HotKeyAction binding, QWidget* parent = nullptr);

  HotKeyRecorder* recorder() const { return m_recorder; }
  // As large as the modal it opens in.
  QSize sizeHint() const override;

 private:
  HotKeyRecorder* m_recorder;
};

}  // namespace velmora::views
