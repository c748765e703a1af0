// Broken media through the program: files made from real clips and then damaged (cut short,
// bytes flipped, headers zeroed, chunks swapped, one container under another's name) and odd
// sources (empty, one byte, a folder, a FIFO, an endless device), each probed, added and
// converted by brindle-cli in a folder of its own. Nothing may crash, hang past 10 s, leave a
// partial output, fail without naming the file, or write the source.
// CI runs a spread sample of 40; BRINDLE_CORPUS_FULL=1 runs all of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <sys/stat.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

struct Source {
    fs::path path;
    std::string kind; // what was done to it
    bool regular = true;
    std::string bytes; // content before the run, for regular files
};

// The damaged copies of one clip.
void damage(const fs::path& dir, const std::string& clip, const std::string& tag, std::vector<Source>& out)
{
    const std::string bytes = readAll(clip);
    const std::string ext = fs::path(clip).extension().string();
    auto add = [&](const std::string& kind, std::string content, const std::string& e) {
        Source s{dir / (tag + "_" + kind + e), tag + " " + kind, true, {}};
        writeAll(s.path, content);
        s.bytes = std::move(content);
        out.push_back(std::move(s));
    };
    for (int i = 1; i <= 40; ++i) // cut at 40 points, denser near the start where headers are
        add("cut" + std::to_string(i), bytes.substr(0, bytes.size() * i * i / 1681), ext);
    std::mt19937 random(0x5eed + unsigned(tag.size()));
    for (int flips : {1, 10, 100})
        for (int seed = 0; seed < 10; ++seed) {
            std::string b = bytes;
            for (int k = 0; k < flips; ++k)
                b[random() % b.size()] ^= char(1 + random() % 255);
            add("flip" + std::to_string(flips) + "_" + std::to_string(seed), b, ext);
        }
    for (size_t zero : {16u, 188u, 1024u, 8192u}) {
        std::string b = bytes;
        std::fill(b.begin(), b.begin() + std::min(zero, b.size()), '\0');
        add("zero" + std::to_string(zero), b, ext);
    }
    for (int k = 0; k < 5; ++k) {
        std::string b = bytes;
        const size_t chunk = 4096, n = b.size() / chunk;
        if (n >= 2) {
            const size_t x = random() % n, y = random() % n;
            std::swap_ranges(b.begin() + long(x * chunk), b.begin() + long(x * chunk + chunk),
                             b.begin() + long(y * chunk));
        }
        add("swap" + std::to_string(k), b, ext);
    }
    add("named", bytes, ext == ".mp4" ? ".avi" : ".mp4"); // another container's name
    add("named_flv", bytes, ".flv");
}

std::vector<Source> makeCorpus(const fs::path& dir)
{
    std::vector<Source> corpus;
    const std::pair<const char*, const char*> clips[] = {
        {"rel.mp4", "-c:v libx264 -preset ultrafast -c:a aac"},
        {"rel.ts", "-c:v mpeg2video -c:a mp2"},
        {"rel.mkv", "-c:v mjpeg -c:a pcm_s16le"},
        {"rel.mp3", "-vn -c:a libmp3lame"},
    };
    for (const auto& [name, args] : clips) {
        const std::string clip = testsupport::makeClip(name, args, 1.0, "160x120", 15);
        if (clip.empty())
            return {};
        damage(dir, clip, fs::path(name).stem().string() + fs::path(name).extension().string().substr(1), corpus);
    }
    auto odd = [&](const std::string& name, const std::string& kind) {
        Source s{dir / name, kind, false, {}};
        corpus.push_back(s);
        return s.path;
    };
    writeAll(odd("empty.mp4", "empty"), "");
    writeAll(odd("one.mp4", "one byte"), "\x47");
    fs::create_directory(odd("folder.mp4", "a folder named like a file"));
    ::mkfifo(odd("fifo.mp4", "a FIFO").c_str(), 0600);
    fs::create_symlink("/dev/zero", odd("zero.mp4", "/dev/zero behind a link"));
    return corpus;
}

