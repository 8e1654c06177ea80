// Whole-program measures of pensetup on an 80x25 pseudo-terminal: how many
// bytes it sends for the first draw and for each kind of key, how long it
// takes to start and to work through pasted input, and how much memory it
// needs. Every figure is a median over repeated runs, printed beside its target.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "pty_child.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr const char* KEY_UP = "\x1b[A";
constexpr const char* KEY_DOWN = "\x1b[B";
constexpr const char* KEY_RIGHT = "\x1b[C";
constexpr const char* KEY_LEFT = "\x1b[D";
constexpr const char* KEY_BACKSPACE = "\x7f";
constexpr const char* KEY_INTERRUPT = "\x03";
constexpr const char* LAST_FORM_TEXT = "selections.";

struct Options {
    std::string pensetup = PENSETUP_PATH;
    std::string one_word = ONE_WORD_PATH;
    std::string echo = "/bin/echo";
    std::string true_program = "/bin/true";
    std::string static_pensetup;  // empty: the static build is not measured
    int runs = 31;
};

struct Figures {
    std::string draw;  // the first draw, byte for byte
    std::vector<double> draw_ms, echo_ms, one_word_ms;
    std::vector<double> max_rss_kib, own_peak_kib;
    std::vector<double> start_cpu_ms;  // CPU time of a run that only draws
    std::vector<double> static_draw_ms, true_ms;
    std::vector<double> peak_normal_kib, peak_static_kib, peak_true_kib;  // VmHWM at exit
    int draw_mismatches = 0;
    int redraws = 0;
    int failed_saves = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A fresh empty directory for each run, so that no config.pen is loaded.
struct ScratchDir {
    fs::path path;
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "pensetup-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchDir() { fs::remove_all(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

std::vector<std::string> environment(const std::string& locale, const fs::path& home)
{
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=" + locale, "HOME=" + home.string()};
}

PtyChild start_pensetup(const Options& o, const ScratchDir& dir, const std::string& locale = "C.UTF-8")
{
    return spawn_in_pty({o.pensetup}, environment(locale, dir.path), dir.path.string(), ROWS, COLUMNS);
}

double cpu_ms(const ChildEnd& end)
{
    const auto ms = [](const timeval& t) { return 1000.0 * static_cast<double>(t.tv_sec) + t.tv_usec / 1000.0; };
    return ms(end.usage.ru_utime) + ms(end.usage.ru_stime);
}

double rss_kib(const ChildEnd& end)
{
    return static_cast<double>(end.usage.ru_maxrss);
}

// The peak resident size of the program's own image, which, unlike the
// rusage figure, leaves out the pages of the bench copied by the fork.
double own_peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// Learns the first draw by waiting until the program falls silent.
std::string reference_draw(const Options& o, const std::string& locale, bool colors = true)
{
    ScratchDir dir;
    std::vector<std::string> env = environment(locale, dir.path);
    if (!colors)
        env.push_back("NO_COLOR=1");
    PtyChild child = spawn_in_pty({o.pensetup}, env, dir.path.string(), ROWS, COLUMNS);
    read_until_size(child, 1, 5000);
    read_until_quiet(child, 300, 5000);
    std::string draw = child.output;
    write_keys(child, KEY_INTERRUPT);
    finish_child(child);
    if (draw.find(LAST_FORM_TEXT) == std::string::npos)
        throw std::runtime_error("the form was not drawn (no \"selections.\" in " + std::to_string(draw.size()) +
                                 " bytes)");
    return draw;
}

double time_one_word(const std::vector<std::string>& argv)
{
    ScratchDir dir;
    PtyChild child = spawn_in_pty(argv, environment("C.UTF-8", dir.path), dir.path.string(), ROWS, COLUMNS);
    // The slave's output processing turns the line end into CR LF.
    if (!read_until_size(child, std::strlen("ready\r\n"), 5000))
        throw std::runtime_error(argv[0] + " printed nothing");
    const double ms = ms_since(child.started, child.last_output_at);
    finish_child(child);
    return ms;
}

// Starts pensetup and waits for the whole first draw; false when what came
// differs from the reference.
bool wait_for_draw(PtyChild& child, const std::string& draw)
{
    if (!read_until_size(child, draw.size(), 5000))
        return false;
    return child.output == draw;
}

// From start until a program that prints nothing has ended: the slave side of
// its terminal closes as it exits.
double time_until_end(const std::string& program)
{
    ScratchDir dir;
    PtyChild child = spawn_in_pty({program}, environment("C.UTF-8", dir.path), dir.path.string(), ROWS, COLUMNS);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!child.hung_up) {
        if (Clock::now() > deadline)
            throw std::runtime_error(program + " did not end");
        read_some(child, 100);
    }
    const double ms = ms_since(child.started, Clock::now());
    finish_child(child);
    return ms;
}

struct DrawRun {
    double ms;
    ChildEnd end;
};

// Start until the whole first draw has come, which must be the reference one.
DrawRun timed_draw(const std::string& program, Figures& f)
{
    ScratchDir dir;
    PtyChild child = spawn_in_pty({program}, environment("C.UTF-8", dir.path), dir.path.string(), ROWS, COLUMNS);
    const bool same = wait_for_draw(child, f.draw);
    const double ms = ms_since(child.started, child.last_output_at);
    read_until_quiet(child, 20, 1000);
    if (!same || child.output != f.draw)
        ++f.draw_mismatches;
    write_keys(child, KEY_INTERRUPT);
    return {ms, finish_child(child)};
}

void measure_start(const Options& o, Figures& f)
{
    for (int run = 0; run < o.runs; ++run) {
        f.echo_ms.push_back(time_one_word({o.echo, "ready"}));
        f.one_word_ms.push_back(time_one_word({o.one_word}));
        f.true_ms.push_back(time_until_end(o.true_program));
        const DrawRun normal = timed_draw(o.pensetup, f);
        f.draw_ms.push_back(normal.ms);
        f.max_rss_kib.push_back(rss_kib(normal.end));
        f.start_cpu_ms.push_back(cpu_ms(normal.end));
        if (!o.static_pensetup.empty())
            f.static_draw_ms.push_back(timed_draw(o.static_pensetup, f).ms);
    }
}

// The peak resident size at exit of a run that draws the form, types a pen
// and saves; with form false, of a run of a program that only ends.
double peak_at_exit_kib(const std::string& program, const Figures& f, bool form)
{
    ScratchDir dir;
    PtyChild child =
        spawn_in_pty({program}, environment("C.UTF-8", dir.path), dir.path.string(), ROWS, COLUMNS, /*traced=*/true);
    if (form) {
        read_until_size(child, f.draw.size(), 5000);
        write_keys(child, "57\r");
    }
    const double kib = peak_kib_at_exit(child, 5000);
    finish_child(child);
    return kib;
}

void measure_peaks(const Options& o, Figures& f)
{
    const int runs = std::max(3, o.runs / 3);
    for (int run = 0; run < runs; ++run) {
        f.peak_true_kib.push_back(peak_at_exit_kib(o.true_program, f, false));
        f.peak_normal_kib.push_back(peak_at_exit_kib(o.pensetup, f, true));
        if (!o.static_pensetup.empty())
            f.peak_static_kib.push_back(peak_at_exit_kib(o.static_pensetup, f, true));
    }
}

struct KeyStep {
    const char* name;
    std::string bytes;
    int target;
};

// From the first field's tens cell: every kind of key once, each where it
// does what its name says.
const std::vector<KeyStep>& key_steps()
{
    static const std::vector<KeyStep> steps{
        {"digit", "5", 1},       {"digit to next field", "7", 7}, {"arrow Down", KEY_DOWN, 4},
        {"arrow Up", KEY_UP, 4}, {"arrow Right", KEY_RIGHT, 4},   {"arrow Left", KEY_LEFT, 4},
        {"digit", "4", 1},       {"Backspace", KEY_BACKSPACE, 3},
    };
    return steps;
}

// A run whose first draw is over and checked, ready for keys.
PtyChild start_drawn(const Options& o, Figures& f, const ScratchDir& dir)
{
    PtyChild child = start_pensetup(o, dir);
    if (!wait_for_draw(child, f.draw))
        ++f.draw_mismatches;
    read_until_quiet(child, 20, 1000);
    return child;
}

// Bytes per key, indexed like key_steps().
std::vector<std::vector<double>> measure_keys(const Options& o, Figures& f)
{
    std::vector<std::vector<double>> bytes(key_steps().size());
    const int runs = std::max(3, o.runs / 3);
    for (int run = 0; run < runs; ++run) {
        ScratchDir dir;
        PtyChild child = start_drawn(o, f, dir);
        for (std::size_t i = 0; i < key_steps().size(); ++i) {
            const std::size_t before = child.output.size();
            write_keys(child, key_steps()[i].bytes);
            read_until_quiet(child, 40, 2000);
            const std::string sent = child.output.substr(before);
            if (sent.find("\x1b[2J") != std::string::npos || sent.size() > 64)
                ++f.redraws;
            bytes[i].push_back(static_cast<double>(sent.size()));
        }
        f.own_peak_kib.push_back(own_peak_kib(child.pid));
        write_keys(child, "\r");
        const ChildEnd end = finish_child(child);
        f.max_rss_kib.push_back(rss_kib(end));
        std::ifstream saved(dir.path / "config.pen", std::ios::binary);
        const std::string pens{std::istreambuf_iterator<char>(saved), {}};
        const bool exited_0 = WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
        if (!exited_0 || pens.size() != 32 || pens[0] != 57 || pens[1] != 0)
            ++f.failed_saves;
    }
    return bytes;
}

// Digits 0-8 and the four arrows, ending on Left and 9: the only 9 typed goes
// into a tens cell, so the program's very last output byte is that 9.
std::string burst_keys(int count)
{
    const char* arrows[] = {KEY_DOWN, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_DOWN};
    std::string keys;
    for (int i = 0; i < count - 2; ++i)
        keys += i % 4 == 3 ? std::string(arrows[(i / 4) % 6]) : std::string(1, static_cast<char>('0' + i % 9));
    keys += KEY_LEFT;
    keys += '9';
    return keys;
}

struct Burst {
    int keys;
    std::vector<double> ms;
    std::vector<double> output_bytes;
    std::vector<double> cpu_ms;  // the program's, start-up included
};

void measure_burst(const Options& o, Figures& f, Burst& burst, int runs)
{
    const std::string keys = burst_keys(burst.keys);
    for (int run = 0; run < runs; ++run) {
        ScratchDir dir;
        PtyChild child = start_drawn(o, f, dir);
        const std::size_t before = child.output.size();
        const auto start = Clock::now();
        write_keys(child, keys);
        Clock::time_point end{};
        // A motion such as ESC [ 1 9 A cut by a read also ends in 9: only a 9
        // that is not followed by more output is the last key's.
        for (;;) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (child.output.size() == before || child.output.back() != '9') {
                if (Clock::now() > deadline || child.hung_up)
                    throw std::runtime_error("the burst's last key never showed");
                read_some(child, 100);
            }
            end = child.last_output_at;
            if (read_until_quiet(child, 50, 1000) == 0)
                break;
        }
        burst.ms.push_back(ms_since(start, end));
        burst.output_bytes.push_back(static_cast<double>(child.output.size() - before));
        write_keys(child, KEY_INTERRUPT);
        const ChildEnd child_end = finish_child(child);
        f.max_rss_kib.push_back(rss_kib(child_end));
        burst.cpu_ms.push_back(cpu_ms(child_end));
    }
}

