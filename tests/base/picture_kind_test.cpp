/*
 * Feeds pictureKind the first bytes of several formats and compares the media type it returns.
 * Besides the known kinds, the table holds near misses, such as a RIFF container with sound
 * instead of a WebP picture, or a signature cut short; these must give no kind.
 */
#include "base/picture_kind.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(PictureKindTest, TheFirstBytesTellTheKind)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *kind; // empty: not a picture of the kinds
    };
    const QByteArray bmp = "BM" + QByteArray(24, '\0');
    // Texts with zero bytes get an explicit length, because a plain C string would end at the
    // first zero. The literals before ftyp are split, since f is a hex digit and would otherwise
    // join the \x18 escape.
    const Case cases[] = {
        {"PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
        {"JPEG", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), "image/jpeg"},
        {"GIF 87a", "GIF87a....", "image/gif"},
        {"GIF 89a", "GIF89a....", "image/gif"},
        {"WebP", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"BMP", bmp, "image/bmp"},
        {"HEIC",
            QByteArray("\0\0\0\x18"
                       "ftypheic\0\0\0\0",
                16),
            "image/heic"},
        {"HEIF brand mif1",
            QByteArray("\0\0\0\x18"
                       "ftypmif1\0\0\0\0",
                16),
            "image/heic"},
        {"an MP4 video",
            QByteArray("\0\0\0\x18"
                       "ftypisom\0\0\0\0",
                16),
            ""},
        {"a RIFF that is a WAV", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ""},
        {"HTML", "<!doctype html><script>", ""},
        {"a PNG signature cut short", QByteArray("\x89PNG\r\n", 6), ""},
        {"BM and too short for a header", "BMxx", ""},
        {"empty", QByteArray(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureKind(c.bytes), QString::fromLatin1(c.kind)) << c.name;
}

} // namespace
} // namespace tav
