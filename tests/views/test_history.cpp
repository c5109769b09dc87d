// SPDX-License-Identifier: GPL-3.0-or-later
// The sample history: bounded, the oldest falling off; Restart, Break and
// Strobe kept apart as the graphs need them; the energy reference of each
// segment known even after its first sample fell off.
#include "views/history.h"
#include "views_test_support.h"

#include "views/spill_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sys/file.h>
#include <unistd.h>

using Kind = page::Sample::Kind;
using views::History;
using views::MinMaxPyramid;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The E0 of every held sample, found as a graph finds it: walking forward
// from sample 0 with the history's reference.
std::vector<double> references(const History& h) {
    std::vector<double> out;
    double e0 = h.reference_energy();
    for (std::size_t i = 0; i < h.size(); ++i) {
        const History::Entry e = h.sample(i);
        if (i > 0 && e.segment_start)
            e0 = e.energy;
        else if (!std::isfinite(e0))
            e0 = e.energy;
        out.push_back(e0);
    }
    return out;
}
}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void capacity_follows_count_and_budget_data();
    void capacity_follows_count_and_budget();
    void oldest_fall_off_in_order_data();
    void oldest_fall_off_in_order();
    void full_ring_reuses_its_memory();
    void restart_clears_and_starts_the_run();
    void breaks_are_kept_as_segment_starts();
    void energy_reference_survives_the_oldest_falling_off_data();
    void energy_reference_survives_the_oldest_falling_off();
    void strobes_are_bounded_and_kept_apart();
    void strobes_cleared_by_restart_and_frequency_change();
    void new_shape_without_restart_starts_anew();
    void clear_releases_everything();
    void spills_to_disk_and_reads_back_data();
    void spills_to_disk_and_reads_back();
    void a_snapshot_keeps_its_samples_while_the_run_goes_on();
    void a_spill_that_cannot_be_written_caps_the_history();
    void stale_spill_files_go_locked_ones_stay();
    void the_pyramid_gives_the_extremes_of_any_span();
    void segments_keep_their_energy_references();
};

namespace {

// Sample k of a spill test: every value tells its number.
void feed_numbered(History& h, SampleMaker& m, int from, int to) {
    for (int k = from; k < to; ++k)
        h.take(m.make(k == 0 ? Kind::Restart : Kind::Step, 0.5 * k, 10.0 * k, 1000.0 + k));
}

void check_numbered(const History& h, int dimension) {
    for (std::size_t i = 0; i < h.size(); ++i) {
        const History::Entry e = h.sample(i);
        const double k = static_cast<double>(h.first_number() + i);
        QCOMPARE(e.t, 0.5 * k);
        QCOMPARE(e.energy, 1000.0 + k);
        QCOMPARE(e.state.front(), 10.0 * k);
        QCOMPARE(e.state.back(), 10.0 * k + dimension - 1);
        QCOMPARE(e.segment_start, k == 0);
    }
}

}  // namespace

void TestHistory::capacity_follows_count_and_budget_data() {
    QTest::addColumn<int>("dimension");
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<qulonglong>("capacity");   // memory and the spill file
    QTest::addColumn<qulonglong>("in_memory");  // without a spill file
    // 8 (2N + 2) + 1 bytes; 256 MiB in memory and 4 GiB on disk hold 10^7
    // samples up to N = 27; memory alone 5.5 million of the double pendulum.
    QTest::newRow("N = 1") << 2 << 33ull << 10'000'000ull << 8'134'407ull;
    QTest::newRow("N = 2") << 4 << 49ull << 10'000'000ull << 5'478'274ull;
    QTest::newRow("N = 12") << 24 << 209ull << 10'000'000ull << 1'284'380ull;
    QTest::newRow("N = 27") << 54 << 449ull << 10'000'000ull << 597'851ull;
    QTest::newRow("N = 28") << 56 << 465ull << 9'811'505ull << 577'280ull;
    QTest::newRow("N = 10,000") << 20'000 << 160'017ull << 28'440ull << 1'677ull;
}

