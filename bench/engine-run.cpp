// brindle-engine-run: runs conversion tasks through the engine's batch encoder from the command
// line, so the engine can be timed as a whole process beside peer programs.
//
//   brindle-engine-run [--parallel N] [--stats] TASK [TASK ...]
//   brindle-engine-run [--parallel N] [--stats] --jobs FILE
//
//   TASK := -i IN [-io OPTIONS] [--input IN2 [-io OPTIONS]]... [--join IN2 [IN3 ...]]...
//           -o OUT [-oo OPTIONS]
//
// OPTIONS are the engine's ffmpeg-style option strings, one shell word each. --input adds a
// further input (-map 1:...), --join adds parts that are joined in order by stream copy. Every
// -o ends a task. A jobs file holds one TASK a line in the same words ("..." groups a word);
// blank lines and lines starting with # are skipped. N tasks run at once (default 1).
// Exit status: 0 every task finished, 1 a task failed or the engine refused it, 2 bad usage.
#include "Engine.h"
#include "EngineOptions.h"
#include "FFEncoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using brindle::engine::TFFEncoder;
using brindle::engine::TTerminateInfo;
using Clock = std::chrono::steady_clock;

struct InputArg {
    std::string file;
    std::string options;
};

struct TaskArgs {
    std::vector<InputArg> inputs; // the first is the task's own input
    std::string output;
    std::string outputOptions;
    bool join = false;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: brindle-engine-run [--parallel N] [--stats] TASK [TASK ...]\n"
                 "       brindle-engine-run [--parallel N] [--stats] --jobs FILE\n"
                 "  TASK := -i IN [-io OPTIONS] [--input IN2 [-io OPTIONS]]... [--join IN2 [IN3 ...]]...\n"
                 "          -o OUT [-oo OPTIONS]\n");
}

// Reads tasks from words; false with `error` on the first malformed one.
bool parseTasks(const std::vector<std::string>& w, std::vector<TaskArgs>& tasks, std::string& error)
{
    TaskArgs cur;
    bool open = false;
    auto needValue = [&](size_t i) {
        if (i + 1 < w.size())
            return true;
        error = "missing value after " + w[i];
        return false;
    };
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string& a = w[i];
        if (a == "-i" || a == "--input") {
            if (!needValue(i))
                return false;
            if ((a == "-i") == open) {
                error = a == "-i" ? "-i before the previous task's -o" : "--input before -i";
                return false;
            }
            open = true;
            cur.inputs.push_back({w[++i], ""});
        } else if (a == "-io") {
            if (!needValue(i))
                return false;
            if (!open) {
                error = "-io before -i";
                return false;
            }
            cur.inputs.back().options = w[++i];
        } else if (a == "--join") {
            if (!open) {
                error = "--join before -i";
                return false;
            }
            size_t before = cur.inputs.size();
            while (i + 1 < w.size() && !w[i + 1].empty() && w[i + 1][0] != '-')
                cur.inputs.push_back({w[++i], ""});
            if (cur.inputs.size() == before) {
                error = "--join names no file";
                return false;
            }
            cur.join = true;
        } else if (a == "-o") {
            if (!needValue(i))
                return false;
            if (!open) {
                error = "-o before -i";
                return false;
            }
            cur.output = w[++i];
            if (i + 2 < w.size() && w[i + 1] == "-oo") {
                cur.outputOptions = w[i + 2];
                i += 2;
            }
            tasks.push_back(std::move(cur));
            cur = TaskArgs{};
            open = false;
        } else {
            error = "unexpected word '" + a + "'";
            return false;
        }
    }
    if (open) {
        error = "the last task has no -o";
        return false;
    }
    return true;
}