struct Outcome {
    int converted = 0, shortened = 0, refused = 0;
    std::vector<std::string> problems;
};

TEST(BrokenMedia, NoCrashHangPartialOutputOrWrittenSource)
{
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "in");
    std::vector<Source> corpus = makeCorpus(dir.path() / "in");
    ASSERT_GE(corpus.size(), 300u);
    const size_t full = corpus.size();
    if (!std::getenv("BRINDLE_CORPUS_FULL")) { // a spread sample, the odd sources always
        std::vector<Source> sample;
        const size_t damaged = corpus.size() - 5;
        for (size_t i = 0; i < 35; ++i)
            sample.push_back(corpus[i * damaged / 35 + (i * 7) % (damaged / 35)]);
        sample.insert(sample.end(), corpus.end() - 5, corpus.end());
        corpus = std::move(sample);
    }

    const unsigned workers = std::max(2u, std::min(4u, std::thread::hardware_concurrency() / 2));
    std::atomic<size_t> next{0};
    std::mutex lock;
    Outcome outcome;
    // A program folder per worker, so the settings the program writes stay there. All are made
    // before any worker starts a program: a child must not inherit a copy still open for writing.
    for (unsigned w = 0; w < workers; ++w) {
        const fs::path home = dir.path() / ("w" + std::to_string(w));
        fs::create_directories(home);
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", home / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", home / "format.dat");
    }
    auto work = [&](unsigned w) {
        const fs::path home = dir.path() / ("w" + std::to_string(w));
        for (size_t i; (i = next++) < corpus.size();) {
            const Source& s = corpus[i];
            const fs::path output = home / ("out" + std::to_string(i));
            fs::create_directories(output);
            std::string said;
            const auto start = std::chrono::steady_clock::now();
            const int rc =
                testsupport::run("cd " + quote(home.string()) + " && timeout -k 2 10 ./brindle-cli --output " +
                                     quote(output.string()) + " " + quote(s.path.string()) + " 2>&1",
                                 &said);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::vector<std::string> found;
            if (rc < 0 || rc > 2)
                found.push_back("exit " + std::to_string(rc) + (rc == 124 || rc == 137 ? " (hung)" : ""));
            if (said.find("runtime error:") != std::string::npos || said.find("Sanitizer") != std::string::npos)
                found.push_back("sanitizer report");
            // A source that ends early is converted as far as it goes and said so: a kept output.
            const bool shortSource = rc == 1 && said.find("their source ends early") != std::string::npos;
            const bool converted = rc == 0 || shortSource;
            size_t outputs = 0;
            for (const auto& e : fs::directory_iterator(output)) {
                ++outputs;
                if (!converted)
                    found.push_back("left " + e.path().filename().string());
                else if (fs::file_size(e.path()) == 0)
                    found.push_back("empty output");
            }
            if (converted && outputs != 1)
                found.push_back("conversion without one output");
            if (rc != 0 && said.find(s.path.filename().string()) == std::string::npos)
                found.push_back("failure without the file's name: " + said.substr(0, 200));
            if (s.regular && readAll(s.path) != s.bytes)
                found.push_back("source written");
            fs::remove_all(output);
            std::lock_guard<std::mutex> g(lock);
            (rc == 0 ? outcome.converted : shortSource ? outcome.shortened : outcome.refused)++;
            for (const std::string& f : found)
                outcome.problems.push_back(s.kind + " (" + std::to_string(seconds) + " s): " + f);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(work, w);
    for (std::thread& t : threads)
        t.join();

    std::printf("broken media: %zu of %zu files, %d converted, %d converted short, %d refused, %zu problems\n",
                corpus.size(), full, outcome.converted, outcome.shortened, outcome.refused, outcome.problems.size());
    for (const std::string& p : outcome.problems)
        ADD_FAILURE() << p;
}

} // namespace
