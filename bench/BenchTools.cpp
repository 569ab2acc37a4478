/*
 * Times audio blocks under repeatable conditions and prints the results as table cells. A program
 * parses its options, moves its home folders to a scratch folder, then pins the thread and picks
 * the kernels before it measures. The measuring functions call a caller's run over and over, keep
 * each block's least time, and only then look for the worst block, so a disturbance must hit a
 * block in every run to show. They rely on runs that repeat the same work, because times and
 * splices are matched by block number alone. Times are in seconds throughout and become
 * microseconds only when printed.
 */
#include "BenchTools.h"

#include "dsp/ReadKernels.h"
#include "dsp/SpliceSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <sched.h>
#include <unistd.h>

namespace BenchTools
{
namespace
{
// Stays empty until useScratchHome has made its folder; the exit handler deletes the whole tree
// under this path, so nothing else may be stored here.
std::string scratchHome;

void removeScratchHome()
{
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the program from inside an exit handler.
    std::error_code ignored;
    if (! scratchHome.empty())
        std::filesystem::remove_all (scratchHome, ignored);
}

// The builtin takes a string literal, not a variable, hence one comparison per feature. A name not
// listed here, or another compiler or processor family, gives false.
bool cpuHas (const char* feature)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (std::strcmp (feature, "avx512f") == 0)
        return __builtin_cpu_supports ("avx512f");
    if (std::strcmp (feature, "avx2") == 0)
        return __builtin_cpu_supports ("avx2");
    if (std::strcmp (feature, "fma") == 0)
        return __builtin_cpu_supports ("fma");
#else
    (void) feature;
#endif
    return false;
}

struct Timed
{
    // Infinity lets the first measurement win the minimum without a special case.
    double cpu = std::numeric_limits<double>::infinity();
    double wall = std::numeric_limits<double>::infinity();

    // The two minima are independent: the CPU time may come from one run and the wall time from
    // another.
    void keepLeast (double c, double w)
    {
        cpu = std::min (cpu, c);
        wall = std::min (wall, w);
    }
};

// Takes the maximum over blocks of times that are already each block's least. The worst CPU and
// the worst wall time may belong to different blocks.
void include (WorstBlock& worst, const Timed& t)
{
    worst.cpu = std::max (worst.cpu, t.cpu);
    worst.wall = std::max (worst.wall, t.wall);
    ++worst.count;
}

/** Up to count of the indices, evenly spread. */
std::vector<int> spread (const std::vector<int>& indices, int count)
{
    std::vector<int> chosen;
    const auto n = indices.size();
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // number. With k = 0 the loop never runs, so nothing divides by zero.
    const auto k = std::min (n, static_cast<size_t> (std::max (count, 0)));
    // Ten indices and a count of 4 pick positions 0, 2, 5 and 7. As k never exceeds n, the
    // positions are distinct and ascending.
    for (size_t i = 0; i < k; ++i)
        chosen.push_back (indices[i * n / k]);
    return chosen;
}

void printCell (const WorstBlock& worst, double blockSeconds)
{
    if (worst.count == 0)
        std::printf (" | %16s", "-");
    else
        std::printf (" | %7.1f %6.1f %%", 1.0e6 * worst.cpu, 100.0 * worst.cpu / blockSeconds);
}
} // namespace

// Options read before a bad argument stay changed, so the caller should stop on false.
bool parseOptions (int argc, char** argv, const char* programName, Options& options, const char* otherUsage)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // A --core without a number after it fails this test, matches nothing below and ends in
        // the usage text.
        if (argument == "--core" && i + 1 < argc)
            options.core = std::atoi (argv[++i]);
        else if (argument == "--no-avx512")
            options.avoidAvx512 = true;
        else if (argument == "--scalar-reads")
            options.scalarReads = true;
        else if (argument == "--quick")
            options.scale = 0.2;
        else
        {
            std::fprintf (stderr,
                          "usage: %s [--core N] [--no-avx512] [--scalar-reads] [--quick]\n"
                          "  --core N        run pinned to core N (default: the core it starts on)\n"
                          "  --no-avx512     keep the splice search on its AVX2 kernels\n"
                          "  --scalar-reads  keep the read heads' stretches on their scalar kernels\n"
                          "  --quick         a fifth of the audio and of the rounds\n",
                          programName);
            if (otherUsage != nullptr)
                std::fprintf (stderr, "%s", otherUsage);
            return false;
        }
    }
    return true;
}

