/*
 * Checks that the tests run with XDG_DATA_HOME set to a folder whose path contains topiqa-test-.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(TestEnvironment, PointsUserFoldersAtTemporaryHome)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_NE(std::string(data).find("topiqa-test-"), std::string::npos);
}
