/*
 * Exercises the shared widgets: icon and text buttons, navigation entries, the completion checkbox
 * and the blurred dialog. Most tests put a widget into a state by pointer, keyboard or setter and
 * then read back the colours, fonts, tooltips or geometry it would use, without comparing
 * screenshots. The dialog tests also follow the result callback, the blur of the backdrop and the
 * keyboard focus across stacked dialogs. KitTest sets the dark theme before each test, and the
 * expected colours come from its own copy of that theme.
 */
#include "ui/buttons/hover_icon_button.h"
#include "ui/buttons/text_action.h"
#include "ui/buttons/text_action_button.h"
#include "ui/buttons/toggle_icon_button.h"
#include "ui/buttons/toolbar_icon_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/completion_checkbox.h"
#include "ui/navigation/nav_entry.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"
#include "ui_test_support.h"

#include "model/records/user_settings.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tav::ui {
namespace {

// Pointer enter and leave as the window system sends them.
void hover(QWidget *widget, bool in)
{
    // The events go straight to the widget, so the real pointer position does not matter.
    // sendEvent returns after delivery, which lets the events live on the stack.
    if (in) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Some widgets are handed a theme and others take the one in use, so the fixture sets the same
// dark theme it keeps for comparison. The accent is written out as a number, which pins the
// theme's accent too.
class KitTest : public testing::Test
{
protected:
    void SetUp() override { test::useTheme(test::darkTheme()); }
    AppTheme theme = test::darkTheme();
    QColor accent = argb(0xFF8B5CF6);
};

TEST_F(KitTest, ToolbarButtonStates)
{
    // The three buttons share this counter, so a tap that a disabled button should have ignored
    // would show up in the next check.
    int taps = 0;
    ToolbarIconButton enabled(
        icons::pen, [&taps] { ++taps; }, QStringLiteral("Pen"));
    ToolbarIconButton disabled(
        icons::pen, [&taps] { ++taps; }, QStringLiteral("Pen"), false);
    // Disabled and active at once, to show which state decides the colours.
    ToolbarIconButton active(
        icons::pen, [&taps] { ++taps; }, QStringLiteral("Pen"), false, std::nullopt, true);

    EXPECT_EQ(enabled.backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(enabled.iconColor(), theme.palette.textSecondary);
    hover(&enabled, true);
    EXPECT_EQ(enabled.backgroundColor(), theme.palette.hover);
    EXPECT_EQ(enabled.iconColor(), theme.palette.text);
    EXPECT_EQ(enabled.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // Disabled: no hover background, arrow cursor, taps ignored.
    hover(&disabled, true);
    EXPECT_EQ(disabled.backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(disabled.iconColor(), withOpacity(theme.palette.textMuted, 0.4));
    EXPECT_EQ(disabled.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // Active wins over hover and disabled.
    EXPECT_EQ(active.backgroundColor(), withOpacity(accent, 0.12));
    hover(&active, true);
    EXPECT_EQ(active.backgroundColor(), withOpacity(accent, 0.12));
    EXPECT_EQ(active.iconColor(), accent);

    // Enabling later makes it react.
    disabled.setButtonEnabled(true);
    // The same button that ignored its tap above now raises the count to 2, so its handler was
    // kept while it was disabled.
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}

TEST_F(KitTest, ToolbarTooltipFollowsTheBindings)
{
    // Declared before the window, so that it outlives the buttons that listen to it. The buttons
    // are given no bindings themselves and find them through the window's context.
    ShortcutBindingsNotifier bindings(effectiveShortcutBindings(model::UserSettings {}));
    QWidget window;
    setShortcutBindingsContext(&window, &bindings);
    auto *zoom = new ToolbarIconButton(icons::zoomIn, {}, QStringLiteral("Zoom in"), true,
        QStringLiteral("brainstorm.zoomIn"), false, &window);
    auto *other = new ToolbarIconButton(icons::pen, {}, QStringLiteral("Pen"), true,
        QStringLiteral("brainstorm.pen"), false, &window);
    auto *plain = new ToolbarIconButton(
        icons::pen, {}, QStringLiteral("Pen"), true, std::nullopt, false, &window);
    window.show();
    // The expected text is built with the same label function as the tooltip, so the test does not
    // depend on how a key is spelled on a platform.
    const QString zoomLabel = shortcutLabel(defaultBinding(0x7001A, {.alt = true}));
    EXPECT_EQ(zoom->toolTip(), QStringLiteral("Zoom in (") + zoomLabel + u')');
    // This action has no key by default, so its tooltip stays bare, just like that of the button
    // without an action.
    EXPECT_EQ(other->toolTip(), QStringLiteral("Pen"));
    EXPECT_EQ(plain->toolTip(), QStringLiteral("Pen"));

    // The user binds a key to the action: the tooltip follows without the owner's help.
    ShortcutBindings changed = bindings.value();
    changed.insert(QStringLiteral("brainstorm.pen"), defaultBinding(0x70013, {.shift = true}));
    bindings.set(changed);
    EXPECT_EQ(other->toolTip(),
        QStringLiteral("Pen (") + shortcutLabel(defaultBinding(0x70013, {.shift = true})) + u')');
    EXPECT_EQ(plain->toolTip(), QStringLiteral("Pen"));

    EXPECT_EQ(
        tooltipWithShortcut(QStringLiteral("Undo"), QStringLiteral("home.undo"), bindings.value()),
        QStringLiteral("Undo (")
            + shortcutLabel(bindings.value().value(QStringLiteral("home.undo"))) + u')');
}

TEST_F(KitTest, SmallButtonsColours)
{
    int taps = 0;
    ToggleIconButton on(icons::eraser, true, theme, QStringLiteral("Eraser"), [&taps] { ++taps; });
    ToggleIconButton off(icons::eraser, false, theme, QStringLiteral("Eraser"), {});
    EXPECT_EQ(on.iconColor(), accent);
    EXPECT_EQ(on.backgroundColor(), withOpacity(accent, 0.12));
    EXPECT_EQ(off.iconColor(), theme.palette.textSecondary);
    EXPECT_EQ(off.backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(on.toolTip(), QStringLiteral("Eraser"));
    QTest::mouseClick(&on, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // The same palette with a white accent. The primary button fills itself with the accent and
    // has to switch its label to the dark 111111, as white on white could not be read.
    const AppTheme white {theme.palette, argb(0xFFFFFFFF)};
    TextActionButton primary(QStringLiteral("Update"), white, {}, true);
    TextActionButton secondary(QStringLiteral("Later"), theme, {}, false);
    EXPECT_EQ(primary.labelColor().rgba(), 0xFF111111u);
    EXPECT_EQ(primary.fillColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(secondary.labelColor(), theme.palette.textSecondary);
    EXPECT_EQ(secondary.fillColor(), theme.palette.bar);

    HoverIconButton destructive(icons::trash, QStringLiteral("Delete"), {}, true);
    HoverIconButton normal(icons::pencil, QStringLiteral("Edit"), {});
    EXPECT_EQ(destructive.iconColor().rgba(), 0xFFEF4444u);
    EXPECT_EQ(normal.iconColor(), theme.palette.textSecondary);
    hover(&destructive, true);
    hover(&normal, true);
    // The red at a tenth of its opacity: 0.1 * 255 = 25.5, rounded to 26 or 0x1A. The icon is red
    // even without the pointer, unlike that of the normal button.
    EXPECT_EQ(destructive.backgroundColor().rgba(), 0x1AEF4444u);
    EXPECT_EQ(normal.backgroundColor(), theme.palette.hover);
    EXPECT_EQ(normal.iconColor(), theme.palette.text);
    hover(&normal, false);
    EXPECT_EQ(normal.backgroundColor(), QColor(Qt::transparent));

    // A selected entry carries the hover background and a bolder label all the time; a plain one
    // gets that background only under the pointer.
    NavEntry selected(QStringLiteral("Appearance"), icons::palette, std::nullopt, true, {});
    NavEntry plain(QStringLiteral("Profile"), icons::user, std::nullopt, false, {});
    EXPECT_EQ(selected.backgroundColor(), theme.palette.hover);
    EXPECT_EQ(selected.labelFont().weight(), QFont::DemiBold);
    EXPECT_EQ(plain.backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(plain.labelColor(), theme.palette.textSecondary);
    EXPECT_EQ(plain.iconColor(), theme.palette.textMuted);
    hover(&plain, true);
    EXPECT_EQ(plain.backgroundColor(), theme.palette.hover);
    EXPECT_EQ(selected.sizeHint().height(), 36);
}

// The pop belongs to the change from not done to done. Being built as done, being tapped and being
// turned off must not start it.
TEST_F(KitTest, CompletionCheckboxPopsOnlyWhenTurnedOn)
{
    int toggles = 0;
    CompletionCheckbox first(true, [&toggles] { ++toggles; });
    EXPECT_FALSE(first.isPopping()); // no pop on the first build
    EXPECT_EQ(first.fillColor().rgba(), 0xFF10B981u);

    CompletionCheckbox box(false, [&toggles] { ++toggles; });
    EXPECT_FALSE(box.isPopping());
    EXPECT_EQ(box.fillColor(), QColor(Qt::transparent));
    EXPECT_EQ(box.ringColor(), theme.palette.textMuted);
    hover(&box, true);
    // Hover previews the done colour at 15 %: 0.15 * 255 = 38.25, so the alpha is 38 or 0x26,
    // while the ring shows the full green.
    EXPECT_EQ(box.fillColor().rgba(), 0x2610B981u);
    EXPECT_EQ(box.ringColor().rgba(), 0xFF10B981u);

    // A tap asks the owner; only the owner's new state changes the box.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(box.isDone());
    EXPECT_FALSE(box.isPopping());

    box.setDone(true);
    EXPECT_TRUE(box.isPopping());
    box.setDone(false);
    // This box was done from the start, so the step here is from done to not done.
    first.setDone(false);
    EXPECT_FALSE(first.isPopping());
    box.setDone(false);

    // The pop curve: 1.35 at 35 %, back to 1 at the end.
    EXPECT_DOUBLE_EQ(completionPopScale(0), 1.0);
    EXPECT_NEAR(completionPopScale(0.35), 1.35, 1e-9);
    EXPECT_GT(completionPopScale(0.2), 1.0);
    EXPECT_LT(completionPopScale(0.2), 1.35);
    EXPECT_NEAR(completionPopScale(1.0), 1.0, 1e-9);
}

TEST_F(KitTest, BlurredDialogBarrier)
{
    QWidget window;
    window.resize(400, 300);
    auto *behind = new QLabel(QStringLiteral("behind"), &window);
    behind->setGeometry(0, 0, 400, 300);
    window.show();

    struct Case
    {
        bool dismissible;
        bool closesOnBarrierTap;
    };
    for (const Case c : {Case {true, true}, Case {false, false}}) {
        // The outer optional tells whether the callback has run at all, the inner one whether it
        // carried a value. One level could not tell a dismissed dialog from one that is still
        // open.
        std::optional<std::optional<QVariant>> result;
        QWidget *content = nullptr;
        BlurredDialog *dialog = showBlurredDialog(
            &window,
            [&content](BlurredDialog &) {
                content = new QWidget;
                content->setFixedSize(120, 80);
                return content;
            },
            [&result](std::optional<QVariant> value) { result = std::move(value); }, c.dismissible);
        ASSERT_TRUE(content);
        EXPECT_EQ(dialog->geometry(), window.rect());
        // Centring gives x = (400 - 120) / 2 = 140 and y = (300 - 80) / 2 = 110, so the click at
        // 10, 10 below lands on the barrier and not on the content.
        EXPECT_EQ(content->geometry(), QRect(140, 110, 120, 80)); // centred
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(result.has_value(), c.closesOnBarrierTap) << c.dismissible;
        if (c.closesOnBarrierTap) {
            EXPECT_FALSE(result->has_value()); // dismissed: no value
        } else {
            // A dialog that cannot be dismissed ignores Escape as well as the barrier, yet its own
            // close() still ends it and delivers the value.
            QTest::keyClick(dialog, Qt::Key_Escape);
            EXPECT_FALSE(result.has_value());
            dialog->close(QVariant(42));
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->value().toInt(), 42);
        }
        // Delivers pending deletes inside the loop, while the locals that the callback refers to
        // still exist and before the next dialog opens on the same window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The dialog's backdrop is blurred on a quarter-size copy; it must not look different from the
// blur of the whole window: an edge, thin lines and a small bright square, at both pixel ratios,
// from a window's picture with and without an alpha channel.
TEST_F(KitTest, TheBackdropBlurLooksLikeTheFullBlur)
{
    for (const auto &[ratio, format] : {std::pair {1.0, QImage::Format_ARGB32_Premultiplied},
             std::pair {2.0, QImage::Format_ARGB32_Premultiplied},
             std::pair {1.0, QImage::Format_RGB32}, std::pair {2.0, QImage::Format_RGB32}}) {
        QImage window(QSize(480, 320) * ratio, format);
        // From here the painter works in points: at ratio 2 the picture has 960 x 640 pixels but
        // is still drawn as 480 x 320.
        window.setDevicePixelRatio(ratio);
        window.fill(QColor(0xF5, 0xF5, 0xF5));
        {
            QPainter painter(&window);
            painter.fillRect(QRectF(240, 0, 240, 320), QColor(0x14, 0x14, 0x14));
            for (int x = 20; x < 220; x += 9)
                painter.fillRect(QRectF(x, 40, 1, 200), QColor(0x8B, 0x5C, 0xF6));
            painter.fillRect(QRectF(300, 100, 6, 6), Qt::white);
        }
        // The radius is in pixels, so it is scaled by the ratio to cover the same 7 points in both
        // cases.
        const QImage full = gaussianBlurred(window, 7 * ratio);
        const QImage small = blurredBackdrop(window, 7 * ratio);
        // The same size in points; drawn over the window as the dialog draws it.
        ASSERT_EQ(small.deviceIndependentSize(), window.deviceIndependentSize());
        QImage quick(window.size(), QImage::Format_ARGB32_Premultiplied);
        quick.setDevicePixelRatio(ratio);
        {
            QPainter painter(&quick);
            // The small copy is stretched back to full size; without smooth scaling it would come
            // out as blocks and fail the limits below.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(), window.deviceIndependentSize()), small);
        }
        int worst = 0;
        double total = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QColor a = full.pixelColor(x, y), b = quick.pixelColor(x, y);
                // A pixel counts by its worst channel, so an error in one colour is not thinned
                // out by the other two.
                const int d = std::max({std::abs(a.red() - b.red()),
                    std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                worst = std::max(worst, d);
                total += d;
            }
        // Two limits on a scale of 255: no pixel may be off by more than 4, which catches a local
        // flaw at an edge, and the average stays within 0.75, which catches a slight shift of the
        // whole picture.
        EXPECT_LE(worst, 4) << ratio;
        EXPECT_LE(total / (full.width() * full.height()), 0.75) << ratio;
    }
}

TEST_F(KitTest, BlurredDialogFollowsTheWindowSize)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    BlurredDialog *dialog = showBlurredDialog(&window, [](BlurredDialog &) {
        auto *content = new QWidget;
        content->setFixedSize(100, 50);
        return content;
    });
    window.resize(500, 400);
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 500, 400));
    // Centred again for the new size: (500 - 100) / 2 = 200 and (400 - 50) / 2 = 175.
    EXPECT_EQ(dialog->content()->geometry(), QRect(200, 175, 100, 50));
    dialog->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(KitTest, TextActionLookFollowsThePrimaryFlagAlone)
{
    // Both themes are tried because the colours must come from the theme passed in, not from the
    // dark one that SetUp put in use.
    for (const AppTheme &t : {test::darkTheme(), test::lightTheme()}) {
        const TextActionLook primary = textActionLook(t, true);
        const TextActionLook plain = textActionLook(t, false);
        EXPECT_EQ(primary.color, effectiveAccentColor(t));
        EXPECT_EQ(plain.color, t.palette.textMuted);
        EXPECT_EQ(primary.font.weight(), QFont::DemiBold);
        EXPECT_EQ(plain.font.weight(), QFont::Normal);
        for (const QFont &font : {primary.font, plain.font}) {
            EXPECT_EQ(font.family(), QStringLiteral("JetBrains Mono"));
            EXPECT_EQ(font.pixelSize(), 12);
        }
    }

    int taps = 0;
    TextAction action(QStringLiteral("save"), false, [&taps] { ++taps; });
    // There is no layout here to size the widget, so it takes its preferred size before being
    // shown and clicked.
    action.resize(action.sizeHint());
    action.show();
    EXPECT_EQ(action.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(action.look().color, theme.palette.textMuted);
    // The same action turns primary with nothing else changed.
    action.setPrimary(true);
    EXPECT_EQ(action.look().color, accent);
    EXPECT_EQ(action.look().font.weight(), QFont::DemiBold);
    EXPECT_EQ(action.label(), QStringLiteral("save"));
    // Its whole box takes the tap, up to the corner.
    QTest::mouseClick(&action, Qt::LeftButton, {}, QPoint(1, action.height() - 1));
    EXPECT_EQ(taps, 1);
}

// A dialog of two fields (named "<name>.first" and "<name>.second") over the window.
BlurredDialog *twoFieldDialog(QWidget *window, const QString &name)
{
    return showBlurredDialog(window, [name](BlurredDialog &) {
        auto *content = new QWidget;
        content->setObjectName(name);
        auto *column = new QVBoxLayout(content);
        for (const char *part : {".first", ".second"}) {
            auto *field = new QLineEdit(content);
            field->setObjectName(name + QLatin1String(part));
            column->addWidget(field);
        }
        content->setFixedSize(200, 100);
        return content;
    });
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    // A focus on nothing gets a name too, so a failed comparison says what happened instead of
    // following a null pointer.
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

TEST_F(KitTest, StackedDialogsKeepTheFocusInTheTopmostOnly)
{
    QWidget window;
    window.resize(500, 400);
    auto *behind = new QLineEdit(&window);
    behind->setObjectName(QStringLiteral("behind"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes take effect in an active window, so everything below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    behind->setFocus();

    int focusChanges = 0;
    // Ties the connection to this scope. Declared after the window and the count, it is destroyed
    // first and disconnects before the window's own teardown can move the focus.
    QObject counter;
    QObject::connect(qApp, &QApplication::focusChanged, &counter, [&] { ++focusChanges; });
    BlurredDialog *lower = twoFieldDialog(&window, QStringLiteral("lower"));
    lower->content()->findChild<QLineEdit *>(QStringLiteral("lower.first"))->setFocus();
    BlurredDialog *upper = twoFieldDialog(&window, QStringLiteral("upper"));
    auto *upperFirst = upper->content()->findChild<QLineEdit *>(QStringLiteral("upper.first"));
    // Starts the count afresh, so that the changes from opening the two dialogs are left out.
    focusChanges = 0;
    upperFirst->setFocus();
    QApplication::processEvents();
    // One change, no handing back and forth between the two dialogs.
    EXPECT_EQ(focusName(), QStringLiteral("upper.first"));
    EXPECT_LE(focusChanges, 2);

    // Tab and Backtab go round the fields of the topmost dialog.
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("upper.second"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    // From the last field Tab wraps to the first one of the same dialog and does not reach the
    // lower dialog or the window.
    EXPECT_EQ(focusName(), QStringLiteral("upper.first"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Backtab);
    EXPECT_EQ(focusName(), QStringLiteral("upper.second"));
    // The focus cannot be put behind the topmost dialog.
    lower->content()->findChild<QLineEdit *>(QStringLiteral("lower.second"))->setFocus();
    EXPECT_TRUE(upper->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();

    // Once the upper one is closed, the lower one holds the focus again.
    upper->close();
    // Checked before any deferred delete is delivered, so it is close() itself that hands the
    // focus back, not the later destruction of the dialog.
    EXPECT_TRUE(lower->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    // With one dialog left, the window behind it is still out of reach, both for setFocus() and
    // for Tab.
    behind->setFocus();
    EXPECT_TRUE(lower->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(lower->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    lower->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Hover look has two sources here, the pointer and keyboard focus, and losing the first must not
// cancel the second.
TEST_F(KitTest, AButtonReachedWithTabLooksHoveredUntilItLosesTheKeyboard)
{
    QWidget window;
    window.resize(400, 100);
    // Created before the button, so Tab leads from the field to the button and Backtab leads back.
    auto *field = new QLineEdit(&window);
    int taps = 0;
    auto *button = new TextActionButton(
        QStringLiteral("Save"), theme, [&] { ++taps; }, true, &window);
    button->move(200, 10);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(button->isHovered());
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(taps, 1);
    // The pointer passing over and away does not take the look from it while it has the keys.
    QTest::mouseMove(button, QPoint(5, 5));
    // This point is inside the window but off the button, which sits near the top from x = 200.
    QTest::mouseMove(&window, QPoint(100, 80));
    EXPECT_TRUE(button->isHovered());
    QTest::keyClick(window.windowHandle(), Qt::Key_Backtab);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(button->isHovered());

    // Focus given by a click or by the program is not keyboard focus.
    button->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(button->isHovered());
}

} // namespace
} // namespace tav::ui
