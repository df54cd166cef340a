// Global hot keys on X11: passive key grabs on the root window, one per combination of the
// lock modifiers (Num Lock, Caps Lock) so that a lit lock key does not disable the binding.

#include "base/guarded.h"
#include "platform/global_hot_keys.h"
#include "platform/keyboard_key.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace velmora::platform {
namespace {

constexpr xcb_keysym_t kNumLockSym = 0xff7f;  // XK_Num_Lock

// Holds passive grabs on the root window and reads raw xcb events through Qt's native event
// filter. registerHotKey grabs every lock variant of a combination. nativeEventFilter matches
// presses against grabs_ and queues the handler on the UI thread, and releases reset each grab's
// repeat state.
class X11GlobalHotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
 public:
  X11GlobalHotKeys(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
    // The Num Lock bit is read once, when the object is built.
    numLockMask_ = findNumLockMask();
    qApp->installNativeEventFilter(this);
  }
  ~X11GlobalHotKeys() override {
    if (qApp) qApp->removeNativeEventFilter(this);
    unregisterAll();
  }

  void unregisterAll() override {
    for (const Grab& g : grabs_) ungrab(g);
    grabs_.clear();
    xcb_flush(connection_);
  }

  bool registerHotKey(std::uint32_t usage, unsigned modifiers, std::function<void()> onKeyDown) override {
    const int code = evdevCode(usage);
    // An X11 keycode is the evdev code plus 8 and must fit in a byte, so unknown keys (0) and
    // codes above 247 are refused. Fn has no X modifier bit.
    if (code <= 0 || code + 8 > 255 || (modifiers & kHotKeyFn)) return false;
    Grab grab;
    grab.keycode = static_cast<xcb_keycode_t>(code + 8);
    grab.mask = toMask(modifiers);
    grab.variants = lockVariants(modifiers & kHotKeyCapsLock);
    grab.onKeyDown = std::move(onKeyDown);
    std::vector<std::uint16_t> held;
    for (std::uint16_t extra : grab.variants) {
      // Events go to the root window even while one of our own windows has the focus.
      const auto cookie = xcb_grab_key_checked(connection_, 0, root_, grab.mask | extra, grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      // Each grab is checked synchronously, so a combination that another client already holds is
      // detected. The variants grabbed so far are released, and a failed registration holds
      // nothing.
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        for (std::uint16_t done : held) xcb_ungrab_key(connection_, grab.keycode, root_, grab.mask | done);
        xcb_flush(connection_);
        return false;
      }
      held.push_back(extra);
    }
    grabs_.push_back(std::move(grab));
    return true;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it handles them like real key
    // events.
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Key events from these grabs arrive with the root window as their event window.
    if (key->event != root_) return false;
    if (type == XCB_KEY_RELEASE) {
      bool ours = false;
      // Every grab of this keycode is reset, whatever modifiers the release carries.
      for (Grab& g : grabs_) {
        if (g.keycode != key->detail) continue;
        g.held = false;
        g.lastRelease = key->time;
        ours = true;
      }
      // Returning true consumes the event, so Qt does not process it further.
      return ours;
    }
    for (Grab& g : grabs_) {
      if (g.keycode != key->detail) continue;
      // A press with other modifiers down falls through to the next grab of the same keycode.
      if (cleanState(key->state, g) != g.mask) continue;
      // A held key repeats as more presses (detectable auto-repeat) or as release and press
      // pairs with one time stamp: only the first press counts.
      const bool repeat = g.held || (g.lastRelease != 0 && g.lastRelease == key->time);
      g.held = true;
      if (!repeat) {
        auto fn = g.onKeyDown;
        // The handler is queued rather than run inside the filter. It is copied, so unregisterAll
        // cannot destroy the function while it runs.
        QMetaObject::invokeMethod(
            qApp, [fn] { runGuarded(QStringLiteral("hotKey"), fn); }, Qt::QueuedConnection);
      }
      return true;
    }
    return false;
  }

 private:
  struct Grab {
    xcb_keycode_t keycode = 0;
    std::uint16_t mask = 0;
    std::vector<std::uint16_t> variants;
    std::function<void()> onKeyDown;
    bool held = false;
    xcb_timestamp_t lastRelease = 0;
  };

  static std::uint16_t toMask(unsigned m) {
    std::uint16_t mask = 0;
    if (m & kHotKeyControl) mask |= XCB_MOD_MASK_CONTROL;
    if (m & kHotKeyShift) mask |= XCB_MOD_MASK_SHIFT;
    if (m & kHotKeyAlt) mask |= XCB_MOD_MASK_1;
    if (m & kHotKeyMeta) mask |= XCB_MOD_MASK_4;
    if (m & kHotKeyCapsLock) mask |= XCB_MOD_MASK_LOCK;
    return mask;
  }

  // The lock modifiers a press may carry besides the binding's own.
  std::vector<std::uint16_t> lockVariants(bool capsIsModifier) const {
    // For example, when Caps is not a modifier and Num Lock sits on Mod2, the variants are 0,
    // Lock, Mod2 and Lock|Mod2, which makes four grabs per combination.
    std::vector<std::uint16_t> locks{0};
    if (!capsIsModifier) locks.push_back(XCB_MOD_MASK_LOCK);
    if (numLockMask_) {
      const auto n = locks.size();
      for (std::size_t i = 0; i < n; ++i) locks.push_back(locks[i] | numLockMask_);
    }
    return locks;
  }

  std::uint16_t cleanState(std::uint16_t state, const Grab& g) const {
    std::uint16_t ignored = numLockMask_;
    if (!(g.mask & XCB_MOD_MASK_LOCK)) ignored |= XCB_MOD_MASK_LOCK;
    // The low eight bits carry the modifiers, and the higher bits hold pointer button state.
    return state & 0xff & ~ignored;
  }

  // The modifier bit that Num Lock sets in this server's modifier map (usually Mod2).
  std::uint16_t findNumLockMask() const {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    // Falls back to Mod2 when the key symbol table cannot be loaded.
    if (!symbols) return XCB_MOD_MASK_2;
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, kNumLockSym);
    xcb_key_symbols_free(symbols);
    std::uint16_t mask = 0;
    auto* reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping_unchecked(connection_), nullptr);
    if (reply && numLock) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
      const int per = reply->keycodes_per_modifier;
      // The first modifier row that contains one of Num Lock's keycodes gives the bit. The keycode
      // list for the symbol ends with XCB_NO_SYMBOL.
      for (int mod = 0; mod < 8 && !mask; ++mod)
        for (int i = 0; i < per && !mask; ++i)
          for (const xcb_keycode_t* k = numLock; *k != XCB_NO_SYMBOL; ++k)
            if (codes[mod * per + i] == *k) mask = std::uint16_t(1u << mod);
    }
    // free accepts null, so both buffers are released whichever lookup failed.
    std::free(reply);
    std::free(numLock);
    return mask ? mask : std::uint16_t(XCB_MOD_MASK_2);
  }

  void ungrab(const Grab& g) {
    for (std::uint16_t extra : g.variants) xcb_ungrab_key(connection_, g.keycode, root_, g.mask | extra);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::uint16_t numLockMask_ = 0;
  std::vector<Grab> grabs_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> makeGlobalHotKeys() {
  // Only an X11 session provides this native interface. Elsewhere, or without an application
  // object, no object is made.
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return nullptr;
  return std::make_unique<X11GlobalHotKeys>(connection, screen->root);
}

}  // namespace velmora::platform
