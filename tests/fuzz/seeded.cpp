// Runs sequences of script operations drawn from seeds 1, 2, 3, ... until
// a budget of operations is spent. A failing seed is reported, with the
// shortest sequence of its operations that still fails (found by removing
// operations) and a command that runs that sequence again.
//
//   script_fuzz [--ops N] [--seed S] [--no-faults] [--replay FILE]
//               [--write FILE] [--corpus DIR COUNT] [--timeout SECONDS]
//
// --ops N       the budget of operations (default 20000)
// --seed S      start at seed S; with --ops 0 only that seed runs
// --no-faults   no fault operations (the stand-in's failures)
// --replay FILE run the operations in FILE (bytes as the libFuzzer target
//               reads them) instead of seeds
// --write FILE  write the shortest failing sequence to FILE
// --corpus DIR COUNT  write the sequences of COUNT seeds to DIR and stop
// --timeout SECONDS   a sequence still running after this long has hung
//                     (native only; default 60)
//
// Natively each sequence runs in a child process, so that a crash, a
// sanitizer report or a hang is caught, counted as a failure and shrunk like
// any other.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/script_ops.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

struct Settings {
  long long budget = 20000;
  uint64_t seed = 1;
  bool seedGiven = false;
  bool faults = true;
  std::string replay;
  std::string write;
  std::string corpus;
  int corpusCount = 0;
  unsigned timeout = 60;
};

unsigned gTimeout = 60;

// Operations per sequence: from 10 to 209, drawn from the seed.
size_t LengthOf(uint64_t seed) {
  return 10 + static_cast<size_t>((seed * 0x9E3779B97F4A7C15ull) >> 32) % 200;
}

#ifdef _WIN32
uint64_t gSeed = 0;
LONG WINAPI ReportCrash(EXCEPTION_POINTERS*) {
  std::fprintf(stderr, "script_fuzz: seed %llu crashed; run it alone with --seed %llu --ops 0\n",
               static_cast<unsigned long long>(gSeed), static_cast<unsigned long long>(gSeed));
  return EXCEPTION_CONTINUE_SEARCH;
}
#endif

// The failure of a sequence, or an empty string. Natively in a child
// process; quiet hides what the child writes.
std::string Outcome(const std::vector<fuzz::Op>& ops, const fuzz::Options& options, bool quiet) {
#ifdef _WIN32
  (void)quiet;
  return fuzz::Run(ops, options);
#else
  int pipe[2];
  if (::pipe(pipe) != 0) return "cannot make a pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    close(pipe[0]);
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    alarm(gTimeout);
    const std::string failure = fuzz::Run(ops, options);
    if (!failure.empty() && write(pipe[1], failure.data(), failure.size()) < 0) _exit(4);
    close(pipe[1]);
    std::exit(failure.empty() ? 0 : 3);  // through exit, so that leak checks run
  }
  close(pipe[1]);
  std::string failure;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe[0], buffer, sizeof buffer)) > 0) failure.append(buffer, n);
  close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (!failure.empty()) return failure;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    return "still running after " + std::to_string(gTimeout) + " s";
  }
  if (WIFSIGNALED(status)) return "crashed with signal " + std::to_string(WTERMSIG(status));
  return "crashed or a sanitizer reported (exit " + std::to_string(WEXITSTATUS(status)) + ")";
#endif
}

// Removes ever smaller runs of operations while the sequence still fails.
std::vector<fuzz::Op> Shrink(std::vector<fuzz::Op> ops, const fuzz::Options& options) {
  for (size_t chunk = ops.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at < ops.size();) {
      std::vector<fuzz::Op> candidate = ops;
      const size_t end = std::min(ops.size(), at + chunk);
      candidate.erase(candidate.begin() + at, candidate.begin() + end);
      if (!Outcome(candidate, options, true).empty()) {
        ops = candidate;
      } else {
        at += chunk;
      }
    }
  }
  return ops;
}

