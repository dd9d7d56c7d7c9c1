#include "app/startup/fonts.h"
#include "gallery.h"
#include "test_paths.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/toolkit_theme.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tav::gallery {

namespace {

std::vector<Page> &pages()
{
    static std::vector<Page> list;
    return list;
}

} // namespace

bool addPage(const QString &name, QSize size, std::function<QWidget *()> build)
{
    pages().push_back(Page {name, size, std::move(build)});
    return true;
}

namespace {

// Renders every page in the Dark and Light presets to <build>/gallery/<page>-<theme>.png. The
// pictures are for looking at; the test only checks that each page renders.
TEST(GalleryTest, RendersEveryPageInDarkAndLight)
{
    const QString folder = tav::testing::galleryDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(pages().empty());
    const struct
    {
        const char *suffix;
        const char *palette;
        bool dark;
    } themes[] = {{"dark", "dunkel", true}, {"light", "hell", false}};
    for (const auto &theme : themes) {
        ui::installToolkitTheme(*qApp,
            ui::AppTheme {ui::presetPalette(QString::fromLatin1(theme.palette), theme.dark),
                QColor::fromRgba(0xFF8B5CF6)});
        std::vector<std::unique_ptr<QWidget>> windows;
        for (const Page &page : pages()) {
            QWidget *widget = page.build();
            widget->resize(page.size);
            widget->show();
            windows.emplace_back(widget);
        }
        // Entry animations (drop bars growing in, sections opening) jump to their end; endless
        // ones (the placeholders' pulse, a busy ring's turn) are held at their start, so that
        // the pictures of two runs are the same.
        QApplication::processEvents();
        for (const auto &window : windows)
            for (QAbstractAnimation *animation : window->findChildren<QAbstractAnimation *>()) {
                if (animation->state() != QAbstractAnimation::Running)
                    continue;
                if (animation->totalDuration() > 0) {
                    animation->setCurrentTime(animation->totalDuration());
                } else {
                    animation->setCurrentTime(0);
                    animation->pause();
                }
            }
        // Layout requests travel up one level per pass.
        for (int pass = 0; pass < 4; ++pass)
            QApplication::processEvents();
        for (size_t i = 0; i < windows.size(); ++i) {
            const QImage image = windows[i]->grab().toImage();
            EXPECT_FALSE(image.isNull()) << pages()[i].name.toStdString();
            const QString file = QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, pages()[i].name, QLatin1String(theme.suffix));
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
}

} // namespace
} // namespace tav::gallery

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A blinking text cursor would show in some pictures and not in others.
    QApplication::setCursorFlashTime(0);
    tav::app::registerBundledFonts(tav::testing::buildAssetDir());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