void TestHistory::capacity_follows_count_and_budget() {
    QFETCH(int, dimension);
    QFETCH(qulonglong, bytes);
    QFETCH(qulonglong, capacity);
    QFETCH(qulonglong, in_memory);
    QCOMPARE(History::bytes_per_sample(dimension), bytes);
    History h;
    History memory_only(History::kDefaultCapacity, History::kDefaultBudget, History::kDefaultStrobeCapacity,
                        History::kDefaultStrobeBudget, 0);
    QCOMPARE(h.capacity(), 0u);
    SampleMaker m(dimension);
    h.take(m.make(Kind::Restart, 0.0, 1.0, 1.0));
    memory_only.take(m.make(Kind::Restart, 0.0, 1.0, 1.0));
    QCOMPARE(h.capacity(), capacity);
    QCOMPARE(memory_only.capacity(), in_memory);
    QCOMPARE(h.size(), 1u);
    QCOMPARE(h.disk_bytes(), 0u);  // nothing spilled before memory is full
}

void TestHistory::oldest_fall_off_in_order_data() {
    QTest::addColumn<int>("dimension");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("samples");
    QTest::newRow("not yet full") << 4 << 10 << 7;
    QTest::newRow("exactly full") << 4 << 10 << 10;
    QTest::newRow("wrapped several times") << 4 << 10 << 57;
    QTest::newRow("capacity 1") << 4 << 1 << 5;
    // 160 kB samples: 6 to a chunk, the last chunk short (6 + 6 + 6 + 2).
    QTest::newRow("many chunks, short last") << 20'000 << 20 << 53;
}

void TestHistory::oldest_fall_off_in_order() {
    QFETCH(int, dimension);
    QFETCH(int, capacity);
    QFETCH(int, samples);
    History h(static_cast<std::size_t>(capacity));
    SampleMaker m(dimension);
    for (int k = 0; k < samples; ++k)
        h.take(m.make(k == 0 ? Kind::Restart : Kind::Step, 0.1 * k, 100.0 * k, 1000.0 + k));
    const int held = std::min(capacity, samples);
    QCOMPARE(h.size(), static_cast<std::size_t>(held));
    QCOMPARE(h.first_number(), static_cast<std::uint64_t>(samples - held));
    for (int i = 0; i < held; ++i) {
        const int k = samples - held + i;
        const History::Entry e = h.sample(static_cast<std::size_t>(i));
        QCOMPARE(e.t, 0.1 * k);
        QCOMPARE(e.energy, 1000.0 + k);
        QCOMPARE(e.state.size(), static_cast<std::size_t>(dimension));
        QCOMPARE(e.state.front(), 100.0 * k);
        QCOMPARE(e.state.back(), 100.0 * k + dimension - 1);
        QCOMPARE(e.segment_start, k == 0);
    }
}

void TestHistory::full_ring_reuses_its_memory() {
    // Once full, a new sample takes the oldest one's place: no new memory.
    History h(8);
    SampleMaker m(4);
    std::set<const double*> places;
    for (int k = 0; k < 8; ++k) {
        h.take(m.make(k == 0 ? Kind::Restart : Kind::Step, k, k, k));
        places.insert(h.sample(h.size() - 1).state.data());
    }
    QCOMPARE(places.size(), 8u);
    for (int k = 8; k < 40; ++k) {
        const double* oldest = h.sample(0).state.data();
        h.take(m.make(Kind::Step, k, k, k));
        QCOMPARE(h.sample(h.size() - 1).state.data(), oldest);
    }
}

void TestHistory::restart_clears_and_starts_the_run() {
    History h(100);
    SampleMaker m(4);
    h.take(m.make(Kind::Restart, 0.0, 0.0, 5.0));
    for (int k = 1; k < 30; ++k) h.take(m.make(Kind::Step, 0.01 * k, k, 5.0));
    h.take(m.make(Kind::Strobe, 0.25, 7.0, 5.0));
    const std::uint64_t run = h.run();
    const std::uint64_t changes = h.changes();
    h.take(m.make(Kind::Restart, 0.0, 42.0, -3.0));
    QVERIFY(h.run() != run);
    QVERIFY(h.changes() != changes);
    QCOMPARE(h.size(), 1u);
    QCOMPARE(h.first_number(), 0u);
    QCOMPARE(h.strobes(), 0u);
    const History::Entry e = h.sample(0);
    QCOMPARE(e.t, 0.0);
    QCOMPARE(e.state[0], 42.0);
    QCOMPARE(e.energy, -3.0);
    QVERIFY(e.segment_start);
    QCOMPARE(h.reference_energy(), -3.0);
}

