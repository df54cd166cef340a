#pragma once

// The physical keys a hot key can use, one row each:
//   X(usage, evdev, vk, qtKey, label)
// usage: USB HID usage with the usage page in the high 16 bits (keyboard page 7; Fn is the
//        page-0 code 0x12, as stored documents write it);
// evdev: Linux input code (X11 keycode = evdev + 8), 0 where X11 cannot grab the key;
// vk:    Windows virtual key (US layout for the punctuation keys), 0 where there is none;
// qtKey: the Qt::Key name without its "Key_" prefix (unknown where Qt has none);
// label: the text a binding shows, nullptr for keys that read "Unknown".
// Rows with a label come first (83 of them); the others are keys that can still be grabbed.
// The header includes nothing so that the Qt-free Windows layer can expand it too.

// clang-format off
#define VM_KEYBOARD_KEYS(X) \
  X(0x00070004, 30, 0x41, A, "A") X(0x00070005, 48, 0x42, B, "B") X(0x00070006, 46, 0x43, C, "C") \
  X(0x00070007, 32, 0x44, D, "D") X(0x00070008, 18, 0x45, E, "E") X(0x00070009, 33, 0x46, F, "F") \
  X(0x0007000A, 34, 0x47, G, "G") X(0x0007000B, 35, 0x48, H, "H") X(0x0007000C, 23, 0x49, I, "I") \
  X(0x0007000D, 36, 0x4A, J, "J") X(0x0007000E, 37, 0x4B, K, "K") X(0x0007000F, 38, 0x4C, L, "L") \
  X(0x00070010, 50, 0x4D, M, "M") X(0x00070011, 49, 0x4E, N, "N") X(0x00070012, 24, 0x4F, O, "O") \
  X(0x00070013, 25, 0x50, P, "P") X(0x00070014, 16, 0x51, Q, "Q") X(0x00070015, 19, 0x52, R, "R") \
  X(0x00070016, 31, 0x53, S, "S") X(0x00070017, 20, 0x54, T, "T") X(0x00070018, 22, 0x55, U, "U") \
  X(0x00070019, 47, 0x56, V, "V") X(0x0007001A, 17, 0x57, W, "W") X(0x0007001B, 45, 0x58, X, "X") \
  X(0x0007001C, 21, 0x59, Y, "Y") X(0x0007001D, 44, 0x5A, Z, "Z") \
  X(0x0007001E, 2, 0x31, 1, "1") X(0x0007001F, 3, 0x32, 2, "2") X(0x00070020, 4, 0x33, 3, "3") \
  X(0x00070021, 5, 0x34, 4, "4") X(0x00070022, 6, 0x35, 5, "5") X(0x00070023, 7, 0x36, 6, "6") \
  X(0x00070024, 8, 0x37, 7, "7") X(0x00070025, 9, 0x38, 8, "8") X(0x00070026, 10, 0x39, 9, "9") \
  X(0x00070027, 11, 0x30, 0, "0") \
  X(0x0007003A, 59, 0x70, F1, "F1") X(0x0007003B, 60, 0x71, F2, "F2") X(0x0007003C, 61, 0x72, F3, "F3") \
  X(0x0007003D, 62, 0x73, F4, "F4") X(0x0007003E, 63, 0x74, F5, "F5") X(0x0007003F, 64, 0x75, F6, "F6") \
  X(0x00070040, 65, 0x76, F7, "F7") X(0x00070041, 66, 0x77, F8, "F8") X(0x00070042, 67, 0x78, F9, "F9") \
  X(0x00070043, 68, 0x79, F10, "F10") X(0x00070044, 87, 0x7A, F11, "F11") X(0x00070045, 88, 0x7B, F12, "F12") \
  X(0x00070028, 28, 0x0D, Return, "ENTER") X(0x00070029, 1, 0x1B, Escape, "ESCAPE") \
  X(0x0007002A, 14, 0x08, Backspace, "BACKSPACE") X(0x0007002B, 15, 0x09, Tab, "TAB") \
  X(0x0007002C, 57, 0x20, Space, "SPACE") \
  X(0x0007002D, 12, 0xBD, Minus, "-") X(0x0007002E, 13, 0xBB, Equal, "=") \
  X(0x0007002F, 26, 0xDB, BracketLeft, "[") X(0x00070030, 27, 0xDD, BracketRight, "]") \
  X(0x00070031, 43, 0xDC, Backslash, "\\") X(0x00070033, 39, 0xBA, Semicolon, ";") \
  X(0x00070034, 40, 0xDE, Apostrophe, "\"") X(0x00070035, 41, 0xC0, QuoteLeft, "`") \
  X(0x00070036, 51, 0xBC, Comma, ",") X(0x00070037, 52, 0xBE, Period, ".") X(0x00070038, 53, 0xBF, Slash, "/") \
  X(0x00070039, 58, 0x14, CapsLock, "CAPSLOCK") X(0x0007004A, 102, 0x24, Home, "HOME") \
  X(0x0007004B, 104, 0x21, PageUp, "PAGEUP") X(0x0007004C, 111, 0x2E, Delete, "DELETE") \
  X(0x0007004D, 107, 0x23, End, "END") X(0x0007004E, 109, 0x22, PageDown, "PAGEDOWN") \
  X(0x0007004F, 106, 0x27, Right, "→") X(0x00070050, 105, 0x25, Left, "←") \
  X(0x00070051, 108, 0x28, Down, "↓") X(0x00070052, 103, 0x26, Up, "↑") \
  X(0x000700E0, 29, 0xA2, Control, "CTRL") X(0x000700E4, 97, 0xA3, Control, "CTRL") \
  X(0x000700E1, 42, 0xA0, Shift, "SHIFT") X(0x000700E5, 54, 0xA1, Shift, "SHIFT") \
  X(0x000700E2, 56, 0xA4, Alt, "ALT") X(0x000700E6, 100, 0xA5, Alt, "ALT") \
  X(0x000700E3, 125, 0x5B, Meta, "WIN") X(0x000700E7, 126, 0x5C, Meta, "WIN") \
  X(0x00000012, 0, 0x00, unknown, "FN") \
  X(0x00070046, 99, 0x2C, Print, nullptr) X(0x00070047, 70, 0x91, ScrollLock, nullptr) \
  X(0x00070048, 119, 0x13, Pause, nullptr) X(0x00070049, 110, 0x2D, Insert, nullptr) \
  X(0x00070053, 69, 0x90, NumLock, nullptr) X(0x00070065, 127, 0x5D, Menu, nullptr) \
  X(0x00070064, 86, 0xE2, unknown, nullptr) \
  X(0x00070054, 98, 0x6F, unknown, nullptr) X(0x00070055, 55, 0x6A, unknown, nullptr) \
  X(0x00070056, 74, 0x6D, unknown, nullptr) X(0x00070057, 78, 0x6B, unknown, nullptr) \
  X(0x00070058, 96, 0x00, Enter, nullptr) \
  X(0x00070059, 79, 0x61, unknown, nullptr) X(0x0007005A, 80, 0x62, unknown, nullptr) \
  X(0x0007005B, 81, 0x63, unknown, nullptr) X(0x0007005C, 75, 0x64, unknown, nullptr) \
  X(0x0007005D, 76, 0x65, unknown, nullptr) X(0x0007005E, 77, 0x66, unknown, nullptr) \
  X(0x0007005F, 71, 0x67, unknown, nullptr) X(0x00070060, 72, 0x68, unknown, nullptr) \
  X(0x00070061, 73, 0x69, unknown, nullptr) X(0x00070062, 82, 0x60, unknown, nullptr) \
  X(0x00070063, 83, 0x6E, unknown, nullptr) \
  X(0x00070068, 183, 0x7C, F13, nullptr) X(0x00070069, 184, 0x7D, F14, nullptr) \
  X(0x0007006A, 185, 0x7E, F15, nullptr) X(0x0007006B, 186, 0x7F, F16, nullptr) \
  X(0x0007006C, 187, 0x80, F17, nullptr) X(0x0007006D, 188, 0x81, F18, nullptr) \
  X(0x0007006E, 189, 0x82, F19, nullptr) X(0x0007006F, 190, 0x83, F20, nullptr) \
  X(0x00070070, 191, 0x84, F21, nullptr) X(0x00070071, 192, 0x85, F22, nullptr) \
  X(0x00070072, 193, 0x86, F23, nullptr) X(0x00070073, 194, 0x87, F24, nullptr)
// clang-format on