void Report(const std::vector<fuzz::Op>& ops, const fuzz::Options& options,
            const Settings& settings) {
  std::fprintf(stderr, "script_fuzz: shrinking %zu operations...\n", ops.size());
  const std::vector<fuzz::Op> shortest = Shrink(ops, options);
  std::fprintf(stderr, "script_fuzz: shortest failing sequence, %zu operations:\n",
               shortest.size());
  for (const fuzz::Op& op : shortest) std::fprintf(stderr, "  %s\n", fuzz::Describe(op).c_str());
  const std::string failure = Outcome(shortest, options, false);
  std::fprintf(stderr, "script_fuzz: it fails with: %s\n", failure.c_str());
  if (!settings.write.empty()) {
    const std::vector<uint8_t> bytes = fuzz::Encode(shortest);
    std::ofstream out(settings.write, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::fprintf(stderr, "script_fuzz: written to %s; run it with --replay %s\n",
                 settings.write.c_str(), settings.write.c_str());
  }
}

bool Parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--ops" && more) {
      s.budget = std::atoll(argv[++i]);
    } else if (arg == "--seed" && more) {
      s.seed = std::strtoull(argv[++i], nullptr, 10);
      s.seedGiven = true;
    } else if (arg == "--no-faults") {
      s.faults = false;
    } else if (arg == "--replay" && more) {
      s.replay = argv[++i];
    } else if (arg == "--write" && more) {
      s.write = argv[++i];
    } else if (arg == "--timeout" && more) {
      s.timeout = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (arg == "--corpus" && i + 2 < argc) {
      s.corpus = argv[++i];
      s.corpusCount = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "script_fuzz: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!Parse(argc, argv, settings)) return 2;
  gTimeout = settings.timeout;
  fuzz::Options options;
  options.faults = settings.faults;
#ifdef _WIN32
  SetUnhandledExceptionFilter(&ReportCrash);
#endif

  if (!settings.corpus.empty()) {
    for (int i = 0; i < settings.corpusCount; i++) {
      const uint64_t seed = settings.seed + i;
      const std::vector<uint8_t> bytes =
          fuzz::Encode(fuzz::Generate(seed, LengthOf(seed), settings.faults));
      std::ofstream out(settings.corpus + "/seed-" + std::to_string(seed), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
  }

  if (!settings.replay.empty()) {
    std::ifstream in(settings.replay, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const std::vector<fuzz::Op> ops = fuzz::Decode(bytes.data(), bytes.size());
    const std::string failure = Outcome(ops, options, false);
    if (failure.empty()) {
      std::printf("script_fuzz: %zu operations of %s ran clean\n", ops.size(),
                  settings.replay.c_str());
      return 0;
    }
    std::fprintf(stderr, "script_fuzz: %s fails: %s\n", settings.replay.c_str(), failure.c_str());
    Report(ops, options, settings);
    return 1;
  }

  long long done = 0;
  long long sequences = 0;
  uint64_t seed = settings.seed;
  do {
#ifdef _WIN32
    gSeed = seed;
#endif
    const std::vector<fuzz::Op> ops = fuzz::Generate(seed, LengthOf(seed), settings.faults);
    const std::string failure = Outcome(ops, options, false);
    if (!failure.empty()) {
      std::fprintf(stderr, "script_fuzz: seed %llu fails: %s\n",
                   static_cast<unsigned long long>(seed), failure.c_str());
      std::fprintf(stderr, "script_fuzz: run it alone with --seed %llu --ops 0%s\n",
                   static_cast<unsigned long long>(seed), settings.faults ? "" : " --no-faults");
      Report(ops, options, settings);
      return 1;
    }
    done += static_cast<long long>(ops.size());
    sequences++;
    seed++;
    if (sequences % 1000 == 0) {
      std::printf("script_fuzz: %lld sequences, %lld operations so far\n", sequences, done);
      std::fflush(stdout);
    }
  } while (done < settings.budget);
  std::printf("script_fuzz: %lld sequences from seed %llu, %lld operations, no failure\n",
              sequences, static_cast<unsigned long long>(settings.seed), done);
  return 0;
}
