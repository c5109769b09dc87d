// SPDX-License-Identifier: GPL-3.0-or-later
// Every page running for a long time at once: ticks driven directly, with no
// waiting. No error, every state finite at the end, and the heap in use no
// larger after the run than after its first thousand ticks (nothing leaks per
// tick). ONDIVAR_SOAK_TICKS sets the ticks per page (100000 by default).
#include "shell/gui_test_support.h"

#include <cmath>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define ONDIVAR_HEAP_IS_SANITIZED 1
#endif

class TestSoak : public QObject {
    Q_OBJECT

    static std::size_t heap_in_use() { return mallinfo2().uordblks; }

private slots:
    void every_page_runs_for_long() {
        const char* ticks_text = std::getenv("ONDIVAR_SOAK_TICKS");
        const int ticks = ticks_text ? std::atoi(ticks_text) : 100000;
        ErrorRecorder errors;
        // A small picture: the soak is about the state and the heap, not the
        // fill rate.
        auto w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(160, 160));
        QVERIFY(w);
        const std::vector<page::PageBase*> pages = pages_of(*w);
        // Each page's history fills to its bound over a long run (its own
        // tests pin that); here a history of 500 samples takes its place, so
        // that the samples' path runs and is full well before the heap is
        // first measured.
        std::vector<std::unique_ptr<views::History>> histories;
        for (page::PageBase* p : pages) {
            p->remove_sink(&w->views_of(p).samples);
            histories.push_back(std::make_unique<views::History>(500));
            p->add_sink(histories.back().get());
        }
        // Running, with the ticks driven here and counted, however long the
        // machine stalls between two of them.
        for (page::PageBase* p : pages) start_by_hand(*p);
        std::size_t after_first_thousand = 0;
        for (int i = 0; i < ticks; ++i) {
            for (page::PageBase* p : pages) p->run_tick();
            // As the message loop would between ticks: repaints and the
            // timers' own bookkeeping.
            if (i % 100 == 99) QCoreApplication::processEvents();
            if (i == std::min(999, ticks - 1)) after_first_thousand = heap_in_use();
        }
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(" / ")));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            QCOMPARE(histories[i]->size(), static_cast<std::size_t>(std::min(500, ticks + 1)));
            pages[i]->remove_sink(histories[i].get());
        }
        for (page::PageBase* p : pages) {
            QCOMPARE(p->steps_taken(), ticks);
            QVERIFY(p->timer()->isActive());
            for (int k = 0; k < p->dimension(); ++k) QVERIFY(std::isfinite(p->current_state()[k]));
        }
#ifndef ONDIVAR_HEAP_IS_SANITIZED
        // The allocator may keep a little more for itself; a leak of even a
        // few bytes a tick would show as megabytes.
        QVERIFY2(heap_in_use() <= after_first_thousand + 64 * 1024,
                 qPrintable(QStringLiteral("%1 bytes in use after 1000 ticks, %2 at the end")
                                .arg(after_first_thousand)
                                .arg(heap_in_use())));
#else
        (void)after_first_thousand;  // LeakSanitizer checks the heap in this build
#endif
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