// The kernel switches come before the report, because usesVectorKernels is asked for the state
// they leave behind. A failed pin is only printed, and the benchmark goes on unpinned.
void applyOptions (const Options& options)
{
    const int core = options.core >= 0 ? options.core : sched_getcpu();
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core, &set);
    if (sched_setaffinity (0, sizeof (set), &set) != 0)
        std::printf ("could not pin to core %d: %s\n", core, std::strerror (errno));
    else
        std::printf ("pinned to core %d\n", core);

    if (options.avoidAvx512)
        Utils::avoidAvx512SpliceKernels();
    if (options.scalarReads)
        Utils::ReadKernels::allowVectorKernels (false);

#if defined(KORVENDEL_NO_AVX512)
    const bool builtWithAvx512 = false;
#else
    const bool builtWithAvx512 = true;
#endif
    const bool avx512 = cpuHas ("avx512f"), avx2 = cpuHas ("avx2") && cpuHas ("fma");
    // This and the kernel name are worked out here from the processor, the option and the build,
    // not asked of the splice search. An AVX-512 machine run with --no-avx512 prints "AVX2
    // (--no-avx512)"; if the build leaves AVX-512 out as well, the label names the build instead.
    const bool avoided = avx512 && (options.avoidAvx512 || ! builtWithAvx512);
    const char* kernels = (avx512 && ! avoided) ? "AVX-512" : (avx2 ? "AVX2" : "plain");
    std::printf ("processor: AVX-512F %s, AVX2+FMA %s; splice search kernels: %s%s\n", avx512 ? "yes" : "no",
                 avx2 ? "yes" : "no", kernels,
                 ! avoided ? "" : (builtWithAvx512 ? " (--no-avx512)" : " (built with KORVENDEL_NO_AVX512)"));
    std::printf ("read kernels: %s%s\n", Utils::ReadKernels::usesVectorKernels() ? "AVX2" : "scalar",
                 options.scalarReads ? " (--scalar-reads)" : "");
}

