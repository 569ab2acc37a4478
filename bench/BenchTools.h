#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

/** What the benchmark programs share: pinning to a core, the clocks, the command line, flushing
    the caches, and the worst-block measurement. */
namespace BenchTools
{
/** The command line every benchmark takes. */
struct Options
{
    int core = -1;            // --core N: the core to pin to; -1 pins to the core the program starts on
    bool avoidAvx512 = false; // --no-avx512: time the splice search's AVX2 kernels
    bool scalarReads = false; // --scalar-reads: time the read heads' scalar kernels
    double scale = 1.0;       // --quick: a fifth of the audio and of the rounds, for a quick look
};

/** Reads --core N, --no-avx512, --scalar-reads and --quick; prints the usage (and otherUsage after it)
    and returns false on anything else. */
bool parseOptions (int argc, char** argv, const char* programName, Options& options, const char* otherUsage = nullptr);

/** Pins this thread to the core (-1: the one it runs on now) and applies --no-avx512 and
    --scalar-reads. Prints the core, the processor's vector extensions and the splice search and
    read kernels in use. */
void applyOptions (const Options& options);

/** Points HOME, TMPDIR and the XDG folders (the runtime folder too) at a scratch folder, removed
    again at exit, so that the settings file and the shared instance table a processor creates
    never land in the real home and no running plug-in sees them. Call before JUCE starts. */
void useScratchHome();

/** This thread's CPU time and a monotonic wall clock, in seconds. */
double threadCpuSeconds();
double wallSeconds();

/** Writes over a buffer twice the size of the last-level cache, so that the next block finds
    nothing of its own in any cache. */
void flushCaches();

double median (std::vector<double> values);

/** Which of the two modules started a splice in a block. */
using Splices = std::array<bool, 2>;

/** Processes block number b of one run and tells which modules started a splice in it. */
using BlockFunction = std::function<Splices (int block)>;

/** Makes a fresh, prepared run (a processor or modules with their input) and returns its block
    function. Every run of the same factory does the same work block for block. */
using RunFactory = std::function<BlockFunction()>;

struct WorstBlock
{
    double cpu = 0.0, wall = 0.0; // seconds; 0 where no block qualified
    int count = 0;                // blocks that qualified
};

struct WorstBlocks
{
    double medianCpu = 0.0;
    WorstBlock any, bothSplice, oneSplice, flushed, flushedBothSplice;
    double rawWorstCpu = 0.0, rawWorstWall = 0.0; // the single worst measurement of all runs
    int mismatches = 0;                           // blocks whose splices differed between runs
};

/** The runs of measureWorstBlocks that time the blocks after a flush. */
constexpr int flushedRuns = 5;

/** Times every block of `passes` runs (each block's time is its least over the runs, so that an
    interrupt or a preemption that hits one run does not count as the block's own cost), after the
    first warmUpBlocks. Then flushedRuns more runs flush the caches before up to flushTargets
    blocks in which both modules splice, as many in which one does and as many in which none does,
    and time those, each as its least over those runs: a cold block's time varies more from run to
    run than a warm one's. */
WorstBlocks measureWorstBlocks (const RunFactory& makeRun, int numBlocks, int warmUpBlocks, int passes, int flushTargets);

/** Prints the header of the worst-block table for blocks of blockSeconds. */
void printWorstBlockHeader (double blockSeconds, int passes);

/** Prints one row of the worst-block table: CPU times, and the percentage of the block's duration. */
void printWorstBlockRow (const std::string& name, const WorstBlocks& result, double blockSeconds);

/** One fresh run of an event: it sets everything up (untimed), then measures its event blocks,
    each into times[i] as CPU seconds, flushing the caches right before each one when flush is
    set. Every run does the same work on the same input. */
using EventRun = std::function<void (bool flush, std::vector<double>& times)>;

/** Each event block's least CPU time over the runs as the block comes (warm) and over as many
    runs with a cache flush right before it (cold). */
struct EventTimes
{
    std::vector<double> warm, cold;
};

/** Calls run `runs` times each way, warm and cold in turns, and keeps every block's least. */
EventTimes measureEvents (const EventRun& run, int numEvents, int runs);

/** Prints " | " and a time as "µs  % of the block" in 16 characters ("-" when it is not finite). */
void printTimeCell (double seconds, double blockSeconds);
} // namespace BenchTools
