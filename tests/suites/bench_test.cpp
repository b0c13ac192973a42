// The start-up benchmark's own logic: the median it takes, the table its
// script makes of known figures, and its peers linked as the table says.

#include "elf.hpp"
#include "median.hpp"

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

TEST(Bench, TakesTheMedianOfTheFigures)
{
    EXPECT_EQ(median(std::vector<double>{7.0}), 7.0);
    EXPECT_EQ(median(std::vector<double>{9.0, 1.0, 5.0}), 5.0);
    EXPECT_EQ(median(std::vector<long>{3, 900, 1, 2, 800}), 3);
    EXPECT_EQ(median(std::vector<long>{4, 1, 3, 2}), 3);
}

// The script's report of figures whose ratios are known and differ in every
// column, whole: a column taken from the wrong figure, or a ratio over the
// wrong row, changes it.  It fits one 80x24 screen, a line left for the
// prompt.
TEST(Bench, ReportsTheFiguresAndMixdivsRatiosOnOneScreen)
{
    const std::string stand_ins = MIXDIV_STAND_INS "/bench";
    const std::vector<std::string> args{"PATH=" + stand_ins + ":/usr/bin:/bin",
                                        MIXDIV_BENCH_MEASURE,
                                        stand_ins + "/startup",
                                        stand_ins + "/mixdiv",
                                        stand_ins + "/mixdiv-shared",
                                        stand_ins + "/printf_default",
                                        stand_ins + "/printf_static",
                                        stand_ins + "/f2c_plain",
                                        stand_ins + "/floor"};
    const auto result = child::run("/usr/bin/env", {.args = args});
    mixdiv::expect_exit(result, 0);
    const auto heading_end = result.out.find('\n');
    ASSERT_NE(heading_end, std::string::npos) << result.out;
    EXPECT_TRUE(result.out.starts_with("Start-up of one run, ")) << result.out;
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

instructions: user-space, whole process, counted by callgrind; wall: median
of the rounds' mean per run; peak: the program's own maximum resident set as
it exits, median of 21 runs. Over: mixdiv's figure divided by the floor's
(what any start-up costs), printf's (what libf2c and mixdiv add) and libf2c's
(what mixdiv adds to libf2c itself).
)");
    EXPECT_LE(std::ranges::count(result.out, '\n'), 23);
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

struct Peer {
    const char *name;
    const char *path;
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
