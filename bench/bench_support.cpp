/*
 * Runs whole programs under a clock and turns the timings into one-line report rows. Callers
 * collect TimeRun's seconds, reduce them with Median, word them with Format and pass them on to
 * PrintFigure. No state is kept between calls, and a failed run shows only as -1, so test for that
 * before taking a median.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace bench {

void PrintFigure(const Figure& figure) {
  const char* verdict = figure.verdict == Verdict::kMet      ? "met"
                        : figure.verdict == Verdict::kMissed ? "MISSED"
                                                             : "-";
  std::printf("figure: %s | %s | %s | %s | %s | %s\n", figure.what.c_str(), figure.project.c_str(),
              figure.anchor.c_str(), figure.ratio.c_str(), figure.goal.c_str(), verdict);
  std::fflush(stdout);
}

Verdict Judge(bool met) { return met ? Verdict::kMet : Verdict::kMissed; }

// Text beyond 255 characters is cut off, since vsnprintf stops at the buffer's size.
std::string Format(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: {4, 1,
// 3, 2} gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double TimeRun(const std::filesystem::path& dir, const std::vector<std::string>& args,
               const char* output) {
  if (output != nullptr) std::filesystem::remove(dir / output);
  sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, unlike exit, does not flush stdio text copied from the parent, which would print it
    // twice.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

}  // namespace bench
