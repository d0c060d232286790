// The picture library, loaded when a picture is first looked at.
#include <gtest/gtest.h>

#include <string>

#include "support/ExpectCode.h"
#include "KV_ImageFunctions.h"

namespace test_KV_ImageFunctions {

using Korvalith_internal::KV_ImageFunctions;

TEST(KV_ImageFunctions, LibraryThatCannotServeIsAClearError)
{
    // A missing file, and a library that is none of the picture library.
    const struct
    {
        const char* file;
        const char* named;
    } cases[] = {{"libtopiqa-no-picture-library.so.3", "libtopiqa-no-picture-library.so.3"},
                 {"libz.so.1", "FreeImage_"}};
    for (const auto& c : cases)
    {
        const test_support::Thrown thrown = test_support::ThrownBy([&] { KV_ImageFunctions::Load(c.file); });
        EXPECT_EQ(thrown.code, KV_ErrorCode::General) << c.file;
        EXPECT_NE(thrown.what.find("picture library"), std::string::npos) << thrown.what;
        EXPECT_NE(thrown.what.find(c.named), std::string::npos) << thrown.what;
    }
}

TEST(KV_ImageFunctions, DebiansLibraryServesEveryFunction)
{
    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    FIBITMAP* bitmap = image.Allocate(3, 2, 24, 0, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(image.GetWidth(bitmap), 3u);
    EXPECT_EQ(image.GetHeight(bitmap), 2u);
    image.Unload(bitmap);
    EXPECT_NE(image.SetTiffErrorHandler, nullptr);
}

} // namespace test_KV_ImageFunctions
