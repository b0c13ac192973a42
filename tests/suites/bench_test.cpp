// The start-up benchmark's own logic: the median it takes, the table its
// script makes of known figures, and its peers linked as the table says.

#include "elf.hpp"
#include "median.hpp"

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <ostream>
#include <ratio>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations

namespace {

TEST(Bench, TakesTheMedianOfTheFigures)
{
    EXPECT_EQ(median(std::vector<double>{7.0}), 7.0);
    EXPECT_EQ(median(std::vector<double>{9.0, 1.0, 5.0}), 5.0);
    EXPECT_EQ(median(std::vector<long>{3, 900, 1, 2, 800}), 3);
    EXPECT_EQ(median(std::vector<long>{4, 1, 3, 2}), 3);
}

const std::string stand_ins = MIXDIV_STAND_INS "/bench";

// The script's stand-in programs, in the table's order, each a file of its
// figures that the stand-in valgrind and driver report.
const std::vector<std::string> rows{"mixdiv", "mixdiv-shared", "printf_default", "printf_static", "f2c_plain", "floor"};

// measure.sh on the stand-in driver and the programs in directory, in a
// caller's environment that holds a variable of 20 KB, which would change
// callgrind's count; the stand-in valgrind counts only in an empty one,
// and with vgdb off.
child::Result measure(const std::filesystem::path &directory)
{
    std::vector<std::string> args{"PATH=" + stand_ins + ":/usr/bin:/bin",
                                  "MIXDIV_BENCH_CALLER=" + std::string(20480, 'x'), MIXDIV_BENCH_MEASURE,
                                  stand_ins + "/startup"};
    std::ranges::transform(rows, std::back_inserter(args),
                           [&directory](const std::string &row) { return directory / row; });
    return child::run("/usr/bin/env", {.args = args});
}

// The script's report of figures whose ratios are known and differ in every
// column, whole: a column taken from the wrong figure, or a ratio over the
// wrong row, changes it.  It takes 19 lines of a 24-line screen, which
// leaves room for build.sh's four and the prompt, and 80 columns.
TEST(Bench, ReportsTheFiguresAndMixdivsRatiosOnOneScreen)
{
    const auto result = measure(stand_ins);
    mixdiv::expect_exit(result, 0);
    const auto heading_end = result.out.find('\n');
    ASSERT_NE(heading_end, std::string::npos) << result.out;
    EXPECT_TRUE(result.out.starts_with("Start-up of one run: ")) << result.out;
    EXPECT_NE(result.out.substr(0, heading_end).find("whole machine's load average"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(heading_end + 1), R"(
| program | instructions | wall (µs) | peak (KiB) |
|---|--:|--:|--:|
| mixdiv (default: static-pie) | 36800 | 768 | 690 |
| mixdiv (MIXDIV_STATIC=OFF) | 220800 | 1280 | 1932 |
| printf (toolchain defaults) | 110400 | 960 | 1518 |
| printf (linked as mixdiv) | 32000 | 640 | 552 |
| libf2c, plainest (linked as mixdiv) | 40000 | 800 | 690 |
| floor (one write(2), no libc) | 5 | 320 | 8 |

| mixdiv (default: static-pie) over | instructions | wall | peak |
|---|--:|--:|--:|
| floor (one write(2), no libc) | 7360.00 | 2.40 | 86.25 |
| printf (linked as mixdiv) | 1.15 | 1.20 | 1.25 |
| libf2c, plainest (linked as mixdiv) | 0.92 | 0.96 | 1.00 |

instructions: user space, whole process, by callgrind; wall: median of rounds'
mean per run; peak: own resident set at exit, median of 21; over: mixdiv/row.
)");
    EXPECT_LE(std::ranges::count(result.out, '\n'), 19);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Characters, not bytes: a UTF-8 continuation byte starts none.
        const auto characters =
            std::ranges::count_if(line, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; });
        EXPECT_LE(characters, 80) << line;
    }
}

// Each peer prints the program's line, on the same streams and with the
// same status: the table compares ways of printing one line.
TEST(Bench, PeersPrintTheProgramsLine)
{
    const auto program = mixdiv::run(mixdiv::program, {});
    for (const char *peer :
         {MIXDIV_BENCH_PRINTF_DEFAULT, MIXDIV_BENCH_PRINTF_STATIC, MIXDIV_BENCH_F2C_PLAIN, MIXDIV_BENCH_FLOOR}) {
        const auto result = child::run(peer, {});
        EXPECT_EQ(result.out, program.out) << peer;
        EXPECT_EQ(result.err, program.err) << peer;
        EXPECT_EQ(result.status, program.status) << peer;
    }
}

// Figures that make no sense, in one row's file: the script stops, with a
// reason, and prints no table.
struct Nonsense {
    std::string name;
    std::string row;     // the stand-in program whose file holds them
    std::string figures; // instructions, wall, peak; further lines are a child's output in the driver's
};

void PrintTo(const Nonsense &nonsense, std::ostream *out)
{
    *out << nonsense.name;
}

class Figures : public testing::TestWithParam<Nonsense> {};

