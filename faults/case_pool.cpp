/*
 * Forks one child per job and collects the answers through files in a temporary directory, one
 * file per job index. The parent loops between starting children up to the limit, reaping one that
 * has ended and killing those past their time. A child leaves through AnswerAndExit, and the
 * parent takes a job as run to its end only with exit status 0 and an answer file.
 */
#include "faults/case_pool.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace quorlex::faults {

namespace {
struct Running {
  int job;
  std::chrono::steady_clock::time_point started;
};

std::string g_answerPath;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

void AnswerAndExit(const std::string& text) {
  // The stream is a temporary, so the file is closed before the rename. The parent therefore finds
  // a whole answer under the final name or none.
  std::ofstream(g_answerPath + ".part", std::ios::binary) << text;
  std::filesystem::rename(g_answerPath + ".part", g_answerPath);
  std::fflush(nullptr);
  // _exit skips the exit handlers and static destructors inherited from the parent, hence the
  // explicit flush before it.
  _exit(0);
}

std::vector<JobResult> RunJobs(int count, int parallel, int wallSeconds, const std::function<std::string(int)>& job,
                               const std::function<void(int)>& done) {
  int ended = 0;
  std::vector<JobResult> results(static_cast<std::size_t>(count));
  std::string pattern = (std::filesystem::temp_directory_path() / "quorlex-faults-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const auto answerPath = [&dir](int i) { return dir + "/" + std::to_string(i); };
  std::map<pid_t, Running> running;
  int next = 0;
  // Output still buffered at a fork would be copied into the child and written twice.
  std::fflush(nullptr);
  while (next < count || !running.empty()) {
    while (next < count && static_cast<int>(running.size()) < parallel) {
      const int i = next++;
      const pid_t pid = fork();
      if (pid == 0) {
        g_answerPath = answerPath(i);
        AnswerAndExit(job(i));
      }
      if (pid < 0) {
        results[static_cast<std::size_t>(i)].trouble = "could not start a process";
        continue;
      }
      running[pid] = {i, std::chrono::steady_clock::now()};
    }
    int status = 0;
    const pid_t child = waitpid(-1, &status, WNOHANG);
    if (child > 0) {
      auto it = running.find(child);
      if (it == running.end()) continue;
      const int i = it->second.job;
      running.erase(it);
      JobResult& r = results[static_cast<std::size_t>(i)];
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(answerPath(i))) {
        r.ok = true;
        r.text = ReadAll(answerPath(i));
      } else if (r.trouble.empty()) {
        // A child killed for overrunning already has its trouble text, which the signal 9 report
        // must not replace.
        r.trouble = WIFSIGNALED(status) ? "crashed with signal " + std::to_string(WTERMSIG(status))
                                        : "ended with status " + std::to_string(WEXITSTATUS(status));
      }
      std::filesystem::remove(answerPath(i));
      if (done) done(++ended);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto& [pid, run] : running) {
      if (now - run.started > std::chrono::seconds(wallSeconds)) {
        results[static_cast<std::size_t>(run.job)].trouble =
            "still running after " + std::to_string(wallSeconds) + " s of real time";
        kill(pid, SIGKILL);
        // Restarting the time keeps the next passes from killing the same child again before it is
        // reaped.
        run.started = now;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::filesystem::remove_all(dir);
  return results;
}

}  // namespace quorlex::faults
