// The key-value store: its file is the compact JSON object QJsonDocument writes; changes are
// written in the order made, also when one is made while an earlier value is still being
// made; reads give the newest value; a write that fails leaves the file and memory as they
// were; the store's end waits for everything queued.
#include "common/key_value_store.h"

#include "../support/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// What the file holds, read back as QJsonDocument reads it.
std::map<QString, QString> fileValues(const QString& path) {
  std::map<QString, QString> out;
  const QJsonObject object = QJsonDocument::fromJson(readAll(path)).object();
  for (auto it = object.begin(); it != object.end(); ++it) out[it.key()] = it.value().toString();
  return out;
}

}  // namespace

class KeyValueStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("data/store.json"));
    QFile::remove(path_);
  }

  void fileIsCompactJsonOfTexts_data();
  void fileIsCompactJsonOfTexts();
  void changeWhileAValueIsMade_data();
  void changeWhileAValueIsMade();
  void textsComeBackExactly_data();
  void textsComeBackExactly();
  void failedWriteKeepsFileAndMemory();
  void endWritesEverythingQueued();

 private:
  QTemporaryDir dir_;
  QString path_;
};

void KeyValueStoreTest::fileIsCompactJsonOfTexts_data() {
  QTest::addColumn<QStringList>("pairs");  // key, value, key, value, ...
  QTest::newRow("plain") << QStringList{"config", R"({"a":1})", "clash_config", "{}"};
  QTest::newRow("quotes and backslashes") << QStringList{"config", R"({"p":"C:\\x \"q\""})"};
  QTest::newRow("control characters")
      << QStringList{"config", QString::fromUtf8("a\x01\b\f\n\r\t\x1f\x7f z")};
  QTest::newRow("flags, CJK, Cyrillic")
      << QStringList{"config", QString::fromUtf8("🇯🇵 東京 Premium 12 · Подписка 🇷🇺 7 · 机场 ✈ 3 · é")};
  QTest::newRow("lone surrogates") << QStringList{"config", QString(QChar(0xd83c)) + "x" + QChar(0xdf0d)};
  QTest::newRow("keys in order") << QStringList{"zeta", "1", "Zeta", "2", "ключ",   "3",
                                                "é",    "4", "",     "5", "config", "6"};
  QTest::newRow("empty value") << QStringList{"config", ""};
}

void KeyValueStoreTest::fileIsCompactJsonOfTexts() {
  QFETCH(QStringList, pairs);
  QJsonObject expected;
  {
    auto opened = KeyValueStore::open(path_);
    QVERIFY(opened.store);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      QVERIFY(opened.store->setString(pairs[i], pairs[i + 1]));
      expected.insert(pairs[i], pairs[i + 1]);
    }
  }
  QCOMPARE(readAll(path_), QJsonDocument(expected).toJson(QJsonDocument::Compact));
  auto reopened = KeyValueStore::open(path_);
  QVERIFY2(reopened.store, qPrintable(reopened.error));
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
    QVERIFY(reopened.store->getString(pairs[i]) == expected.value(pairs[i]).toString());
}

void KeyValueStoreTest::textsComeBackExactly_data() {
  const QChar bom(0xfeff);
  QTest::addColumn<QStringList>("pairs");  // key, value, key, value, ...
  QTest::newRow("value opening with U+FEFF") << QStringList{"k", bom + QStringLiteral("abc")};
  QTest::newRow("value of U+FEFF alone") << QStringList{"k", QString(bom)};
  QTest::newRow("U+FEFF inside and last") << QStringList{"k", "a" + QString(bom) + "b" + bom};
  QTest::newRow("key opening with U+FEFF beside the plain key")
      << QStringList{bom + QStringLiteral("k"), "marked", "k", "plain"};
  QTest::newRow("U+FFFE and U+FFFF") << QStringList{"k", QString(QChar(0xfffe)) + QChar(0xffff)};
  QTest::newRow("escaped-looking text") << QStringList{"k", QStringLiteral("\\ufeff \\u0000")};
}

// What is stored comes back exactly, after a reopen and after a later write of the reopened
// store (where two keys that read back alike would lose one value).
void KeyValueStoreTest::textsComeBackExactly() {
  QFETCH(QStringList, pairs);
  {
    auto opened = KeyValueStore::open(path_);
    QVERIFY(opened.store);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
      QVERIFY(opened.store->setString(pairs[i], pairs[i + 1]));
  }
  for (int round = 0; round < 2; ++round) {
    auto reopened = KeyValueStore::open(path_);
    QVERIFY2(reopened.store, qPrintable(reopened.error));
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      const std::optional<QString> value = reopened.store->getString(pairs[i]);
      QVERIFY2(value == pairs[i + 1], qPrintable(QStringLiteral("round %1, key %2").arg(round).arg(i / 2)));
    }
    QVERIFY(reopened.store->setString(QStringLiteral("later"), QStringLiteral("x")));
  }
}

void KeyValueStoreTest::changeWhileAValueIsMade_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QStringList>("after");  // keys in memory and in the file afterwards
  QTest::newRow("set another key") << "set" << QStringList{"config", "old", "other"};
  QTest::newRow("remove that key") << "remove" << QStringList{"old"};
  QTest::newRow("clear") << "clear" << QStringList{};
  QTest::newRow("read that key") << "read" << QStringList{"config", "old"};
}

