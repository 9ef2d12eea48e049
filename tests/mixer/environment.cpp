// The mixer reads the ramp length that opening the output device sets: the
// native virtual device is opened at 44100 Hz once, before any test runs.
#include <gtest/gtest.h>
#include "player/output/output.h"

namespace {
class OutputAt44100 : public ::testing::Environment {
    void SetUp() override { ASSERT_EQ(openOutput(44100), 1); }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new OutputAt44100);
}  // namespace