void TestHistory::breaks_are_kept_as_segment_starts() {
    History h(100);
    SampleMaker m(2);
    const Kind kinds[] = {Kind::Restart, Kind::Step, Kind::Step, Kind::Break, Kind::Step, Kind::Break, Kind::Break,
                          Kind::Step};
    for (int k = 0; k < 8; ++k) h.take(m.make(kinds[k], 0.5 * k, k, 10.0 * k));
    QCOMPARE(h.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(h.sample(static_cast<std::size_t>(k)).segment_start, kinds[k] != Kind::Step);
        QCOMPARE(h.sample(static_cast<std::size_t>(k)).t, 0.5 * k);
    }
    // Each segment's E0 is the energy right after its Break.
    QCOMPARE(references(h), (std::vector<double>{0, 0, 0, 30, 30, 50, 60, 60}));
}

void TestHistory::energy_reference_survives_the_oldest_falling_off_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("kinds");  // R restart, S step, B break
    QTest::addColumn<std::vector<double>>("energies");
    QTest::addColumn<std::vector<double>>("expected");  // E0 of the held samples
    QTest::newRow("segment start fell off") << 3 << "RSSS" << std::vector<double>{10, 11, 12, 13}
                                            << std::vector<double>{10, 10, 10};
    QTest::newRow("new oldest is a break") << 3 << "RSBSS" << std::vector<double>{10, 11, 20, 21, 22}
                                           << std::vector<double>{20, 20, 20};
    QTest::newRow("break fell off too") << 2 << "RSBSSS" << std::vector<double>{10, 11, 20, 21, 22, 23}
                                        << std::vector<double>{20, 20};
    QTest::newRow("first energies NaN, fell off")
        << 2 << "RSSSS" << std::vector<double>{kNaN, kNaN, 5, 6, 7} << std::vector<double>{5, 5};
    QTest::newRow("first finite still held")
        << 3 << "RSSS" << std::vector<double>{kNaN, kNaN, 5, 6} << std::vector<double>{kNaN, 5, 5};
    QTest::newRow("NaN between keeps E0")
        << 2 << "RSSSS" << std::vector<double>{4, kNaN, kNaN, 6, 7} << std::vector<double>{4, 4};
}

void TestHistory::energy_reference_survives_the_oldest_falling_off() {
    QFETCH(int, capacity);
    QFETCH(QString, kinds);
    QFETCH(std::vector<double>, energies);
    QFETCH(std::vector<double>, expected);
    History h(static_cast<std::size_t>(capacity));
    SampleMaker m(2);
    for (int k = 0; k < kinds.size(); ++k) {
        const Kind kind = kinds[k] == 'R' ? Kind::Restart : kinds[k] == 'B' ? Kind::Break : Kind::Step;
        h.take(m.make(kind, k, k, energies[static_cast<std::size_t>(k)]));
    }
    const std::vector<double> got = references(h);
    QCOMPARE(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(expected[i]))
            QVERIFY2(std::isnan(got[i]), qPrintable(QString::number(got[i])));
        else
            QCOMPARE(got[i], expected[i]);
    }
}

void TestHistory::strobes_are_bounded_and_kept_apart() {
    History h(100, History::kDefaultBudget, 3);
    h.set_strobe_frequency(2.0);
    QCOMPARE(h.strobe_frequency(), 2.0);
    SampleMaker m(4);
    h.take(m.make(Kind::Restart, 0.0, 0.0, 1.0));
    QCOMPARE(h.strobe_capacity(), 3u);
    for (int k = 1; k <= 7; ++k) {
        h.take(m.make(Kind::Step, 0.3 * k, k, 1.0));
        h.take(m.make(Kind::Strobe, 0.5 * k, -k, 1.0));
    }
    QCOMPARE(h.size(), 8u);  // the strobes are not samples
    QCOMPARE(h.strobes(), 3u);
    for (int i = 0; i < 3; ++i) {
        const History::StrobePoint p = h.strobe(static_cast<std::size_t>(i));
        QCOMPARE(p.t, 0.5 * (5 + i));
        QCOMPARE(p.state.size(), 4u);
        QCOMPARE(p.state[0], -(5.0 + i));
        QCOMPARE(p.state[3], -(5.0 + i) + 3);
    }
    for (std::size_t i = 0; i < h.size(); ++i) QVERIFY(h.sample(i).state[0] >= 0);
}

