#include "views/tools/key_capture.h"

#include <QGuiApplication>
#include <QMetaEnum>

#include <array>
#include <vector>

#include "l10n/l10n.h"
#include "platform/keyboard_key.h"
#include "platform/keyboard_key_table.h"

namespace velmora::views {

namespace {

struct QtRow {
  std::uint32_t usage;
  const char* qtName;  // the Qt::Key name without "Key_"
};

#define VM_QT_ROW(usage, evdev, vk, qt, label) QtRow{usage, #qt},
constexpr std::array kQtRows{VM_KEYBOARD_KEYS(VM_QT_ROW)};
#undef VM_QT_ROW

int qtKeyOf(const char* name) {
  static const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
  bool ok = false;
  const int value = keys.keyToValue((QByteArray("Key_") + name).constData(), &ok);
  return ok ? value : Qt::Key_unknown;
}

constexpr KeyboardModifier kModifierOrder[] = {KeyboardModifier::alt,     KeyboardModifier::capsLock,
                                               KeyboardModifier::control, KeyboardModifier::fn,
                                               KeyboardModifier::meta,    KeyboardModifier::shift};

// The left and right keys of the modifiers that key events carry as flags.
struct FlagKeys {
  std::array<std::uint32_t, 2> usages;
  Qt::KeyboardModifier flag;
};
constexpr FlagKeys kFlagKeys[] = {{{0x000700E0, 0x000700E4}, Qt::ControlModifier},
                                  {{0x000700E1, 0x000700E5}, Qt::ShiftModifier},
                                  {{0x000700E2, 0x000700E6}, Qt::AltModifier},
                                  {{0x000700E3, 0x000700E7}, Qt::MetaModifier}};

// Windows reports the generic virtual keys for these; the left key stands for both.
std::optional<std::uint32_t> windowsGeneric(int vk) {
  switch (vk) {
    case 0x10:
      return 0x000700E1;  // shift
    case 0x11:
      return 0x000700E0;  // control
    case 0x12:
      return 0x000700E2;  // alt
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint32_t> usageFromQtKey(int key) {
  if (key == Qt::Key_unknown || key == 0) return std::nullopt;
  if (key == Qt::Key_Super_L || key == Qt::Key_Super_R) key = Qt::Key_Meta;
  if (key == Qt::Key_AltGr) key = Qt::Key_Alt;
  for (const QtRow& r : kQtRows)
    if (qtKeyOf(r.qtName) == key) return r.usage;
  return std::nullopt;
}

std::optional<std::uint32_t> physicalKeyOf(const QKeyEvent& event) {
  const QString platform = QGuiApplication::platformName();
  if (platform == u"xcb" && event.nativeScanCode() > 8) {
    if (auto usage = platform::usageFromEvdev(int(event.nativeScanCode()) - 8)) return usage;
  }
  if (platform == u"windows" && event.nativeVirtualKey() > 0) {
    if (auto usage = windowsGeneric(int(event.nativeVirtualKey()))) return usage;
    if (auto usage = platform::usageFromWindowsVirtualKey(int(event.nativeVirtualKey()))) return usage;
  }
  return usageFromQtKey(event.key());
}

std::optional<HotKeyAction> HeldKeys::onEvent(const QKeyEvent& event, HotAction action) {
  const std::optional<std::uint32_t> key = physicalKeyOf(event);
  if (event.type() == QEvent::KeyRelease) {
    // A key-up changes nothing recorded; a repeat's release is not the key's release.
    if (key && !event.isAutoRepeat()) m_held.erase(*key);
    return std::nullopt;
  }
  if (event.type() != QEvent::KeyPress || !key) return std::nullopt;
  // A modifier key released while another window had the keyboard is no longer held: the
  // event's flags are the truth for control, shift, alt and meta.
  const Qt::KeyboardModifiers flags = event.modifiers();
  for (const auto& [usages, flag] : kFlagKeys) {
    if (flags & flag) continue;
    for (std::uint32_t usage : usages)
      if (usage != *key) m_held.erase(usage);
  }
  m_held.insert(*key);
  // Modifiers held before the recording started are only known from the event's flags.
  std::vector<std::uint32_t> pressed(m_held.begin(), m_held.end());
  for (const auto& [usages, flag] : kFlagKeys)
    if (flags & flag) pressed.push_back(usages[0]);
  HotKeyAction binding;
  binding.action = action;
  binding.key = std::int64_t(*key);
  for (KeyboardModifier m : kModifierOrder)
    if (hasModifier(m, pressed, *key)) binding.modifiers.insert(m);
  return binding;
}

QString modifierKeyLabel(KeyboardModifier m) {
  // The label of the modifier's first physical key ("CTRL" for either control key).
  const auto keys = physicalKeys(m);
  const std::string_view label =
      keys.empty() ? std::string_view("Unknown") : platform::keyLabel(keys.front().usage);
  return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

QString keyLabelOf(std::int64_t stored) {
  const auto usage = platform::normalizeKeyUsage(stored);
  const std::string_view label = usage ? platform::keyLabel(*usage) : std::string_view("Unknown");
  return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

QString hotKeySubtitle(const HotKeyAction& binding) {
  if (!binding.key) return appLocalizations().noHotKey();
  QStringList modifiers;
  for (KeyboardModifier m : binding.modifiers) {
    modifiers << modifierKeyLabel(m);
  }
  const QString prefix =
      modifiers.isEmpty() ? QString() : modifiers.join(QLatin1Char(' ')) + QLatin1Char('+');
  return prefix + keyLabelOf(*binding.key);
}

}  // namespace velmora::views
