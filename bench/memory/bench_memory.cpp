// Resident memory of the idle application, measured against a bare Qt window (same build
// flags, same platform plug-in) in the same run:
//   - with the sample profile;
//   - with a generated profile of 5,000 proxies and 100,000 rules.
// Each program runs with a fresh data folder until its resident size has settled; each figure is
// the median of three runs, the three programs taking turns.
// Usage: bench_memory [folder of Velmora]   (default: ../bin beside this program)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// VmRSS of a process in kB, or -1.
qint64 residentKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Starts the program, waits at least `settleMs` and then until its resident size stays within 1 %
// over two seconds; gives that size in MB (or -1).
double settledMb(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 int settleMs) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(5000)) {
    std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
    return -1;
  }
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> samples;
  qint64 settled = -1;
  while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
    QThread::msleep(250);
    samples.push_back(residentKb(process.processId()));
    if (clock.elapsed() < settleMs || samples.size() < 9) continue;
    const auto window = std::vector<qint64>(samples.end() - 9, samples.end());
    const auto [lo, hi] = std::minmax_element(window.begin(), window.end());
    if (*lo > 0 && double(*hi - *lo) <= 0.01 * double(*hi)) {
      settled = samples.back();
      break;
    }
  }
  if (process.state() != QProcess::Running) std::fprintf(stderr, "%s ended early\n", qPrintable(program));
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(3000);
  }
  return settled < 0 ? -1 : double(settled) / 1024.0;
}

void writeLargeProfile(const QString& path, int proxies, int rules) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  QByteArray out = "mixed-port: 17890\nmode: rule\nproxies:\n";
  for (int i = 0; i < proxies; ++i)
    out += "  - {name: \"proxy-" + QByteArray::number(i) +
           "\", type: http, server: 127.0.0.1, port: " + QByteArray::number(20000 + i % 20000) + "}\n";
  out += "proxy-groups:\n";
  for (int g = 0; g < 10; ++g) {
    out += "  - name: \"Group " + QByteArray::number(g) + "\"\n    type: select\n    proxies:\n";
    for (int i = g * 500; i < g * 500 + 500 && i < proxies; ++i)
      out += "      - \"proxy-" + QByteArray::number(i) + "\"\n";
  }
  out += "rules:\n";
  for (int i = 0; i < rules; ++i)
    out += "  - DOMAIN-SUFFIX,site-" + QByteArray::number(i) + ".example,Group " +
           QByteArray::number(i % 10) + "\n";
  out += "  - MATCH,DIRECT\n";
  file.write(out);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QDir here(QCoreApplication::applicationDirPath());
  const QString velmora =
      QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : here.filePath("../bin")).filePath("Velmora");
  const QString bare = here.filePath("../bench-helpers/bench_bare_window");
  QTemporaryDir dir;
  const QString large = dir.filePath("large-profile.yaml");
  writeLargeProfile(large, 5000, 100000);

  QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
  if (!base.contains("QT_QPA_PLATFORM")) base.insert("QT_QPA_PLATFORM", "offscreen");
  // The update check and the public-address lookup go to a closed loopback port: nothing leaves
  // the machine (and no TLS library is loaded for them).
  base.insert("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
  base.insert("VELMORA_IP_URL", "http://127.0.0.1:9/");
  auto withProfile = [&](const QString& profile, const QString& data) {
    QProcessEnvironment env = base;
    env.insert("VELMORA_DATA_DIR", data);
    env.insert("VELMORA_SAMPLE_PROFILE", profile);
    return env;
  };

  std::vector<double> bares, samples, larges;
  for (int run = 0; run < 3; ++run) {
    const QString suffix = QString::number(run);
    bares.push_back(settledMb(bare, {}, base, 3000));
    samples.push_back(settledMb(velmora, {},
                                withProfile(QStringLiteral(VELMORA_SOURCE_DIR "/samples/sample-profile.yaml"),
                                            dir.filePath("data-sample" + suffix)),
                                8000));
    larges.push_back(settledMb(velmora, {}, withProfile(large, dir.filePath("data-large" + suffix)), 15000));
  }
  // A failed run (-1) sorts first and is only the median when most runs failed.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double bareMb = median(bares), sampleMb = median(samples), largeMb = median(larges);
  std::printf("resident memory, idle, platform %s: bare Qt window %.1f MB\n",
              qPrintable(base.value("QT_QPA_PLATFORM")), bareMb);
  std::printf("  Velmora with the sample profile: %.1f MB = %.2f x the bare window\n", sampleMb,
              sampleMb / bareMb);
  std::printf("  Velmora with 5,000 proxies and 100,000 rules: %.1f MB = %.2f x the bare window\n", largeMb,
              largeMb / bareMb);
  std::printf("(median of %zu runs each)\n", bares.size());
  return bareMb > 0 && sampleMb > 0 && largeMb > 0 ? 0 : 1;
}
