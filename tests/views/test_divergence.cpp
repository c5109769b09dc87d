// SPDX-License-Identifier: GPL-3.0-or-later
// The twin's divergence as the graph window reads it: the points since the
// twin's last start, bounded, the oldest falling off; a new start, a hidden
// twin or clear() empty it; a stopped twin adds nothing but says so; and
// from a real stepper its newest point is the twin's own distance and
// exponent.
#include "models/dp_model.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"
#include "views/divergence.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using Kind = page::Sample::Kind;
using views::Divergence;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

page::Sample twin_sample(Kind kind, double t, std::uint64_t run, double distance, double lambda,
                         bool running = true) {
    page::Sample s;
    s.kind = kind;
    s.t = t;
    s.twin_run = run;
    s.twin_running = running;
    s.twin_distance = distance;
    s.lyapunov = lambda;
    return s;
}

std::vector<double> times(const Divergence& d) {
    std::vector<double> out;
    for (std::size_t i = 0; i < d.size(); ++i) out.push_back(d.point(i).t);
    return out;
}

}  // namespace

class TestDivergence : public QObject {
    Q_OBJECT

private slots:
    // Points since the twin's start, in order; log10 of the distance (NaN
    // for one that is 0 or not finite); a Strobe passed over; a new start
    // empties the ring and begins it with its own point; no twin empties it.
    void kept_since_the_twins_last_start() {
        Divergence d;
        QVERIFY(d.empty());
        d.take(twin_sample(Kind::Restart, 0.0, 1, 1e-8, kNaN));
        d.take(twin_sample(Kind::Step, 0.01, 1, 2e-8, 0.7));
        d.take(twin_sample(Kind::Strobe, 0.015, 0, kNaN, kNaN));
        d.take(twin_sample(Kind::Step, 0.02, 1, 0.0, 0.6));
        d.take(twin_sample(Kind::Step, 0.03, 1, 1e3, 0.5));
        QCOMPARE(times(d), (std::vector<double>{0.0, 0.01, 0.02, 0.03}));
        QCOMPARE(d.point(0).log10_distance, -8.0);
        QVERIFY(std::isnan(d.point(0).lambda));
        QCOMPARE(d.point(1).log10_distance, std::log10(2e-8));
        QCOMPARE(d.point(1).lambda, 0.7);
        QVERIFY(std::isnan(d.point(2).log10_distance));
        QCOMPARE(d.point(3).log10_distance, 3.0);
        QCOMPARE(d.lambda(), 0.5);
        QCOMPARE(d.twin_run(), std::uint64_t{1});
        QVERIFY(d.running());

        const std::uint64_t run = d.run();
        d.take(twin_sample(Kind::Break, 0.03, 2, 1e-6, kNaN));
        QCOMPARE(times(d), (std::vector<double>{0.03}));
        QVERIFY(d.run() != run);
        QVERIFY(std::isnan(d.lambda()));
        d.take(twin_sample(Kind::Step, 0.04, 0, kNaN, kNaN));  // the twin was hidden
        QVERIFY(d.empty());
        QCOMPARE(d.twin_run(), std::uint64_t{0});
        QVERIFY(!d.running());
    }

    // A stopped twin's samples add no point; the first of them moves
    // changes() and running() says it stopped; a start after it runs again.
    void a_stopped_twin_adds_nothing() {
        Divergence d;
        d.take(twin_sample(Kind::Restart, 0.0, 4, 1e-8, kNaN));
        d.take(twin_sample(Kind::Step, 0.01, 4, 1e-7, 1.0));
        const std::uint64_t changes = d.changes();
        d.take(twin_sample(Kind::Step, 0.02, 4, 1e-7, 1.0, false));
        QVERIFY(d.changes() != changes);
        const std::uint64_t stopped = d.changes();
        d.take(twin_sample(Kind::Step, 0.03, 4, 1e-7, 1.0, false));
        QCOMPARE(d.changes(), stopped);
        QCOMPARE(d.size(), std::size_t{2});
        QVERIFY(!d.running());
        QCOMPARE(d.lambda(), 1.0);
        d.take(twin_sample(Kind::Restart, 0.0, 5, 1e-8, kNaN));
        QVERIFY(d.running());
        QCOMPARE(d.size(), std::size_t{1});
    }

    // Bounded: the newest `capacity` points in order, through several
    // chunks and around the ring; clear() empties it and the next start
    // fills it again.
    void bounded_the_oldest_falling_off_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("taken");
        QTest::newRow("one") << 1 << 5;
        QTest::newRow("within") << 7 << 5;
        QTest::newRow("around") << 7 << 23;
        QTest::newRow("chunks") << 100000 << 250000;
    }
    void bounded_the_oldest_falling_off() {
        QFETCH(int, capacity);
        QFETCH(int, taken);
        Divergence d(static_cast<std::size_t>(capacity));
        for (int i = 0; i < taken; ++i) d.take(twin_sample(Kind::Step, i, 1, 1.0, i));
        const int held = std::min(capacity, taken);
        QCOMPARE(d.size(), static_cast<std::size_t>(held));
        for (int i = 0; i < held; i += std::max(1, held / 50)) {
            QCOMPARE(d.point(static_cast<std::size_t>(i)).t, static_cast<double>(taken - held + i));
            QCOMPARE(d.point(static_cast<std::size_t>(i)).lambda, static_cast<double>(taken - held + i));
        }
        QCOMPARE(d.point(d.size() - 1).t, static_cast<double>(taken - 1));
        d.clear();
        QVERIFY(d.empty());
        d.take(twin_sample(Kind::Step, 9.0, 1, 1.0, 0.0));
        QCOMPARE(times(d), (std::vector<double>{9.0}));
    }

    // Watching a stepper: one point per sample since the twin's start, the
    // newest the twin's own values; a Reset starts it again.
    void watching_a_stepper() {
        sim::Record r(sim::system_of<DPSystem>());
        sim::Stepper stepper(r);
        stepper.show_twin();
        Divergence d;
        stepper.add_sink(&d);
        for (int i = 0; i < 100; ++i) stepper.step();
        QCOMPARE(d.size(), std::size_t{101});
        QVERIFY(std::fabs(d.point(0).log10_distance + 8.0) < 1e-7);  // delta, up to the rounding of the state
        QCOMPARE(d.lambda(), stepper.twin()->lyapunov());
        QCOMPARE(d.log10_distance(), std::log10(stepper.twin()->distance()));
        QCOMPARE(d.point(100).t, r.time());
        stepper.reset();
        QCOMPARE(d.size(), std::size_t{1});
        QCOMPARE(d.twin_run(), stepper.twin()->run());
        stepper.remove_sink(&d);
    }
};

QTEST_GUILESS_MAIN(TestDivergence)
#include "test_divergence.moc"
