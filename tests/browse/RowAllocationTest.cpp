// The packet list decodes rows on every scroll step: that path must not allocate.
// Counting replaces the global allocation functions; GCC then takes the malloc/free pair they
// use for a mismatch wherever it inlines a delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "browse/PacketBrowser.h"
#include "tests/support/StreamFile.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(RowDecoding, AllocatesNothing) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/input/test-018.ts");  // PAT, PMTs, NIT, SDT, TDT, TOT
    StreamFile f(ts, 188);
    auto browser = std::make_unique<TPacketBrowser>();
    browser->Open(f.Stream());
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    RowCells cells;
    int32_t gray = 0;
    browser->RefreshPosition(0, kRefreshPackets, rows.data(), gray);  // warm up
    RowCellTexts(rows[0], cells);                                     // the cells' own storage
    counting = true;
    const int32_t made = browser->RefreshPosition(0, kRefreshPackets, rows.data(), gray);
    for (int32_t i = 0; i < made; ++i) RowCellTexts(rows[static_cast<size_t>(i)], cells);
    counting = false;
    EXPECT_EQ(made, 100);
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
