/*
 * Helpers shared by the start-up tests: paths built from the source and binary folders named in
 * environment variables, whole-file reads and writes, and a Preferences opened on a data folder's
 * store with an in-memory credential store. storeConfig saves through its own Preferences, so a
 * later openPreferences on the same folder reads back what it saved.
 */
#pragma once

// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../core/core_test_support.h"
#include "common/credential_store.h"
#include "common/key_value_store.h"
#include "common/path.h"
#include "common/preferences.h"

namespace starttest {

using coretest::await;
using coretest::ojson;

inline QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}
inline QString binaryPath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_BINARY_DIR") + "/" + rel;
}

// Creates the parent folders first; returns false when the file cannot be opened or when fewer
// bytes are written than were given.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(bytes) == bytes.size();
}

// A missing or unopenable file reads as an empty array, the same as an empty file.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::unique_ptr<Preferences> openPreferences(const QString& home) {
  return std::make_unique<Preferences>(QDir(home).filePath(kSharedPreferencesFileName),
                                       std::make_shared<MemoryCredentialStore>());
}

// Stores `config` as the data folder's document.
inline void storeConfig(const QString& home, const Config& config) {
  auto prefs = openPreferences(home);
  QVERIFY(await(prefs->saveConfig(config)));
}

// Keeps the label-based Profile::normal fields but replaces its id, so tests can match files named
// after the id.
inline Profile profileWithId(const std::string& id, const std::string& label) {
  Profile p = Profile::normal(label);
  p.id = id;
  return p;
}

}  // namespace starttest
