// The batch solver and the estimated temperatures answer exactly as the step-by-step code
// (plain::…, TemperatureCache::Evaluation::plain) does, over many requests: every colour of
// the solver, every hue circle, every complement and analogous set.

#include <QTest>
#include <cmath>
#include <cstdint>
#include <vector>

#include "theme/hct.h"
#include "theme/hct_batch.h"
#include "theme/temperature.h"

using namespace velmora::theme;

namespace {

QString hex(Argb v) {
  return QStringLiteral("#%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// A small deterministic generator (splitmix64), so every run checks the same requests.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform(double low, double high) { return low + (high - low) * double(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t m_state;
};

// Requests of one kind: hue, chroma and tone drawn from the given ranges, some rounded to
// whole numbers as schemes ask for them.
struct Region {
  double hueLow, hueHigh, chromaLow, chromaHigh, toneLow, toneHigh;
};

std::vector<HctRequest> requestsIn(const Region& r, int count, std::uint64_t seed) {
  Numbers numbers(seed);
  std::vector<HctRequest> out;
  for (int i = 0; i < count; ++i) {
    HctRequest q{numbers.uniform(r.hueLow, r.hueHigh), numbers.uniform(r.chromaLow, r.chromaHigh),
                 numbers.uniform(r.toneLow, r.toneHigh)};
    if (i % 3 == 0) q.tone = std::round(q.tone);
    if (i % 5 == 0) q.hue = std::round(q.hue);
    out.push_back(q);
  }
  return out;
}

// Seeds all over the colour space, with greys and near-greys (flat temperatures) among them.
std::vector<Argb> seeds(int count, std::uint64_t seed) {
  Numbers numbers(seed);
  std::vector<Argb> out;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t n = numbers.next();
    if (i % 8 == 0) {
      const int v = int(n & 0xff);
      const int dg = int((n >> 8) % 5) - 2, db = int((n >> 16) % 5) - 2;
      out.push_back(color::fromRgb(v, std::clamp(v + dg, 0, 255), std::clamp(v + db, 0, 255)));
    } else {
      out.push_back(0xff000000u | Argb(n & 0xffffff));
    }
  }
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(Region)

class ThemeBatchTest : public QObject {
  Q_OBJECT

 private slots:
  void solverMatchesPlain_data() {
    QTest::addColumn<Region>("region");
    QTest::addColumn<int>("batch");
    // Everywhere, including out-of-range hues and the trivial tones and chromas.
    QTest::newRow("anywhere, one at a time") << Region{-400, 800, -1, 200, -2, 102} << 1;
    QTest::newRow("anywhere, in batches") << Region{-400, 800, -1, 200, -2, 102} << 37;
    QTest::newRow("inside the gamut") << Region{0, 360, 0, 12, 5, 95} << 64;
    QTest::newRow("far beyond the gamut") << Region{0, 360, 120, 400, 1, 99} << 64;
    QTest::newRow("near black") << Region{0, 360, 0, 80, 0, 3} << 65;
    QTest::newRow("near white") << Region{0, 360, 0, 80, 97, 100} << 200;
    QTest::newRow("tiny chroma") << Region{0, 360, 0, 0.001, 0, 100} << 64;
  }

  void solverMatchesPlain() {
    QFETCH(Region, region);
    QFETCH(int, batch);
    const auto requests =
        requestsIn(region, 20000, std::uint64_t(batch) * 7919u + std::uint64_t(region.chromaHigh));
    std::vector<Argb> solved(requests.size());
    for (std::size_t first = 0; first < requests.size(); first += std::size_t(batch)) {
      const std::size_t n = std::min(std::size_t(batch), requests.size() - first);
      if (n == 1)
        solved[first] = solveHct(requests[first].hue, requests[first].chroma, requests[first].tone);
      else
        solveHct(requests.data() + first, solved.data() + first, n);
    }
    QStringList wrong;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const HctRequest& q = requests[i];
      const Argb want = plain::solveHct(q.hue, q.chroma, q.tone);
      if (solved[i] != want && wrong.size() < 10)
        wrong << QStringLiteral("h%1 c%2 t%3: %4≠%5")
                     .arg(q.hue, 0, 'g', 17)
                     .arg(q.chroma, 0, 'g', 17)
                     .arg(q.tone, 0, 'g', 17)
                     .arg(hex(solved[i]), hex(want));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  void hueCircleMatchesPlain() {
    Numbers numbers(20240601);
    QStringList wrong;
    for (int i = 0; i < 1500; ++i) {
      const double chroma = i % 10 == 0 ? numbers.uniform(0, 4) : numbers.uniform(0, 160);
      const double tone = i % 7 == 0 ? std::round(numbers.uniform(0, 100)) : numbers.uniform(-1, 101);
      const auto fast = solveHueCircle(chroma, tone);
      const auto plain = plain::solveHueCircle(chroma, tone);
      for (std::size_t hue = 0; hue < fast.size(); ++hue)
        if (fast[hue] != plain[hue] && wrong.size() < 10)
          wrong << QStringLiteral("c%1 t%2 hue %3: %4≠%5")
                       .arg(chroma, 0, 'g', 17)
                       .arg(tone, 0, 'g', 17)
                       .arg(hue)
                       .arg(hex(fast[hue]), hex(plain[hue]));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  void temperaturesMatchPlain() {
    QStringList wrong;
    for (const Argb seed : seeds(1500, 4242)) {
      const Hct input = Hct::fromArgb(seed);
      const TemperatureCache fast(input);
      const TemperatureCache plain(input, TemperatureCache::Evaluation::plain);
      bool same = fast.complement() == plain.complement();
      for (const auto& [count, divisions] : {std::pair{3, 6}, std::pair{5, 12}, std::pair{4, 9}}) {
        const auto a = fast.analogous(count, divisions);
        const auto b = plain.analogous(count, divisions);
        same = same && a == b;
      }
      if (!same && wrong.size() < 10) wrong << hex(seed);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
  }

  // The estimates stay within the error the certain choices are measured against; colour
  // temperature depends on the colour alone, so a sweep through the sRGB cube covers it.
  void temperatureEstimatesWithinTheirError() {
    std::vector<Argb> colours;
    for (std::uint32_t v = 0; v < (1u << 24); v += 7) colours.push_back(0xff000000u | v);
    colours.push_back(0xffffffffu);
    std::vector<double> estimates(colours.size());
    batch::temperatures(colours.data(), colours.size(), estimates.data(), batch::solverConstants());
    double worst = 0;
    Argb worstColour = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const double error = std::abs(estimates[i] - TemperatureCache::rawTemperature(colours[i]));
      if (error > worst) {
        worst = error;
        worstColour = colours[i];
      }
    }
    // Far inside the bound, so that the bound holds with room on any instruction set.
    QVERIFY2(worst < batch::kTemperatureError / 20,
             qPrintable(QStringLiteral("%1 at %2").arg(worst).arg(hex(worstColour))));
  }
};

QTEST_GUILESS_MAIN(ThemeBatchTest)
#include "tst_theme_batch.moc"
