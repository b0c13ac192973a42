// The documents' examples, run: each transcript in the README and the
// manual page shows what the program prints and how it ends, as a shell
// session, and the statuses the manual page names are those it ends with,
// the signals it names those the suite sends.  The README's commands in its
// prose name what exists.

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <string.h> // NOLINT(modernize-deprecated-headers): for sigabbrev_np, glibc's

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A session: its commands, each after a prompt "$ ", and what they print,
// each line with its line end.
struct Session {
    std::string commands;
    std::string output;
};

// The blocks between a line that starts with open and one that starts with
// close.
std::vector<std::vector<std::string>> blocks_of(const std::string &text, const std::string &open,
                                                const std::string &close)
{
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (const auto &line : lines_of(text)) {
        if (!inside && line.starts_with(open)) {
            blocks.emplace_back();
            inside = true;
        } else if (inside && line.starts_with(close)) {
            inside = false;
        } else if (inside) {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

// The sessions among blocks: those that start with a prompt.  Lines left
// out of what they print are those starting with leave_out, if it is set.
std::vector<Session> sessions_of(const std::vector<std::vector<std::string>> &blocks, const std::string &leave_out)
{
    std::vector<Session> sessions;
    for (const auto &block : blocks) {
        if (block.empty() || !block.front().starts_with("$ ")) {
            continue;
        }
        Session session;
        for (const auto &line : block) {
            if (line.starts_with("$ ")) {
                session.commands += line.substr(2) + "\n";
            } else if (leave_out.empty() || !line.starts_with(leave_out)) {
                session.output += line + "\n";
            }
        }
        sessions.push_back(session);
    }
    return sessions;
}

std::string quoted(const std::string &word)
{
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
    }
    return quoted + "'";
}

void write_script(const std::filesystem::path &path, const std::string &body)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A directory as a clone is after `./build.sh run`, the program at
// build/program/mixdiv and installed as `mixdiv`; its build.sh is a
// stand-in whose `run` prints what the real one prints on standard output.
std::filesystem::path clone_after_run(const std::string &name)
{
    std::filesystem::path directory = std::filesystem::path(MIXDIV_DOCUMENTS_SCRATCH) / name;
    std::filesystem::remove_all(directory);
    std::string program = "exec";
    for (const auto &word : mixdiv::emulator) {
        program += " " + quoted(word);
    }
    program += " " + quoted(mixdiv::program) + " \"$@\"\n";
    write_script(directory / "bin/mixdiv", program);
    write_script(directory / "build/program/mixdiv", program);
    write_script(directory / "build.sh", "[ \"$*\" = run ] || { echo \"only run stands in: $*\"; exit 127; }\n"
                                         "exec mixdiv\n");
    return directory;
}

// The session's commands, run in one shell in directory, with its
// standard error in its output, as a terminal shows them.
child::Result run_in(const std::filesystem::path &directory, const Session &session)
{
    return child::run("/bin/sh", {.args = {"-c", R"(cd "$1" && PATH=$PWD/bin:$PATH && exec 2>&1 && eval "$2")", "sh",
                                           directory.string(), session.commands}});
}

// The README's sessions, in its fenced blocks.  The lines of build.sh's
// steps say what this machine did, and are left out.
TEST(Documents, TheReadmesSessionsRunAsShown)
{
    const auto readme = mixdiv::read_file(MIXDIV_README);
    const auto sessions = sessions_of(blocks_of(readme, "```", "```"), "build.sh: ");
    ASSERT_FALSE(sessions.empty()) << "no session in " << MIXDIV_README;
    const auto directory = clone_after_run("readme");
    for (const auto &session : sessions) {
        const auto result = run_in(directory, session);
        EXPECT_EQ(result.out, session.output) << session.commands;
        EXPECT_FALSE(result.timed_out) << session.commands;
    }
}

// Each of the manual page's examples is a session, and runs as shown.
TEST(Documents, TheManualPagesExamplesRunAsShown)
{
    const auto page = mixdiv::read_file(MIXDIV_MANUAL_PAGE);
    const auto blocks = blocks_of(page, ".EX", ".EE");
    ASSERT_FALSE(blocks.empty()) << "no example in " << MIXDIV_MANUAL_PAGE;
    for (const auto &block : blocks) {
        ASSERT_FALSE(block.empty());
        EXPECT_TRUE(block.front().starts_with("$ ")) << "an example that shows no command: " << block.front();
        for (const auto &line : block) {
            EXPECT_EQ(line.find('\\'), std::string::npos) << "an escape, which this test does not read: " << line;
        }
    }
    const auto directory = clone_after_run("manual");
    for (const auto &session : sessions_of(blocks, "")) {
        const auto result = run_in(directory, session);
        EXPECT_EQ(result.out, session.output) << session.commands;
        EXPECT_FALSE(result.timed_out) << session.commands;
    }
}

// The first number that pattern's group catches in text, or -1.
long number_in(const std::string &text, const std::string &pattern)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        return -1;
    }
    return std::stol(match[1].str());
}