void TestHistory::strobes_cleared_by_restart_and_frequency_change() {
    History h;
    SampleMaker m(4);
    h.set_strobe_frequency(1.0);
    h.take(m.make(Kind::Restart, 0.0, 0.0, 1.0));
    h.take(m.make(Kind::Strobe, 1.0, 1.0, 1.0));
    h.take(m.make(Kind::Break, 1.5, 1.0, 1.0));
    h.take(m.make(Kind::Strobe, 2.0, 1.0, 1.0));
    QCOMPARE(h.strobes(), 2u);  // a Break keeps the section

    std::uint64_t changes = h.strobe_changes();
    h.set_strobe_frequency(1.0);  // the same: kept
    QCOMPARE(h.strobes(), 2u);
    QCOMPARE(h.strobe_changes(), changes);
    h.set_strobe_frequency(3.0);
    QCOMPARE(h.strobes(), 0u);
    QVERIFY(h.strobe_changes() != changes);

    h.take(m.make(Kind::Strobe, 2.0, 1.0, 1.0));
    QCOMPARE(h.strobes(), 1u);
    changes = h.strobe_changes();
    h.take(m.make(Kind::Restart, 0.0, 1.0, 1.0));
    QCOMPARE(h.strobes(), 0u);
    QVERIFY(h.strobe_changes() != changes);
    QCOMPARE(h.strobe_frequency(), 3.0);  // the view's wish outlives the run

    for (double bad : {-1.0, kNaN, std::numeric_limits<double>::infinity()}) {
        h.set_strobe_frequency(bad);
        QCOMPARE(h.strobe_frequency(), 0.0);
    }
}

void TestHistory::new_shape_without_restart_starts_anew() {
    History h;
    SampleMaker two(4), three(6), hamilton(4, true);
    h.take(two.make(Kind::Restart, 0.0, 0.0, 1.0));
    h.take(two.make(Kind::Step, 0.1, 0.0, 1.0));
    h.take(three.make(Kind::Strobe, 0.1, 0.0, 1.0));  // no place for it
    QCOMPARE(h.strobes(), 0u);
    std::uint64_t run = h.run();
    h.take(three.make(Kind::Step, 0.2, 9.0, 2.0));
    QVERIFY(h.run() != run);
    QCOMPARE(h.size(), 1u);
    QCOMPARE(h.dimension(), 6);
    QVERIFY(h.sample(0).segment_start);
    QCOMPARE(h.sample(0).state[5], 14.0);
    run = h.run();
    h.take(hamilton.make(Kind::Step, 0.3, 1.0, 2.0));
    QVERIFY(h.run() != run);
    QVERIFY(h.hamilton());
    QCOMPARE(h.size(), 1u);
}

void TestHistory::clear_releases_everything() {
    History h;
    SampleMaker m(4);
    h.take(m.make(Kind::Restart, 0.0, 0.0, 1.0));
    h.take(m.make(Kind::Strobe, 0.0, 0.0, 1.0));
    const std::uint64_t changes = h.changes();
    h.clear();
    QVERIFY(h.changes() != changes);
    QCOMPARE(h.size(), 0u);
    QCOMPARE(h.strobes(), 0u);
    QCOMPARE(h.dimension(), 0);
    h.take(m.make(Kind::Step, 5.0, 3.0, 2.0));  // a step after a clear starts a run
    QCOMPARE(h.size(), 1u);
    QVERIFY(h.sample(0).segment_start);
}

// A history whose memory holds 100 samples spills the older ones to its
// file and reads them back as they were, up to its disk bound, where the
// oldest fall off; nothing of the file shows in its folder.
void TestHistory::spills_to_disk_and_reads_back_data() {
    QTest::addColumn<int>("dimension");
    QTest::addColumn<int>("samples");
    QTest::addColumn<qulonglong>("disk");
    QTest::addColumn<int>("held");
    // 49 bytes a sample: chunks of 100 in memory (one chunk), 8 kB slots.
    QTest::newRow("the whole run") << 4 << 2'345 << 1'000'000ull << 2'345;
    QTest::newRow("past the disk bound") << 4 << 5'000 << 131'072ull << 100 + 15 * 100;
    // 160 kB samples: 6 to a chunk, the memory 16 of them.
    QTest::newRow("N = 10,000") << 20'000 << 200 << 100'000'000ull << 200;
}