// Changes the environment of the whole process, so it has to run before anything reads these
// variables. Failing to create the folder ends the program instead of falling back to the real
// home.
void useScratchHome()
{
    const auto base = std::filesystem::temp_directory_path() / "korvendel-bench-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable string, and afterwards pattern
    // holds the real path.
    std::string pattern = base.string();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "cannot create a scratch folder in %s\n", base.parent_path().c_str());
        std::exit (1);
    }
    scratchHome = pattern;
    std::atexit (removeScratchHome);

    const auto home = scratchHome + "/home";
    // The empty entry makes the home folder itself.
    for (const char* sub : { "", "/.config", "/.local/share", "/.cache", "/Documents" })
        std::filesystem::create_directories (home + sub);
    std::filesystem::create_directories (scratchHome + "/tmp");
    // The shared instance table lives in the runtime folder, which must be private (mode 700).
    const auto runtime = scratchHome + "/runtime";
    std::filesystem::create_directories (runtime);
    // create_directories leaves the mode to the umask, so the mode is replaced explicitly.
    std::filesystem::permissions (runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);

    // The last argument 1 overwrites a value inherited from the shell.
    setenv ("HOME", home.c_str(), 1);
    setenv ("TMPDIR", (scratchHome + "/tmp").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Counts only time this thread spends on a processor: waiting while preempted is left out, and so
// is work done by other threads.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The buffer is allocated on the first call and kept. An unknown L3 size falls back to L2, and the
// floor is 64 MiB: a 32 MiB cache gives 64 MiB, a 96 MiB cache gives 192 MiB.
void flushCaches()
{
    static std::vector<unsigned char> sweep = [] {
        long lastLevel = sysconf (_SC_LEVEL3_CACHE_SIZE);
        if (lastLevel <= 0)
            lastLevel = sysconf (_SC_LEVEL2_CACHE_SIZE);
        const auto bytes = std::max<long> (2 * lastLevel, 64L << 20);
        return std::vector<unsigned char> (static_cast<size_t> (bytes));
    }();
    static unsigned char value = 0;

    // Each call writes another byte value than the call before; the unsigned counter wraps from
    // 255 to 0.
    ++value;
    std::memset (sweep.data(), value, sweep.size());
    // Keeps the writes: the compiler cannot tell whether anything reads the buffer.
    asm volatile ("" : : "r"(sweep.data()) : "memory");
}

// Works on its own copy, because nth_element reorders the values. An even count gives the upper of
// the two middle values: 4, 1, 3, 2 gives 3.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

WorstBlocks measureWorstBlocks (const RunFactory& makeRun, int numBlocks, int warmUpBlocks, int passes, int flushTargets)
{
    WorstBlocks result;
    std::vector<Timed> times (static_cast<size_t> (numBlocks));
    std::vector<Splices> splices (static_cast<size_t> (numBlocks));

    for (int pass = 0; pass < passes; ++pass)
    {
        auto run = makeRun();
        for (int b = 0; b < numBlocks; ++b)
        {
            // The CPU clock is read inside the wall clock's span, so the wall time includes the
            // CPU clock's own calls.
            const double wallStart = wallSeconds();
            const double cpuStart = threadCpuSeconds();
            const Splices s = run (b);
            const double cpu = threadCpuSeconds() - cpuStart;
            const double wall = wallSeconds() - wallStart;

            // The first pass sets the reference for all later ones, the flushed runs included.
            // Mismatches are counted per block and pass, so one block can add several.
            if (pass == 0)
                splices[static_cast<size_t> (b)] = s;
            else if (s != splices[static_cast<size_t> (b)])
                ++result.mismatches;

            if (b >= warmUpBlocks)
            {
                result.rawWorstCpu = std::max (result.rawWorstCpu, cpu);
                result.rawWorstWall = std::max (result.rawWorstWall, wall);
            }
            times[static_cast<size_t> (b)].keepLeast (cpu, wall);
        }
    }

    std::vector<double> cpus;
    std::vector<int> bothBlocks, oneBlocks, quietBlocks;
    // Warm-up blocks were run and compared like the others, but enter neither the statistics nor
    // the choice of flush targets.
    for (int b = warmUpBlocks; b < numBlocks; ++b)
    {
        const auto& t = times[static_cast<size_t> (b)];
        const auto& s = splices[static_cast<size_t> (b)];
        cpus.push_back (t.cpu);
        include (result.any, t);
        if (s[0] && s[1])
        {
            include (result.bothSplice, t);
            bothBlocks.push_back (b);
        }
        else if (s[0] || s[1])
        {
            include (result.oneSplice, t);
            oneBlocks.push_back (b);
        }
        else
            quietBlocks.push_back (b);
    }
    result.medianCpu = median (cpus);

    // The cold blocks: a flush of the caches right before each target.
    std::vector<int> targets;
    for (const auto* blocks : { &quietBlocks, &oneBlocks, &bothBlocks })
    {
        const auto chosen = spread (*blocks, flushTargets);
        targets.insert (targets.end(), chosen.begin(), chosen.end());
    }
    // The replay below walks the targets with a single index, which works only in ascending order.
    // The three lists share no block, so there are no duplicates.
    std::sort (targets.begin(), targets.end());

    std::vector<Timed> coldTimes (targets.size());
    for (int pass = 0; pass < flushedRuns && ! targets.empty(); ++pass)
    {
        auto run = makeRun();
        size_t next = 0;
        // The whole run is replayed, not just the targets, so that each target meets the same
        // processor state as in the warm passes.
        for (int b = 0; b < numBlocks; ++b)
        {
            // next moves on only once its target has been timed, so coldTimes[i] belongs to
            // targets[i].
            const bool target = next < targets.size() && targets[next] == b;
            if (target)
                flushCaches();

            const double wallStart = wallSeconds();
            const double cpuStart = threadCpuSeconds();
            const Splices s = run (b);
            const double cpu = threadCpuSeconds() - cpuStart;
            const double wall = wallSeconds() - wallStart;

            if (s != splices[static_cast<size_t> (b)])
                ++result.mismatches;
            if (target)
                coldTimes[next++].keepLeast (cpu, wall);
        }
    }

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& s = splices[static_cast<size_t> (targets[i])];
        include (result.flushed, coldTimes[i]);
        if (s[0] && s[1])
            include (result.flushedBothSplice, coldTimes[i]);
    }

    return result;
}

