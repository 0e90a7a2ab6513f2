// The short soak: 200 round trips through a command and 200 submenu opens
// with Esc leave the loader holding what it held before (descriptors,
// memory within a small bound) and the stack file the size it was; a few
// sessions side by side on one machine for a few seconds never meet each
// other's state or a half-written menu. The long soaks with their figures
// are the benchmarks bench_soak and bench_sessions.
#include "tests/system/soak.h"

#include <gtest/gtest.h>

#include "tests/system/sessions_soak.h"

namespace {

void expect_flat(const char* name, const SoakPhase& p, long memory_bound_kib) {
    ASSERT_GE(p.sample_count, 2) << name;
    const SoakSample& first = p.samples[0];
    const SoakSample& last = p.samples[p.sample_count - 1];
    const SoakSample& middle = p.samples[p.sample_count / 2];
    EXPECT_EQ(last.descriptors, first.descriptors) << name << ": descriptors grew";
    EXPECT_EQ(last.stack_bytes, first.stack_bytes) << name << ": stack file size changed";
    // The first rounds warm caches up; from the middle on nothing may grow.
    EXPECT_LE(last.resident_kib - middle.resident_kib, memory_bound_kib)
        << name << ": loader VmRSS " << first.resident_kib << " -> " << middle.resident_kib
        << " -> " << last.resident_kib << " KiB";
}

TEST(Soak, LoaderAndStackFileStayFlat) {
    static SoakReport report;
    run_soak(200, 200, 5, &report);
    ASSERT_TRUE(report.started) << report.failure;
    ASSERT_EQ(report.failure[0], '\0') << report.failure;
    EXPECT_EQ(report.round_trips.completed, 200);
    EXPECT_EQ(report.submenus.completed, 200);
    expect_flat("round trips", report.round_trips, 1024);
    expect_flat("submenus", report.submenus, 1024);
    EXPECT_GT(report.round_trips.samples[0].descriptors, 0) << "descriptors not readable";
}

TEST(Soak, SessionsSideBySideKeepApart) {
    static SessionsSoakReport report;
    run_sessions_soak(6, 15, &report);
    ASSERT_EQ(report.failure[0], '\0') << report.failure;
    EXPECT_EQ(report.started, 6);
    EXPECT_EQ(report.ended, 6);
    EXPECT_GT(report.round_trips, 6);
    EXPECT_GT(report.submenu_opens, 6);
    EXPECT_GT(report.replacements, 0);
    EXPECT_EQ(report.foreign_state, 0);
    EXPECT_EQ(report.lost, 0);
    EXPECT_GT(report.file_reads, 0);
    EXPECT_EQ(report.half_written, 0);
    EXPECT_EQ(report.folders_left, 0);
}

}  // namespace
