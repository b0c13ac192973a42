// Times whole runs of programs, interleaved so that each sees the same
// machine: in every round each program runs once per turn, RUNS turns, and
// the round's figure is its mean wall time per run.  Prints, for each
// program, the median of the rounds in microseconds.
//
//   startup ROUNDS RUNS PROGRAM...
//
// Each child starts with an empty environment, /dev/null as standard input
// and output, and this process's standard error.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

std::chrono::nanoseconds run_once(const char *program, const posix_spawn_file_actions_t &actions)
{
    char *argv[] = {const_cast<char *>(program), nullptr};
    char *envp[] = {nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp) != 0) {
        std::perror(program);
        std::exit(1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: did not exit with status 0\n", program);
        std::exit(1);
    }
    return std::chrono::steady_clock::now() - start;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: startup ROUNDS RUNS PROGRAM...\n", stderr);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    const std::vector<const char *> programs(argv + 3, argv + argc);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    std::vector<std::vector<double>> per_round(programs.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::chrono::nanoseconds> total(programs.size());
        for (int turn = 0; turn < runs; ++turn) {
            for (std::size_t i = 0; i < programs.size(); ++i) {
                total[i] += run_once(programs[i], actions);
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            per_round[i].push_back(std::chrono::duration<double, std::micro>(total[i]).count() / runs);
        }
    }

    for (std::size_t i = 0; i < programs.size(); ++i) {
        auto &figures = per_round[i];
        std::sort(figures.begin(), figures.end());
        std::printf("%s %.1f\n", programs[i], figures[figures.size() / 2]);
    }
    return 0;
}