void print_row(const std::string& figure, const std::string& measured, const std::string& target, bool ok)
{
    std::printf("%-40s %14s   %-22s %s\n", figure.c_str(), measured.c_str(), target.c_str(), ok ? "ok" : "MISSED");
}

void print_info(const std::string& figure, const std::string& measured)
{
    std::printf("%-40s %14s\n", figure.c_str(), measured.c_str());
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

Options parse_options(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--program" && i + 1 < argc) {
            // Each run starts in a scratch directory of its own.
            o.pensetup = fs::absolute(argv[++i]).string();
        } else if (arg == "--static" && i + 1 < argc) {
            o.static_pensetup = fs::absolute(argv[++i]).string();
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--program PATH] [--static PATH]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse_options(argc, argv);
    // A child that goes away early must not kill the bench with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Figures f;
        f.draw = reference_draw(o, "C.UTF-8");
        const std::size_t plain_draw = reference_draw(o, "C.UTF-8", false).size();
        const std::size_t ascii_draw = reference_draw(o, "C").size();
        measure_start(o, f);
        measure_peaks(o, f);
        const auto key_bytes = measure_keys(o, f);
        std::vector<Burst> bursts{{1000, {}, {}, {}}, {10000, {}, {}, {}}, {100000, {}, {}, {}}};
        for (Burst& b : bursts)
            measure_burst(o, f, b, b.keys >= 100000 ? std::max(3, o.runs / 4) : o.runs);

        std::printf("pensetup on a %dx%d pseudo-terminal, LC_ALL=C.UTF-8, medians of %d runs (key and\n"
                    "100,000-key figures: %d and %d runs)\n%s\n\n",
                    COLUMNS, ROWS, o.runs, std::max(3, o.runs / 3), std::max(3, o.runs / 4), o.pensetup.c_str());
        std::printf("%-40s %14s   %-22s %s\n", "figure", "measured", "target", "");

        const double draw_bytes = static_cast<double>(f.draw.size());
        print_row("first draw, bytes", format("%.0f", draw_bytes), "<= 1400", draw_bytes <= 1400);
        print_row("  same draw without colours (NO_COLOR=1)", format("%.0f", static_cast<double>(plain_draw)),
                  "<= 1200", plain_draw <= 1200);
        print_info("  same draw, C locale (| for the bars)", format("%.0f", static_cast<double>(ascii_draw)));

        const double echo = median(f.echo_ms);
        const double one_word = median(f.one_word_ms);
        const double baseline = std::min(echo, one_word);
        const double draw_ms = median(f.draw_ms);
        print_row("start until form drawn, ms", format("%.3f", draw_ms),
                  "<= 1.5 x " + format("%.3f", baseline) + " = " + format("%.3f", 1.5 * baseline),
                  draw_ms <= 1.5 * baseline);
        print_info("  trivial program: /bin/echo, ms", format("%.3f", echo));
        print_info("  trivial program: C++ one_word, ms", format("%.3f", one_word));
        print_info("  program's CPU time to start and draw, ms", format("%.3f", median(f.start_cpu_ms)));

        for (std::size_t i = 0; i < key_steps().size(); ++i) {
            const double bytes = median(key_bytes[i]);
            const int target = key_steps()[i].target;
            print_row(std::string("bytes for a key: ") + key_steps()[i].name, format("%.0f", bytes),
                      "<= " + std::to_string(target), bytes <= target && maximum(key_bytes[i]) <= target);
        }
        print_row("redraws after a key", std::to_string(f.redraws), "0", f.redraws == 0);

        double per_key_1k = 0;
        for (const Burst& b : bursts) {
            const double ms = median(b.ms);
            const double us_per_key = 1000 * ms / b.keys;
            if (b.keys == 1000)
                per_key_1k = us_per_key;
            const std::string name = "burst of " + std::to_string(b.keys) + " keys, ms";
            if (b.keys == 10000)
                print_row(name, format("%.3f", ms), "< 5", ms < 5);
            else
                print_info(name, format("%.3f", ms));
            print_info("  per key, us", format("%.4f", us_per_key));
            print_info("  output, bytes", format("%.0f", median(b.output_bytes)));
            print_info("  program's CPU time beyond start-up, ms",
                       format("%.3f", median(b.cpu_ms) - median(f.start_cpu_ms)));
        }
        const double per_key_100k = 1000 * median(bursts[2].ms) / bursts[2].keys;
        const double growth = per_key_100k / per_key_1k;
        print_row("per-key time, 100,000 vs 1,000 keys", format("%.2f x", growth), "linear (<= 2 x)", growth <= 2);

        const double rss = median(f.max_rss_kib);
        print_row("peak memory (wait4 max RSS), KiB", format("%.0f", rss), "< 2048", rss < 2048);
        print_info("  largest of all runs, KiB", format("%.0f", maximum(f.max_rss_kib)));
        print_info("  program's own peak (VmHWM), KiB", format("%.0f", median(f.own_peak_kib)));

        // The one file of a static build against a dynamically linked
        // /bin/true, which does nothing at all.
        const double true_ms = median(f.true_ms);
        std::printf("\nstatic build: %s\n", o.static_pensetup.empty() ? "not measured (name one with --static PATH)"
                                                                      : o.static_pensetup.c_str());
        if (!o.static_pensetup.empty()) {
            const double static_ms = median(f.static_draw_ms);
            print_row("start until form drawn, static, ms", format("%.3f", static_ms),
                      "<= /bin/true " + format("%.3f", true_ms), static_ms <= true_ms);
        }
        print_info("  normal build, ms", format("%.3f", draw_ms));
        print_info("  /bin/true, start until it has ended, ms", format("%.3f", true_ms));
        if (!o.static_pensetup.empty()) {
            const double peak = median(f.peak_static_kib);
            print_row("peak resident at exit, static, KiB", format("%.0f", peak), "<= 512", peak <= 512);
        }
        print_info("  normal build (VmHWM at exit), KiB", format("%.0f", median(f.peak_normal_kib)));
        print_info("  /bin/true (VmHWM at exit), KiB", format("%.0f", median(f.peak_true_kib)));

        const bool sound = f.draw_mismatches == 0 && f.failed_saves == 0;
        if (f.draw_mismatches != 0)
            std::printf("\n%d runs drew something other than the reference draw\n", f.draw_mismatches);
        if (f.failed_saves != 0)
            std::printf("\n%d runs did not save 57 for colour 0 with exit status 0\n", f.failed_saves);
        return sound ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pensetup_bench: %s\n", e.what());
        return 1;
    }
}
