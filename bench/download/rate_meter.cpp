// brindle-rate-meter: reads standard input to its end (a peer's download through a pipe) and
// prints when its bytes came. Small and quick to start, so the peer never waits on the pipe.
//   curl -s --limit-rate 1000k URL | brindle-rate-meter
#include <unistd.h>

#include <chrono>

#include "Arrivals.h"

int main()
{
    const auto start = std::chrono::steady_clock::now();
    dlbench::Arrivals a;
    std::vector<char> buffer(1 << 16);
    int64_t bytes = 0;
    for (;;) {
        const ssize_t n = ::read(0, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        bytes += n;
        a.points.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes);
    }
    std::printf("%s\n", a.fields().c_str());
    return bytes > 0 ? 0 : 1;
}
