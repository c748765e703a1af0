// Destroying the player from one of its events raised on its own threads (no poster) is refused
// loudly, not left to run on in freed state (see FFPlayer.h).
#include "PlayerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using playertest::TFFPlayer;

TEST(PlayerLifetime, DestroyingItInsideItsOwnEventAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string clip = playertest::clips::mp4();
    ASSERT_FALSE(clip.empty());
    EXPECT_DEATH(
        {
            auto* p = new TFFPlayer(playertest::fastNullOutput());
            p->OnFileOpen = [p](const brindle::engine::PlayerFileInfo&) { delete p; };
            p->open(clip);
            std::this_thread::sleep_for(std::chrono::minutes(5)); // the abort ends it first
        },
        "TFFPlayer destroyed on one of its own threads");
}

} // namespace