void printWorstBlockHeader (double blockSeconds, int passes)
{
    std::printf ("CPU time per block in us and as %% of the block's %.1f us; each block's time is its least of %d runs "
                 "(after a flush: of %d runs)\n",
                 1.0e6 * blockSeconds, passes, flushedRuns);
    std::printf ("%-10s %6s %5s %5s | %7s | %16s | %16s | %16s | %16s | %16s | %s\n", "setting", "blocks", "both", "one",
                 "median", "worst block", "both splice", "one splice", "after a flush", "flush + both", "worst wall, raw worst CPU");
}

void printWorstBlockRow (const std::string& name, const WorstBlocks& r, double blockSeconds)
{
    std::printf ("%-10s %6d %5d %5d | %7.1f", name.c_str(), r.any.count, r.bothSplice.count, r.oneSplice.count,
                 1.0e6 * r.medianCpu);
    printCell (r.any, blockSeconds);
    printCell (r.bothSplice, blockSeconds);
    printCell (r.oneSplice, blockSeconds);
    printCell (r.flushed, blockSeconds);
    printCell (r.flushedBothSplice, blockSeconds);
    // The wall time is the worst of the blocks' least times, while the raw CPU time is a single
    // measurement from any warm pass after the warm-up.
    std::printf (" | %7.1f us, %7.1f us", 1.0e6 * r.any.wall, 1.0e6 * r.rawWorstCpu);
    if (r.mismatches != 0)
        std::printf ("  (%d blocks spliced differently between runs)", r.mismatches);
    std::printf ("\n");
}

// Even rounds run warm and odd ones cold, so a slow drift of the machine touches both alike. With
// 3 runs the event is run 6 times.
EventTimes measureEvents (const EventRun& run, int numEvents, int runs)
{
    const auto n = static_cast<size_t> (numEvents);
    const double none = std::numeric_limits<double>::infinity();
    EventTimes result { std::vector<double> (n, none), std::vector<double> (n, none) };
    std::vector<double> times (n, none);

    for (int r = 0; r < 2 * runs; ++r)
    {
        const bool flush = (r % 2) == 1;
        // Clearing to infinity means a block the run leaves unmeasured cannot inherit the previous
        // round's time; if no round measures it, printTimeCell shows "-".
        std::fill (times.begin(), times.end(), none);
        run (flush, times);
        auto& least = flush ? result.cold : result.warm;
        for (size_t i = 0; i < n; ++i)
            least[i] = std::min (least[i], times[i]);
    }
    return result;
}

void printTimeCell (double seconds, double blockSeconds)
{
    if (! std::isfinite (seconds))
        std::printf (" | %16s", "-");
    else
        std::printf (" | %7.1f %6.1f %%", 1.0e6 * seconds, 100.0 * seconds / blockSeconds);
}
} // namespace BenchTools