// A value is queued whose text is still being made on the writer thread when a synchronous
// change follows (the text is held until that change is queued): the later change is never
// overwritten by it, and keeps what it did not touch.
void KeyValueStoreTest::changeWhileAValueIsMade() {
  QFETCH(QString, change);
  QFETCH(QStringList, after);
  const QString config = QStringLiteral("config");
  const QString document = QString(300000, QLatin1Char('d')) + QStringLiteral("Подписка 🇷🇺");
  auto opened = KeyValueStore::open(path_);
  QVERIFY(opened.store);
  KeyValueStore& store = *opened.store;
  QVERIFY(store.setString(QStringLiteral("old"), QStringLiteral("1")));

  std::binary_semaphore making{0};
  std::counting_semaphore<2> proceed{0};
  std::atomic<bool> returned{false};
  QFuture<bool> queued = store.setStringLater(config, [&] {
    making.release();
    proceed.acquire();
    return document;
  });
  making.acquire();
  // Lets the text be made once the change below is queued behind it (or has returned
  // without queuing anything, which the checks below then catch).
  std::thread releaser([&] {
    const auto waiting = [&] {
      if (change == QLatin1String("set")) return !store.getString(QStringLiteral("other"));
      if (change == QLatin1String("remove")) return store.getString(config).has_value();
      if (change == QLatin1String("clear")) return store.getString(QStringLiteral("old")).has_value();
      return false;
    };
    while (!returned && waiting()) std::this_thread::yield();
    proceed.release();
  });
  bool done = false;
  if (change == QLatin1String("set")) done = store.setString(QStringLiteral("other"), QStringLiteral("x"));
  if (change == QLatin1String("remove")) done = store.remove(config);
  if (change == QLatin1String("clear")) done = store.clear();
  if (change == QLatin1String("read")) done = store.getString(config) == document;
  returned = true;
  proceed.release();
  releaser.join();
  QVERIFY(done);
  QVERIFY(queued.result());

  std::map<QString, QString> expected;
  for (const QString& key : after)
    expected[key] = key == config ? document : key == QLatin1String("old") ? "1" : "x";
  std::map<QString, QString> memory;
  for (const QString& key : {config, QStringLiteral("old"), QStringLiteral("other")})
    if (auto value = store.getString(key)) memory[key] = *value;
  QVERIFY(memory == expected);
  QVERIFY(fileValues(path_) == expected);
}

void KeyValueStoreTest::failedWriteKeepsFileAndMemory() {
  auto opened = KeyValueStore::open(path_);
  QVERIFY(opened.store);
  KeyValueStore& store = *opened.store;
  QVERIFY(store.setString(QStringLiteral("config"), QStringLiteral("{\"old\":true}")));
  const QByteArray before = readAll(path_);
  {
    FileSizeLimit limit(64 * 1024);
    QVERIFY(limit.ok());
    const QString big(200000, QLatin1Char('n'));
    QFuture<bool> later = store.setStringLater(QStringLiteral("config"), [big] { return big; });
    QVERIFY(!store.setString(QStringLiteral("other"), big));
    QVERIFY(!later.result());
    QCOMPARE(readAll(path_), before);
    QVERIFY(store.getString(QStringLiteral("config")) == QStringLiteral("{\"old\":true}"));
    QVERIFY(!store.contains(QStringLiteral("other")));

    // A text that could not be made is dropped the same way.
    QFuture<bool> throwing = store.setStringLater(
        QStringLiteral("config"), []() -> QString { throw std::runtime_error("no document"); });
    QVERIFY(!throwing.result());
    QVERIFY(store.getString(QStringLiteral("config")) == QStringLiteral("{\"old\":true}"));

    // What follows a failed write is written without it.
    QFuture<bool> failing = store.setStringLater(QStringLiteral("config"), [big] { return big; });
    QVERIFY(store.setString(QStringLiteral("small"), QStringLiteral("s")));
    QVERIFY(!failing.result());
  }
  const std::map<QString, QString> expected{{"config", "{\"old\":true}"}, {"small", "s"}};
  QVERIFY(fileValues(path_) == expected);
  QVERIFY(store.getString(QStringLiteral("config")) == QStringLiteral("{\"old\":true}"));
  QVERIFY(store.getString(QStringLiteral("small")) == QStringLiteral("s"));
}

void KeyValueStoreTest::endWritesEverythingQueued() {
  std::vector<QFuture<bool>> futures;
  {
    auto opened = KeyValueStore::open(path_);
    QVERIFY(opened.store);
    for (int i = 0; i < 5; ++i) {
      const QString key = QStringLiteral("k") + QString::number(i);
      futures.push_back(opened.store->setStringLater(key, [i] { return QString(100000, QChar('a' + i)); }));
    }
    // The newest value of a key is the last one queued.
    futures.push_back(
        opened.store->setStringLater(QStringLiteral("k0"), [] { return QStringLiteral("last"); }));
  }
  for (const auto& f : futures) QVERIFY(f.isFinished() && f.result());
  const auto values = fileValues(path_);
  QCOMPARE(values.size(), std::size_t(5));
  QCOMPARE(values.at(QStringLiteral("k0")), QStringLiteral("last"));
  for (int i = 1; i < 5; ++i)
    QCOMPARE(values.at(QStringLiteral("k") + QString::number(i)), QString(100000, QChar('a' + i)));
}

QTEST_GUILESS_MAIN(KeyValueStoreTest)
#include "tst_common_key_value_store.moc"