// The page's account of the line against the line the program prints:
// its length, the field's width and decimals, and the bytes it writes.
TEST(Documents, TheManualPagesColumnsAreTheLines)
{
    const auto page = mixdiv::read_file(MIXDIV_MANUAL_PAGE);
    const auto result = mixdiv::run(mixdiv::program, {});
    mixdiv::expect_normal(result);
    const auto line = result.out;
    const auto length = static_cast<long>(line.size()) - 1; // without the line end
    const auto point = line.rfind('.');
    ASSERT_NE(point, std::string::npos) << line;
    const auto decimals = length - static_cast<long>(point) - 1;
    EXPECT_EQ(number_in(page, R"(One line on standard output:\n(\d+) characters and a newline\.)"), length);
    EXPECT_EQ(number_in(page, R"(\.BR \(1X,F(\d+)\.\d+\) :)"), length - 1);
    EXPECT_EQ(number_in(page, R"(\.BR \(1X,F\d+\.(\d+)\) :)"), decimals);
    EXPECT_EQ(number_in(page, R"(\n\.B F(\d+)\.\d+\n)"), length - 1);
    EXPECT_EQ(number_in(page, R"(\nwrites the quotient in columns 2 to (\d+),\n)"), length);
    EXPECT_EQ(number_in(page, R"(\na field (\d+) characters wide\n)"), length - 1);
    EXPECT_EQ(number_in(page, R"(\nwith (\d+) digits after the decimal point)"), decimals);
    EXPECT_EQ(number_in(page, R"(\(a file within (\d+) bytes of its size limit)"), length + 1);
}

// The manual page's EXIT STATUS: each item's status, then its opening up to
// its first comma or full stop, in order.
std::vector<std::string> statuses_named(const std::string &page)
{
    std::vector<std::string> named;
    bool inside = false;
    const auto lines = lines_of(page);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH")) {
            inside = lines[i] == ".SH EXIT STATUS";
        } else if (inside && lines[i] == ".TP" && i + 2 < lines.size() && lines[i + 1].starts_with(".B ")) {
            const auto &text = lines[i + 2];
            named.push_back(lines[i + 1].substr(3) + " " + text.substr(0, text.find_first_of(",.")));
        }
    }
    return named;
}

TEST(Documents, TheManualPageNamesTheStatusesTheProgramEndsWith)
{
    struct Case {
        const char *opening = nullptr;
        child::Setup setup{};
    };
    const std::vector<Case> cases{
        {.opening = "The line was written", .setup = {}},
        {.opening = "The line could not be written", .setup = {.output = child::Output::full}}};
    std::vector<std::string> expected;
    for (const auto &one : cases) {
        const auto result = mixdiv::run(mixdiv::program, one.setup);
        ASSERT_FALSE(result.timed_out);
        ASSERT_TRUE(WIFEXITED(result.status)) << one.opening;
        expected.push_back(std::to_string(WEXITSTATUS(result.status)) + " " + one.opening);
    }
    EXPECT_EQ(statuses_named(mixdiv::read_file(MIXDIV_MANUAL_PAGE)), expected);
}

// The signals the page says end a run, as it names them: SIGPIPE at its
// default, then the others, which are those libf2c catches and the suite
// sends; and no other signal named anywhere on the page.
TEST(Documents, TheManualPageNamesTheSignalsThatEndARun)
{
    const auto page = mixdiv::read_file(MIXDIV_MANUAL_PAGE);
    std::vector<std::string> names{"SIGPIPE"};
    std::ranges::transform(mixdiv::caught_signals, std::back_inserter(names),
                           [](int caught) { return std::string("SIG") + ::sigabbrev_np(caught); });
    // "SIGPIPE", then "SIGINT, SIGQUIT and SIGTRAP".
    std::string expected = names.front() + "\n";
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (i > 1) {
            expected += i + 1 == names.size() ? " and " : ", ";
        }
        expected += names[i];
    }
    std::smatch said;
    ASSERT_TRUE(std::regex_search(page, said,
                                  std::regex(R"(With (SIG[A-Z]+) at its default, a pipe whose reader has gone ends)"
                                             R"([^]*?So do ((SIG[A-Z]+, )*SIG[A-Z]+ and SIG[A-Z]+),)")))
        << "no list of the signals that end a run";
    EXPECT_EQ(said[1].str() + "\n" + said[2].str(), expected);
    const std::regex signal(R"(\bSIG[A-Z0-9]+\b)");
    for (auto named = std::sregex_iterator(page.begin(), page.end(), signal); named != std::sregex_iterator();
         ++named) {
        EXPECT_TRUE(std::ranges::find(names, named->str()) != names.end()) << "the page names " << named->str();
    }
}