TEST_P(Figures, ThatMakeNoSenseStopTheScript)
{
    std::string directory = std::filesystem::temp_directory_path() / "mixdiv-bench-XXXXXX";
    ASSERT_NE(::mkdtemp(directory.data()), nullptr);
    for (const std::string &row : rows) {
        std::filesystem::copy_file(std::filesystem::path(stand_ins) / row, std::filesystem::path(directory) / row);
    }
    std::ofstream(std::filesystem::path(directory) / GetParam().row, std::ios::trunc) << GetParam().figures;
    const auto result = measure(directory);
    std::filesystem::remove_all(directory);
    mixdiv::expect_exit(result, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(MIXDIV_BENCH_MEASURE ": "), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Stands, Figures,
                         testing::Values(Nonsense{"no_instructions", "printf_static", "0 640 552\n"},
                                         Nonsense{"no_wall_time", "printf_static", "32000 0.0 552\n"},
                                         Nonsense{"a_wall_time_not_a_number", "f2c_plain", "40000 -nan 690\n"},
                                         Nonsense{"a_wall_time_below_zero", "mixdiv", "36800 -768.0 690\n"},
                                         Nonsense{"no_peak", "floor", "5 320 0\n"},
                                         Nonsense{"a_peak_below_zero", "floor", "5 320 -1\n"},
                                         Nonsense{"figures_missing", "printf_default", "110400\n"},
                                         Nonsense{"a_figure_too_many", "printf_static", "32000 640 552 7\n"},
                                         Nonsense{"a_line_too_many", "floor", "5 320 8\nfloor 320 8\n"},
                                         Nonsense{"a_childs_line_in_the_drivers_output", "mixdiv-shared",
                                                  "220800 1280 1932\n      13.50\n"}),
                         testing::PrintToStringParamName());

// The real driver, three rounds of twenty runs, on a program that reads
// and writes a line and takes at least 5 ms a run, and on the floor, which
// writes its line: a line for each, its path and two figures, and nothing
// else on its streams or taken from its input.  The figures: each program's
// time per run at least its floor; two of the three rounds at or above
// the median, runs times the median twice is at most all the driver's
// time (a time per round, or per run times the rounds, is too large);
// peaks above zero.
TEST(Bench, DriverGivesEachProgramsTimePerRunAndPeak)
{
    constexpr int rounds = 3;
    constexpr int runs = 20;
    const std::vector<std::string> programs{stand_ins + "/sleeps", MIXDIV_BENCH_FLOOR};
    std::vector<std::string> args{std::to_string(rounds), std::to_string(runs)};
    args.insert(args.end(), programs.begin(), programs.end());
    const auto start = std::chrono::steady_clock::now();
    const auto result = child::run(MIXDIV_BENCH_STARTUP, {.args = args, .input = child::Input::data});
    const double elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    mixdiv::expect_exit(result, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.input_left, child::input_bytes);

    std::istringstream lines(result.out);
    double all_runs = 0;
    for (const std::string &program : programs) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << result.out;
        std::istringstream fields(line);
        std::string path;
        double wall = 0;
        long peak = 0;
        std::string extra;
        ASSERT_TRUE(fields >> path >> wall >> peak) << line;
        EXPECT_FALSE(fields >> extra) << line;
        EXPECT_EQ(path, program);
        EXPECT_GT(wall, 0) << line;
        EXPECT_GT(peak, 0) << line;
        all_runs += 2 * runs * wall;
        if (program.ends_with("/sleeps")) {
            EXPECT_GE(wall, 5000) << line;
        }
    }
    std::string more;
    EXPECT_FALSE(std::getline(lines, more)) << result.out;
    EXPECT_LE(all_runs, elapsed) << result.out;
}

struct Peer {
    const char *name = nullptr;
    const char *path = nullptr;
};

// The rows "linked as mixdiv" are: position-independent, self-contained and
// bound at load as mixdiv is; the toolchain's default asks for the dynamic
// loader; the floor is a plain static executable.
TEST(Bench, PeersAreLinkedAsTheTableSays)
{
    const elf::Elf mixdiv = elf::read_elf(mixdiv::program);
    for (const Peer peer : {Peer{.name = "printf_static", .path = MIXDIV_BENCH_PRINTF_STATIC},
                            Peer{.name = "f2c_plain", .path = MIXDIV_BENCH_F2C_PLAIN}}) {
        const elf::Elf elf = elf::read_elf(peer.path);
        EXPECT_EQ(elf.header.e_type, mixdiv.header.e_type) << peer.name;
        EXPECT_EQ(elf.tag(DT_FLAGS_1), mixdiv.tag(DT_FLAGS_1)) << peer.name;
        EXPECT_EQ(elf.tag(DT_FLAGS), mixdiv.tag(DT_FLAGS)) << peer.name;
        EXPECT_EQ(elf.segment(PT_INTERP), nullptr) << peer.name;
        EXPECT_FALSE(elf.has_tag(DT_NEEDED)) << peer.name;
        EXPECT_NE(elf.segment(PT_GNU_RELRO), nullptr) << peer.name;
    }
    EXPECT_NE(elf::read_elf(MIXDIV_BENCH_PRINTF_DEFAULT).segment(PT_INTERP), nullptr);
    const elf::Elf floor = elf::read_elf(MIXDIV_BENCH_FLOOR);
    EXPECT_EQ(floor.header.e_type, ET_EXEC);
    EXPECT_EQ(floor.segment(PT_INTERP), nullptr);
}

} // namespace
