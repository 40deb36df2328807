// Runs a suite's tests once through each path (test::Path): each test is
// named after its path, Suite.Test/Reference and Suite.Test/CodeCache, so
// that a fault in either fails a test that says which. A suite is declared
//
//     using Jumps = test::BothPaths;
//     TEST_P(Jumps, ...) { ... }
//     RUN_ON_BOTH_PATHS(Jumps);
//
// and its tests step through Machine::step, which takes the path. A suite
// with a fixture of its own derives it from test::OnBothPaths<Base>.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/machine.h"

namespace test {

// A fixture of its own, Base, runs on both paths as OnBothPaths<Base>.
template <typename Base = testing::Test>
class OnBothPaths : public Base, public testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        Base::SetUp();
        ActivePath = GetParam();
    }
    void TearDown() override
    {
        ActivePath = Path::Reference;
        Base::TearDown();
    }
};

using BothPaths = OnBothPaths<>;

inline const char* PathText(Path path)
{
    return path == Path::Reference ? "Reference" : "CodeCache";
}

inline std::string PathName(const testing::TestParamInfo<Path>& info)
{
    return PathText(info.param);
}

inline void PrintTo(Path path, std::ostream* out)
{
    *out << PathText(path);
}

} // namespace test

#define RUN_ON_BOTH_PATHS(suite)                                                                                       \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(test::Path::Reference, test::Path::CodeCache), test::PathName)
