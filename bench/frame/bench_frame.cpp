// Cold start of the application's window against a bare Qt window built the same way (same
// compiler, flags and Qt): the time from starting the process to the first painted frame of
// the main window, and the resident memory once the sample profile is applied (a bare window:
// a moment after its first frame). Each figure is the median of nine runs, the two programs
// taking turns. Usage: frame_bench [folder of Velmora]   (default: the build's)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The bare window: prints "painted" at its first frame and stays a while.
class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFE, 0xF7, 0xFF));
    if (painted_) return;
    painted_ = true;
    std::printf("painted\n");
    std::fflush(stdout);
  }

 private:
  bool painted_ = false;
};

int runBare(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.resize(1000, 700);
  window.show();
  QTimer::singleShot(3000, &app, &QCoreApplication::quit);
  return QApplication::exec();
}

long rssKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

struct Run {
  double paintMs = -1;
  long rss = -1;
};

// Starts `program` and waits for "painted" (the first frame), then for `readyWord` (when
// given) before reading the resident memory; `settleMs` later for a bare window.
Run measure(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            const QByteArray& readyWord, int settleMs) {
  Run run;
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  process.start(program, args);
  if (!process.waitForStarted(10000)) return run;
  QByteArray out;
  while (process.state() == QProcess::Running && clock.elapsed() < 60000) {
    process.waitForReadyRead(20);
    out += process.readAllStandardOutput();
    if (run.paintMs < 0 && out.contains("painted")) run.paintMs = double(clock.nsecsElapsed()) / 1e6;
    if (run.paintMs >= 0 && (readyWord.isEmpty() || out.contains(readyWord))) break;
  }
  if (run.paintMs >= 0) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs) process.waitForReadyRead(20);
    run.rss = rssKb(process.processId());
  }
  process.terminate();
  if (!process.waitForFinished(20000)) process.kill();
  process.waitForFinished(5000);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--bare") return runBare(argc, argv);
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  // Another build of the program may be named (a folder holding Velmora and its engine).
  const QString velmora =
      QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELMORA_BIN_DIR)).filePath("Velmora");
  const int runs = 9;
  QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
  if (!base.contains("QT_QPA_PLATFORM")) base.insert("QT_QPA_PLATFORM", "offscreen");
  // Nothing leaves the machine.
  base.insert("VELMORA_UPDATE_URL", "http://127.0.0.1:9");
  base.insert("VELMORA_IP_URL", "http://127.0.0.1:9/");

  std::vector<double> barePaint, appPaint, bareRss, appRss;
  for (int i = 0; i < runs; ++i) {
    const Run bare = measure(self, {"--bare"}, base, {}, 1500);
    QTemporaryDir home;
    QProcessEnvironment env = base;
    env.insert("VELMORA_DATA_DIR", home.path());
    env.insert("VELMORA_SAMPLE_PROFILE", QStringLiteral(VELMORA_SOURCE_DIR "/samples/sample-profile.yaml"));
    env.insert("VELMORA_SMOKE_SCREENSHOT", home.filePath("ready.png"));
    env.insert("VELMORA_REPORT_FIRST_PAINT", "1");
    const Run frame = measure(velmora, {}, env, "ready", 500);
    if (bare.paintMs < 0 || frame.paintMs < 0) {
      std::printf("run %d failed (bare %.1f ms, frame %.1f ms)\n", i, bare.paintMs, frame.paintMs);
      continue;
    }
    barePaint.push_back(bare.paintMs);
    appPaint.push_back(frame.paintMs);
    bareRss.push_back(double(bare.rss));
    appRss.push_back(double(frame.rss));
  }
  if (barePaint.empty()) return 1;
  const double bp = median(barePaint), ap = median(appPaint), br = median(bareRss), ar = median(appRss);
  std::printf(
      "cold start to first painted frame: bare window %.1f ms, Velmora %.1f ms, ratio %.2f (goal <= 2)\n", bp,
      ap, ap / bp);
  std::printf(
      "resident memory after start: bare window %.1f MiB, Velmora with the sample profile %.1f MiB, "
      "ratio %.2f (goal <= 2)\n",
      br / 1024, ar / 1024, ar / br);
  std::printf("(median of %zu runs, platform %s)\n", barePaint.size(),
              qPrintable(base.value("QT_QPA_PLATFORM")));
  return 0;
}
