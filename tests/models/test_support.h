#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <string>

#include "models/json_value.h"
#include "models/record_simd.h"

inline std::string readFixture(const char* name) {
  QFile f(QString::fromUtf8(MODEL_TEST_DATA) + "/" + QString::fromUtf8(name));
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline ojson parseJson(const std::string& text) {
  return ojson::parse(text);
}

inline QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// JSON values compared through their compact text (QCOMPARE cannot print them).
inline QString js(const ojson& j) {
  return q(safeDump(j));
}

// Keys of a JSON object in order.
inline QStringList keysOf(const ojson& j) {
  QStringList out;
  for (auto it = j.begin(); it != j.end(); ++it) out << q(it.key());
  return out;
}

int runRecordsTests(int argc, char** argv);
int runConfigTests(int argc, char** argv);
int runEngineTests(int argc, char** argv);
int runStateTests(int argc, char** argv);

// Reads a text with both record readers, which must agree: the same record, or the same error
// with its JSON path. The fast reader must also take, on its own, every text the other takes.
template <class T>
T readBoth(std::string_view text) {
  std::optional<T> ordered, fast;
  std::string orderedError, fastError;
  try {
    ordered = fromJsonText<T>(text);
  } catch (const ReadError& e) {
    orderedError = e.what();
  }
  try {
    fast = fromJsonTextFast<T>(text);
  } catch (const ReadError& e) {
    fastError = e.what();
  }
  const bool alone = rec::simd::tryRead<T>(text).has_value();
  if (!(ordered == fast) || orderedError != fastError || alone != ordered.has_value()) {
    const std::string what = "the readers disagree on " + std::string(text) + ": '" + orderedError + "' / '" +
                             fastError + "', fast reader alone: " + (alone ? "took it" : "refused it");
    QTest::qFail(what.c_str(), __FILE__, __LINE__);
  }
  if (!ordered) throw ReadError(orderedError);
  return std::move(*ordered);
}