void TestHistory::spills_to_disk_and_reads_back() {
    QFETCH(int, dimension);
    QFETCH(int, samples);
    QFETCH(qulonglong, disk);
    QFETCH(int, held);
    QTemporaryDir dir;
    const std::size_t memory = dimension == 4 ? 100 * History::bytes_per_sample(4) : 16 * History::bytes_per_sample(20'000);
    History h(History::kDefaultCapacity, memory, History::kDefaultStrobeCapacity, History::kDefaultStrobeBudget, disk,
              dir.path());
    SampleMaker m(dimension);
    feed_numbered(h, m, 0, samples);
    QVERIFY(h.disk_bytes() > 0);
    QVERIFY(h.disk_bytes() <= disk);
    QVERIFY(!h.spill_failed());
    QVERIFY(h.size() <= static_cast<std::size_t>(held));
    QVERIFY(h.size() + 100 > static_cast<std::size_t>(held));  // whole chunks fall off the disk
    QCOMPARE(h.first_number() + h.size(), static_cast<std::uint64_t>(samples));
    check_numbered(h, dimension);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 0);
    // A Restart starts in memory again.
    feed_numbered(h, m, 0, 10);
    QCOMPARE(h.size(), 10u);
    QCOMPARE(h.disk_bytes(), 0u);
    check_numbered(h, dimension);
}

// An export's snapshot reads the samples held when it was made, while the
// run goes on over them: the memory ring comes round, chunks go to disk and
// fall off it, and a Restart starts anew.
void TestHistory::a_snapshot_keeps_its_samples_while_the_run_goes_on() {
    QTemporaryDir dir;
    History h(History::kDefaultCapacity, 100 * History::bytes_per_sample(4), History::kDefaultStrobeCapacity,
              History::kDefaultStrobeBudget, 131'072, dir.path());
    SampleMaker m(4);
    feed_numbered(h, m, 0, 1'234);
    const std::shared_ptr<const History::Snapshot> snap = h.snapshot();
    const std::uint64_t first = snap->first_number();
    QCOMPARE(snap->size(), h.size());
    feed_numbered(h, m, 1'234, 6'000);  // every sample of the snapshot is gone from the history
    QVERIFY(h.first_number() > first + snap->size());
    feed_numbered(h, m, 0, 50);
    for (std::size_t i = 0; i < snap->size(); ++i) {
        const History::Entry e = snap->sample(i);
        const double k = static_cast<double>(first + i);
        QCOMPARE(e.t, 0.5 * k);
        QCOMPARE(e.energy, 1000.0 + k);
        QCOMPARE(e.state[3], 10.0 * k + 3);
    }
    check_numbered(h, 4);
}

// No folder for the file: the history gives up the disk and holds what its
// memory holds, the newest samples in order, and says it did.
void TestHistory::a_spill_that_cannot_be_written_caps_the_history() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    History h(History::kDefaultCapacity, 100 * History::bytes_per_sample(4), History::kDefaultStrobeCapacity,
              History::kDefaultStrobeBudget, 1'000'000, dir.filePath(QStringLiteral("not-a-folder/spill")));
    SampleMaker m(4);
    feed_numbered(h, m, 0, 99);
    QVERIFY(!h.spill_failed());
    feed_numbered(h, m, 99, 777);
    QVERIFY(h.spill_failed());
    QCOMPARE(h.size(), 100u);
    QCOMPARE(h.first_number(), 677u);
    QCOMPARE(h.disk_bytes(), 0u);
    check_numbered(h, 4);
    feed_numbered(h, m, 0, 5);  // a new run tries again
    QVERIFY(!h.spill_failed());
}

// What a crash left in the folder goes; the file of a program still running
// (locked) stays, and so does any other file.
void TestHistory::stale_spill_files_go_locked_ones_stay() {
    QTemporaryDir dir;
    const auto make = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    make("ondivar-spill-abc123");
    make("ondivar-spill-def456");
    make("notes.txt");
    const QByteArray held = QFile::encodeName(dir.filePath(QStringLiteral("ondivar-spill-def456")));
    const int fd = ::open(held.constData(), O_RDWR);
    QVERIFY(fd >= 0);
    QCOMPARE(flock(fd, LOCK_EX | LOCK_NB), 0);
    QCOMPARE(views::remove_stale_spill_files(dir.path()), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"notes.txt", "ondivar-spill-def456"}));
    ::close(fd);
    QCOMPARE(views::remove_stale_spill_files(dir.path()), 1);
}

