// bench_support.h -- what the benchmark programs share: timing a block on
// the clock and on the main thread's CPU clock, running two sides in
// alternating blocks, and the figure of the per-pair values (their median,
// printed with the interquartile range as its spread).

#ifndef KANV_BENCH_BENCH_SUPPORT_H
#define KANV_BENCH_BENCH_SUPPORT_H

#include <chrono>
#include <vector>

namespace kanv_bench {

using Clock = std::chrono::steady_clock;

// A block's time in seconds: on the clock, and on the main thread's CPU
// clock, which leaves out waiting (for the server, for the rasterizer's
// threads) and other programs' load.
struct BlockTime {
    double wall;
    double cpu;
};

// CPU time of the calling thread so far.
double thread_cpu_seconds();

// Started when made; stop() reads both clocks.
struct Stopwatch {
    Clock::time_point wall_start = Clock::now();
    double cpu_start = thread_cpu_seconds();

    BlockTime stop() const
    {
        double cpu = thread_cpu_seconds() - cpu_start;
        return BlockTime{std::chrono::duration<double>(Clock::now() - wall_start).count(), cpu};
    }
};

// The block times of the two sides; entry i of each was timed next to
// entry i of the other.  "plain" is the baseline, "widget" the side measured.
struct Pairs {
    std::vector<BlockTime> plain;
    std::vector<BlockTime> widget;
};

// Times |pairs| pairs of blocks of the two sides, alternating which goes
// first, after one warm-up block each.  Each side returns its block's time.
template <class Plain, class Widget>
Pairs run_side_by_side(int pairs, Plain plain_block, Widget widget_block)
{
    plain_block();
    widget_block();
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        BlockTime pt, wt;
        if (i % 2 == 0) {
            pt = plain_block();
            wt = widget_block();
        } else {
            wt = widget_block();
            pt = plain_block();
        }
        p.plain.push_back(pt);
        p.widget.push_back(wt);
    }
    return p;
}

// A block of |body|, timed.
template <class Body>
BlockTime timed(Body body)
{
    Stopwatch watch;
    body();
    return watch.stop();
}

// The median and quartiles of a set of per-pair values (nearest rank).
struct Figure {
    double median;
    double q1;
    double q3;
};

Figure figure_of(std::vector<double> values);
// The median wall time of one side's blocks.
double median_wall(const std::vector<BlockTime>& blocks);
// Measured block over baseline block on the clock, per pair.
Figure ratio_figure(const Pairs& p);
// Baseline block over measured block on the clock, per pair (how many times
// faster the measured side is).
Figure speedup_figure(const Pairs& p);
// Measured block minus baseline block per frame, in microseconds, per pair:
// on the clock, or with |cpu| on the main thread's CPU clock.
Figure difference_us_figure(const Pairs& p, int frames, bool cpu = false);
// The figure's line and its spread line: "name: M" and "name_spread: Q3-Q1".
void print_figure(const char* name, const Figure& f);

}  // namespace kanv_bench

#endif
