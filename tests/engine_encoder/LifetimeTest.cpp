// Destroying the encoder from one of its own callbacks is refused loudly, not left to run on in
// freed state (see FFEncoder.h).
#include "EncoderHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using brindle::engine::OutputSpec;
using brindle::engine::TFFEncoder;

TEST(EncoderLifetime, DestroyingItInsideItsOwnCallbackAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string clip = testsupport::makeClip("lifetime.avi");
    ASSERT_FALSE(clip.empty());
    testsupport::TempDir dir;
    EXPECT_DEATH(
        {
            auto* e = new TFFEncoder;
            const int i = e->addTask(clip, "");
            e->setOutput(i, OutputSpec{dir.file("out.mp4"), " -c:v mpeg4 -c:a aac"});
            e->OnTerminate = [e](const brindle::engine::TTerminateInfo& t) {
                if (t.taskIndex == -1)
                    delete e;
            };
            e->start(1);
            std::this_thread::sleep_for(std::chrono::minutes(5)); // the abort ends it first
        },
        "TFFEncoder destroyed on its own event thread");
}

} // namespace
