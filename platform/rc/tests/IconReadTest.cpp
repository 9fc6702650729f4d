// The committed icon as Qt's ico plugin reads it, which is how the dialog framework
// puts it on the window: both sizes, a transparent surround, and only the 16 colours.

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(IconRead, QtReadsBothSixteenColourImages)
{
    QImageReader reader(QStringLiteral(PLOM16_SOURCE_DIR "/res/PLOM16.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    ASSERT_EQ(reader.imageCount(), 2);

    const std::set<QRgb> palette{0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                 0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    std::set<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(image.width(), image.height());
        sizes.insert(image.width());

        // The mask leaves the top corners clear and the board in the middle opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                ++opaque;
                EXPECT_EQ(qAlpha(pixel), 255);
                EXPECT_TRUE(palette.contains(pixel)) << std::hex << pixel << " at " << x << "," << y;
            }
        }
        EXPECT_GT(opaque, image.width() * image.height() / 2);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

}  // namespace

int main(int argc, char** argv)
{
    // The programs read icons with an application object in place; so does the test.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