// What bash in the source tree says to script, run with $word set.
std::string said_in_source(const std::string &script, const std::string &word = "")
{
    const auto result =
        child::run("/bin/bash", {.args = {"-c", R"(cd "$0" && word=$2 && eval "$1" 2>&1)",
                                          std::filesystem::path(MIXDIV_README).parent_path().string(), script, word}});
    EXPECT_EQ(result.status, 0) << script << ": " << result.out;
    return result.out;
}

// The README's commands in its prose, outside its sessions: each one's
// command exists, and each option it gives is in that command's help; a
// word of ./build.sh is in its help; a path in the tree is there, and one
// under build/ names a preset's directory or one of build.sh's, and there
// a file the build makes.
TEST(Documents, TheReadmesCommandsInProseNameWhatExists)
{
    std::string prose;
    bool fenced = false;
    for (const auto &line : lines_of(mixdiv::read_file(MIXDIV_README))) {
        if (line.starts_with("```")) {
            fenced = !fenced;
        } else if (!fenced) {
            prose += line + "\n";
        }
    }
    const std::filesystem::path source = std::filesystem::path(MIXDIV_README).parent_path();
    const std::string build_help = said_in_source("./build.sh --help");
    const std::string presets = mixdiv::read_file((source / "CMakePresets.json").string());
    const std::vector<std::string> made{std::filesystem::path(mixdiv::program).filename().string(),
                                        std::filesystem::path(MIXDIV_MANUAL_PAGE).filename().string()};
    const std::regex span("`([^`]+)`");
    std::size_t commands = 0;
    for (auto one = std::sregex_iterator(prose.begin(), prose.end(), span); one != std::sregex_iterator(); ++one) {
        std::istringstream split(one->str(1));
        std::vector<std::string> words;
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        SCOPED_TRACE(one->str(1));
        for (const auto &word : words) {
            if (word.starts_with("build/")) {
                const auto parts = std::filesystem::path(word);
                auto part = std::next(parts.begin());
                ASSERT_NE(part, parts.end());
                const std::string directory = part->string();
                EXPECT_TRUE(directory.empty() || presets.find("\"name\": \"" + directory + "\"") != std::string::npos ||
                            build_help.find("build/" + directory) != std::string::npos)
                    << "build/" << directory << " is neither a preset's nor build.sh's";
                ++part;
                if (part != parts.end() && !part->empty()) {
                    EXPECT_TRUE(std::ranges::find(made, part->string()) != made.end())
                        << part->string() << " is not made by the build";
                }
            } else if (word.find('/') != std::string::npos && !word.starts_with("/") &&
                       std::filesystem::exists(source / std::filesystem::path(word).begin()->string())) {
                EXPECT_TRUE(std::filesystem::exists(source / word)) << word << " is not in the source tree";
            }
        }
        // A command: more than one word, the first of them a program or a
        // builtin, not an option or a placeholder.
        if (words.size() < 2 || words[0].starts_with("-") || words[0] == "setup") {
            continue;
        }
        ++commands;
        if (words[0] == "./build.sh") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                // --help is shown by the help itself having been read.
                EXPECT_TRUE(words[i] == "--help" || build_help.find(words[i]) != std::string::npos)
                    << words[i] << " is not in build.sh's help";
            }
            continue;
        }
        const std::string help =
            said_in_source(R"(type "$word" >/dev/null && { help "$word" || "$word" --help; })", words[0]);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].starts_with("-")) {
                EXPECT_NE(help.find(words[i]), std::string::npos) << words[i] << " is not in " << words[0] << "'s help";
            }
        }
    }
    EXPECT_GT(commands, 0U) << "no command in the README's prose";
}

} // namespace
