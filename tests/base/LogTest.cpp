/*
 * Tests that Log drops everything until verbose mode or the ORBI_LOG variable enables a category.
 * A sink lambda records each delivered message into seen_, and SetUp and TearDown reset the
 * variable, the verbose flag and the sink so no case leaks into the next.
 */
#include "base/Log.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using orbi::base::Log;
using orbi::base::LogLevel;
namespace LogCategory = orbi::base::LogCategory;

namespace {

struct Captured {
    std::string category;
    LogLevel level;
    std::string message;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORBI_LOG");
        Log::setVerbose(false);
        // The sink captures this, so TearDown replaces it with an empty one before seen_ goes
        // away.
        Log::setSink([this](std::string_view category, LogLevel level, std::string_view message) {
            seen_.push_back({std::string(category), level, std::string(message)});
        });
    }
    void TearDown() override {
        Log::setSink({});
        Log::setVerbose(false);
        ::unsetenv("ORBI_LOG");
    }
    std::vector<Captured> seen_;
};

TEST_F(LogTest, SilentUnlessAsked) {
    Log::write(LogCategory::kEngine, LogLevel::Warning, "hidden");
    Log::printf(LogCategory::kRender, LogLevel::Debug, "hidden %d", 1);
    EXPECT_TRUE(seen_.empty());

    Log::setVerbose(true);
    Log::printf(LogCategory::kRender, LogLevel::Info, "GL %d.%d on %s", 2, 1, "llvmpipe");
    ASSERT_EQ(seen_.size(), 1U);
    // The category constant arrives at the sink as its full dotted name, and the message is
    // already formatted.
    EXPECT_EQ(seen_[0].category, "orbi.render");
    EXPECT_EQ(seen_[0].level, LogLevel::Info);
    EXPECT_EQ(seen_[0].message, "GL 2.1 on llvmpipe");
}

TEST_F(LogTest, EnvironmentPicksCategories) {
    const struct {
        const char* env;
        const char* category;
        bool shown;
    } cases[] = {
        {"all", LogCategory::kConvert, true},          {"1", LogCategory::kCli, true},
        {"engine", LogCategory::kEngine, true},        {"engine", LogCategory::kRender, false},
        {"render,engine", LogCategory::kEngine, true}, {"orbi.convert", LogCategory::kConvert, true},
        {"eng", LogCategory::kEngine, false},          {"", LogCategory::kEngine, false},
    };
    for (const auto& c : cases) {
        ::setenv("ORBI_LOG", c.env, 1);
        // Categories match by whole name, with or without the orbi. prefix, or in a comma list;
        // all and 1 enable every category, while a partial name or an empty value enables none.
        EXPECT_EQ(Log::enabled(c.category), c.shown) << "ORBI_LOG=" << c.env << " " << c.category;
    }
}

} // namespace