bool readJobs(const std::string& path, std::vector<TaskArgs>& tasks, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<TaskArgs> one;
        if (!parseTasks(brindle::engine::splitOptionString(line), one, error)) {
            error = path + ":" + std::to_string(n) + ": " + error;
            return false;
        }
        for (TaskArgs& t : one)
            tasks.push_back(std::move(t));
    }
    return true;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    int parallel = 1;
    bool stats = false;
    std::string jobsFile;
    std::vector<std::string> taskWords;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& a = words[i];
        if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (a == "--stats") {
            stats = true;
        } else if ((a == "--parallel" || a == "--jobs") && i + 1 < words.size()) {
            if (a == "--jobs") {
                jobsFile = words[++i];
                continue;
            }
            char* end = nullptr;
            long n = std::strtol(words[++i].c_str(), &end, 10);
            if (*end || n < 1 || n > 64) {
                std::fprintf(stderr, "brindle-engine-run: --parallel takes 1 to 64\n");
                return 2;
            }
            parallel = int(n);
        } else {
            taskWords.push_back(a);
        }
    }

    std::vector<TaskArgs> tasks;
    std::string error;
    if ((!jobsFile.empty() && !readJobs(jobsFile, tasks, error)) || !parseTasks(taskWords, tasks, error)) {
        std::fprintf(stderr, "brindle-engine-run: %s\n", error.c_str());
        usage();
        return 2;
    }
    if (tasks.empty()) {
        usage();
        return 2;
    }

    Clock::time_point t0 = Clock::now();
    if (!brindle::engine::engineLoad(&error)) {
        std::fprintf(stderr, "brindle-engine-run: engine start-up failed: %s\n", error.c_str());
        return 1;
    }
    double loadS = since(t0);

    TFFEncoder encoder;
    std::mutex m; // guards `ends`: written on the encoder's event thread, read after waitForEnd
    std::vector<TTerminateInfo> ends;
    std::vector<double> endS(tasks.size(), 0);
    encoder.OnTerminate = [&](const TTerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.taskIndex >= 0 && size_t(t.taskIndex) < tasks.size()) {
            ends.push_back(t);
            endS[size_t(t.taskIndex)] = since(t0);
        }
    };

    Clock::time_point t1 = Clock::now();
    for (size_t k = 0; k < tasks.size(); ++k) {
        const TaskArgs& t = tasks[k];
        int index = encoder.addTask(t.inputs[0].file, t.inputs[0].options);
        bool ok = index == int(k);
        for (size_t j = 1; ok && j < t.inputs.size(); ++j)
            ok = encoder.addInput(index, t.inputs[j].file, t.inputs[j].options) >= 0;
        if (ok) {
            brindle::engine::OutputSpec spec{t.output, t.outputOptions};
            spec.joinInputs = t.join;
            ok = encoder.setOutput(index, spec);
        }
        if (!ok) {
            std::fprintf(stderr, "brindle-engine-run: task %zu (%s): %s\n", k + 1, t.inputs[0].file.c_str(),
                         encoder.lastError().c_str());
            return 1;
        }
    }
    double openS = since(t1);

    Clock::time_point t2 = Clock::now();
    if (!encoder.start(parallel)) {
        std::fprintf(stderr, "brindle-engine-run: %s\n", encoder.lastError().c_str());
        return 1;
    }
    encoder.waitForEnd();
    double runS = since(t2);

    int failed = 0;
    std::lock_guard lock(m);
    for (const TTerminateInfo& t : ends)
        if (!t.finished()) {
            ++failed;
            std::fprintf(stderr, "brindle-engine-run: task %d -> %s: %s\n", t.taskIndex + 1,
                         tasks[size_t(t.taskIndex)].output.c_str(), t.failed() ? t.errorText.c_str() : "stopped");
        }
    failed += int(tasks.size() - ends.size()); // a task that never reported did not finish
    if (stats) {
        std::fprintf(stderr, "engine start-up %.3f s, open %zu task(s) %.3f s, run %.3f s\n", loadS, tasks.size(),
                     openS, runS);
        for (size_t k = 0; k < tasks.size(); ++k)
            std::fprintf(stderr, "  task %zu ended at %.3f s: %s\n", k + 1, endS[k], tasks[k].output.c_str());
    }
    return failed ? 1 : 0;
}