// The pyramid's extremes of any span equal those of every sample in it, for
// the watched pendulum, whichever is watched; a value that is not finite is
// left out; a segment start within a block makes it not joined.
void TestHistory::the_pyramid_gives_the_extremes_of_any_span() {
    History h(3'000);
    SampleMaker m(6);
    const auto value = [](int k, int j) { return std::sin(0.37 * k + j) * (k % 97 == 0 ? 5.0 : 1.0) + 0.001 * k; };
    for (int k = 0; k < 5'000; ++k) {
        std::vector<double> y(6);
        for (int j = 0; j < 6; ++j) y[static_cast<std::size_t>(j)] = value(k, j);
        const double e = k % 500 < 7 ? kNaN : value(k, 9);
        h.take(m.make(k == 0 ? Kind::Restart : k % 701 == 0 ? Kind::Break : Kind::Step, k, y, e));
    }
    for (int pendulum : {2, 0}) {
        h.watch(pendulum);
        QCOMPARE(h.watched(), pendulum);
        const std::uint64_t first = h.first_number(), end = h.end_number();
        for (const auto& [a, b] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                 {first, end}, {first + 3, first + 4}, {first + 17, first + 2'222}, {end - 300, end}, {first + 128, first + 1'152}}) {
            for (int s : {History::kAngle, History::kRate, History::kEnergy}) {
                double lo, hi;
                h.extent(s, a, b, &lo, &hi);
                double want_lo = std::numeric_limits<double>::infinity(), want_hi = -want_lo;
                for (std::uint64_t n = a; n < b; ++n) {
                    const History::Entry e = h.at(n);
                    const double v = s == History::kEnergy ? e.energy
                                                           : e.state[static_cast<std::size_t>(s == History::kAngle ? pendulum : 3 + pendulum)];
                    if (!std::isfinite(v)) continue;
                    want_lo = std::min(want_lo, v);
                    want_hi = std::max(want_hi, v);
                }
                QCOMPARE(lo, want_lo);
                QCOMPARE(hi, want_hi);
            }
        }
    }
    // The blocks that hold a segment start after their first sample, or a
    // NaN energy, are not joined; the others are.
    const MinMaxPyramid& p = h.pyramid();
    int checked = 0;
    for (std::uint64_t j = h.first_number() / 16 + 1; (j + 1) * 16 <= h.end_number(); ++j) {
        const MinMaxPyramid::Block* b = p.block(0, j);
        QVERIFY(b);
        bool inner = false, nan = false;
        for (std::uint64_t n = j * 16; n < (j + 1) * 16; ++n) {
            inner = inner || (n > j * 16 && h.at(n).segment_start);
            nan = nan || !std::isfinite(h.at(n).energy);
        }
        QCOMPARE(b->joined(History::kAngle), !inner);
        QCOMPARE(b->joined(History::kEnergy), !inner && !nan);
        ++checked;
    }
    QVERIFY(checked > 150);
}

// Each segment keeps its first finite energy and rest energy, and its
// energies' extremes, also once its start has fallen off.
void TestHistory::segments_keep_their_energy_references() {
    History h(6);
    SampleMaker m(2);
    const struct {
        Kind kind;
        double energy, rest;
    } run[] = {{Kind::Restart, kNaN, kNaN}, {Kind::Step, 4.0, kNaN}, {Kind::Step, 5.0, -1.0}, {Kind::Break, 9.0, -2.0},
               {Kind::Step, 7.0, -3.0},     {Kind::Step, 8.0, -3.0}, {Kind::Step, 6.0, -3.0}};
    for (const auto& r : run) {
        page::Sample s = m.make(r.kind, 0.0, 1.0, r.energy);
        s.rest_energy = r.rest;
        h.take(s);
    }
    QCOMPARE(h.segments(), 2u);
    QCOMPARE(h.segment(0).e0, 4.0);
    QCOMPARE(h.segment(0).rest, -1.0);
    QCOMPARE(h.segment(1).e0, 9.0);
    QCOMPARE(h.segment(1).rest, -2.0);
    QCOMPARE(h.segment_of(h.end_number() - 1), 1u);
    double lo, hi;
    h.energy_extent(1, &lo, &hi);
    QCOMPARE(lo, 6.0);
    QCOMPARE(hi, 9.0);
    h.energy_extent(0, &lo, &hi);  // the first sample fell off: 4 and 5 are left
    QCOMPARE(lo, 4.0);
    QCOMPARE(hi, 5.0);
    page::Sample s = m.make(Kind::Step, 0.0, 1.0, 1.0);
    h.take(s);
    h.take(s);  // segment 0 is gone
    QCOMPARE(h.segments(), 1u);
    h.energy_extent(0, &lo, &hi);
    QCOMPARE(lo, 1.0);
    QCOMPARE(hi, 9.0);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
